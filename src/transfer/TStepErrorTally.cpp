#include "TStepErrorTally.h"

void TStepErrorTally::Add(const QString& line)
{
    memo_.Add(line);
    if (step_ == 0) return;
    if (line.startsWith(QStringLiteral("Ошибка: "))) {
        ++counts_[step_].Errors;
    } else if (line.startsWith(QStringLiteral("Совместимость: "))) {
        ++counts_[step_].Notices;
    }
}

void TStepErrorTally::Clear()
{
    memo_.Clear();
    counts_.clear();
    step_ = 0;
}
