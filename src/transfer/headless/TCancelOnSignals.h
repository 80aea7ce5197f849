#pragma once

#include "TTransferEvents.h"

#include <csignal>

class TTransferRun;

// While a session of `run` goes on (from its RunStarts to its RunEnds), the
// first SIGINT or SIGTERM asks it to stop (TTransferRun::RequestCancel: the
// running statement included); the handler then steps aside, so a second one
// ends the process. Outside a session the signals do what they did before.
// One at a time per process.
class TCancelOnSignals : public TTransferObserver {
public:
    explicit TCancelOnSignals(TTransferRun& run) : run_(run) {}
    ~TCancelOnSignals() override { RunEnds(std::nullopt); }
    TCancelOnSignals(const TCancelOnSignals&) = delete;
    TCancelOnSignals& operator=(const TCancelOnSignals&) = delete;

    void RunStarts() override;
    void RunEnds(std::optional<TTransferOutcome> outcome) override;

private:
    TTransferRun& run_;
    bool installed_ = false;
    struct sigaction previousInt_ = {};
    struct sigaction previousTerm_ = {};
};
