/*
 * Counts error lines and notices under the step that runs when they arrive. StepRuns sets the
 * current step, ErrorLine adds to it and to the total, and ByTable joins the counts with the
 * tables in run order.
 */
#include "TStepErrorTally.h"

#include "TransferPlan.h"

namespace {

void Count(TStepErrorTally::TCounts& counts, TErrorKind kind) {
    if (kind == TErrorKind::Error) {
        ++counts.Errors;
    } else {
        ++counts.Notices;
    }
}

}  // namespace

void TStepErrorTally::RunStarts() {
    counts_.clear();
    ran_.clear();
    total_ = TCounts();
    step_ = 0;
}

void TStepErrorTally::StepRuns(const TPlanStep& step) {
    step_ = step.Number;
    ran_.emplace_back(step.Number, QString(step.Table));
}

void TStepErrorTally::ErrorLine(TErrorKind kind, const QString&) {
    Count(total_, kind);
    // Step 0 stands for "no step yet", so such a line goes into the total alone.
    if (step_ != 0) Count(counts_[step_], kind);
}

std::vector<TStepErrorTally::TTableCounts> TStepErrorTally::ByTable() const {
    std::vector<TTableCounts> tables;
    // Walks `ran_` because the hash keeps no order; a step without lines reads as zero counts and
    // is left out.
    for (const auto& [number, table] : ran_) {
        const TCounts counts = counts_.value(number);
        if (counts.Lines() > 0) tables.push_back({table, counts});
    }
    return tables;
}
