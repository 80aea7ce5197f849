/*
 * Lays out the check's outcome as fixed-width text: a header, a line for each table and a closing
 * verdict. Header and lines go through the same row builder, so their columns stay aligned, while
 * notes and differences follow the last column, where their length shifts nothing.
 */
#include "TVerificationReport.h"

#include "TTransferCheck.h"

namespace {

constexpr int TableWidth = 22;
constexpr int StateWidth = 12;
constexpr int CountWidth = 9;

QString Row(const QString& state, const QString& table, const QString& source, const QString& dest,
            const QString& equal)
{
    // Padding does not cut: a table name over 22 characters pushes the counts to the right instead
    // of losing letters.
    return state.leftJustified(StateWidth) + table.leftJustified(TableWidth) + source.rightJustified(CountWidth) +
           dest.rightJustified(CountWidth) + equal.rightJustified(CountWidth);
}

}  // namespace

QString VerificationHeader() { return Row("Проверка", "Таблица", "Источник", "Приемник", "Совпало"); }

QString VerificationLine(const vostrel::TTableCheck& check)
{
    using vostrel::TTableCheckState;
    if (check.State == TTableCheckState::Skipped) return Row("пропущена", check.Table, "", "", "") + "  " + check.Note;
    QString line = Row(check.Passed() ? "OK" : "РАСХОЖДЕНИЕ", check.Table, QString::number(check.SourceRows),
                       QString::number(check.DestRows), QString::number(check.Matches));
    if (check.State == TTableCheckState::Emptied) line += "  (" + check.Note + ")";
    if (!check.Passed()) line += "  " + check.FirstDifference;
    return line;
}

QString VerificationVerdict(const vostrel::TTransferCheckResult& result)
{
    int checked = 0;
    int different = 0;
    for (const vostrel::TTableCheck& check : result.Tables) {
        // Skipped tables stay out of the total, so the verdict's second number covers compared and
        // emptied tables only.
        if (check.State != vostrel::TTableCheckState::Skipped) ++checked;
        if (!check.Passed()) ++different;
    }
    if (result.Passed()) return QString("Проверка пройдена: приемник совпадает с источником, таблиц проверено: %1").arg(checked);
    return QString("Проверка НЕ пройдена: таблиц с расхождениями: %1 из %2").arg(different).arg(checked);
}
