#include "TCancelOnSignals.h"

#include "TTransferRun.h"

namespace {

TTransferRun* cancelTarget = nullptr;

extern "C" void CancelOnSignal(int signal) {
    if (cancelTarget != nullptr) cancelTarget->RequestCancel();
    std::signal(signal, SIG_DFL);
}

}  // namespace

void TCancelOnSignals::RunStarts() {
    cancelTarget = &run_;
    struct sigaction cancel = {};
    cancel.sa_handler = CancelOnSignal;
    sigemptyset(&cancel.sa_mask);
    sigaction(SIGINT, &cancel, &previousInt_);
    sigaction(SIGTERM, &cancel, &previousTerm_);
    installed_ = true;
}

void TCancelOnSignals::RunEnds(std::optional<TTransferOutcome>) {
    if (!installed_) return;
    installed_ = false;
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    cancelTarget = nullptr;
}
