/*
 * Hands out the check one plan step at a time. It ends when it is stopped, when as many steps as
 * ran have been checked or when the plan is exhausted; steps that did not run are checked on the
 * way and marked so.
 */
#include "TVerificationRun.h"

#include "TransferPlan.h"

#include <algorithm>

TVerificationRun::TVerificationRun(db::TADOConnection& source, db::TADOConnection& dest,
                                   const TTransferSettings& settings, const TdxMemData* keyMap,
                                   std::vector<int> ranSteps)
    : settings_(settings), ranSteps_(std::move(ranSteps)), checker_(source, dest, settings_, keyMap) {}

bool TVerificationRun::Ran(int step) const {
    return std::find(ranSteps_.begin(), ranSteps_.end(), step) != ranSteps_.end();
}

std::optional<TVerificationRun::TCheckedStep> TVerificationRun::Next() {
    const std::vector<TPlanStep>& plan = TransferPlan();
    if (stopped_ || ranChecked_ == RanTotal() || nextStep_ == plan.size()) return std::nullopt;
    // The position moves on before the check, so a step whose check throws is not tried again.
    const TPlanStep& step = plan[nextStep_++];
    TCheckedStep checked{step.Number, Ran(step.Number), checker_.Check(step)};
    if (checked.Ran) ++ranChecked_;
    return checked;
}
