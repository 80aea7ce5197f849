#pragma once

#include "TStrings.h"

#include <QHash>

// The engine's error list on its way to the window's memo, counted per plan
// step: the error lines ("Ошибка: …") and the compatibility notices
// ("Совместимость: …") written while the step ran. Lines before the first
// step count for none.
class TStepErrorTally : public TStrings {
public:
    struct TCounts {
        int Errors = 0;
        int Notices = 0;
    };

    explicit TStepErrorTally(TStrings& memo) : memo_(memo) {}

    void Add(const QString& line) override;
    void Clear() override;                      // the memo and the counts
    QStringList Lines() const override { return memo_.Lines(); }

    // Lines from now on belong to the step with this number.
    void SetStep(int number) { step_ = number; }
    TCounts Counts(int number) const { return counts_.value(number); }

private:
    TStrings& memo_;
    int step_ = 0;
    QHash<int, TCounts> counts_;
};
