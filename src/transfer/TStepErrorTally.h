#pragma once

#include "TTransferEvents.h"

#include <QHash>

// The error lines and compatibility notices of a run, counted per plan step:
// those told while the step ran. Lines before the first step count for none;
// a new run starts from nothing.
class TStepErrorTally : public TTransferObserver {
public:
    struct TCounts {
        int Errors = 0;
        int Notices = 0;
    };

    void RunStarts() override;
    void StepRuns(const TPlanStep& step) override;
    void ErrorLine(TErrorKind kind, const QString& text) override;

    TCounts Counts(int number) const { return counts_.value(number); }

private:
    int step_ = 0;
    QHash<int, TCounts> counts_;
};
