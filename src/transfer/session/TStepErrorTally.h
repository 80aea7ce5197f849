#pragma once

#include "TTransferEvents.h"

#include <QHash>
#include <vector>

// The error lines and compatibility notices of a run, counted per plan step
// (those told while the step ran) and in all. Lines before the first step
// count for no step, but in all; a new run starts from nothing.
class TStepErrorTally : public TTransferObserver {
public:
    struct TCounts {
        int Errors = 0;
        int Notices = 0;
        int Lines() const { return Errors + Notices; }
    };
    struct TTableCounts {
        QString Table;  // as the plan writes it
        TCounts Counts;
    };

    void RunStarts() override;
    void StepRuns(const TPlanStep& step) override;
    void ErrorLine(TErrorKind kind, const QString& text) override;

    TCounts Counts(int number) const { return counts_.value(number); }
    TCounts Total() const { return total_; }
    // The steps that have any line, in the order they ran.
    std::vector<TTableCounts> ByTable() const;

private:
    int step_ = 0;
    QHash<int, TCounts> counts_;
    std::vector<std::pair<int, QString>> ran_;  // step numbers and tables, in order
    TCounts total_;
};
