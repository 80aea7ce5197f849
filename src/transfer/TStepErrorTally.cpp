#include "TStepErrorTally.h"

#include "TransferPlan.h"

void TStepErrorTally::RunStarts() {
    counts_.clear();
    step_ = 0;
}

void TStepErrorTally::StepRuns(const TPlanStep& step) { step_ = step.Number; }

void TStepErrorTally::ErrorLine(TErrorKind kind, const QString&) {
    if (step_ == 0) return;
    if (kind == TErrorKind::Error) {
        ++counts_[step_].Errors;
    } else {
        ++counts_[step_].Notices;
    }
}
