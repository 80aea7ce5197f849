#pragma once

#include "TTransferCheck.h"

#include <optional>
#include <vector>

// The check after a run, table by table, as far as the run went:
//   1. walks the plan in order and checks each step as CheckTransfer does;
//   2. Next() yields each step's result and whether the run ran it, and
//      nothing more once every step that ran has been yielded;
//   3. after Stop(), Next() yields nothing: the check ends between tables;
//   4. a failing statement raises db::EDatabaseError from Next().
// The connections and the key map must outlive the run.
class TVerificationRun {
public:
    struct TCheckedStep {
        int Step = 0;      // the plan's step number
        bool Ran = false;  // the run took part in this step
        TTableCheck Check;
    };

    TVerificationRun(db::TADOConnection& source, db::TADOConnection& dest, const TTransferSettings& settings,
                     const TdxMemData* keyMap, std::vector<int> ranSteps);

    std::optional<TCheckedStep> Next();
    void Stop() { stopped_ = true; }

    int RanChecked() const { return ranChecked_; }  // steps that ran, yielded so far
    int RanTotal() const { return int(ranSteps_.size()); }

private:
    bool Ran(int step) const;

    TTransferSettings settings_;  // the checker keeps a reference to it
    std::vector<int> ranSteps_;
    TStepChecker checker_;
    size_t nextStep_ = 0;
    int ranChecked_ = 0;
    bool stopped_ = false;
};
