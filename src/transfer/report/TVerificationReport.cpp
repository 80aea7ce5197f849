/*
 * Lays out the check of a transfer as fixed-width text; the header and the table lines share one
 * Row helper, so their columns line up. A failed check appends its first difference, and a skipped
 * one shows its note in place of counts.
 */
#include "TVerificationReport.h"

#include "TTransferCheck.h"

namespace {

constexpr int TableWidth = 22;
constexpr int StateWidth = 12;
constexpr int CountWidth = 9;

QString Row(const QString& state, const QString& table, const QString& source, const QString& dest,
            const QString& equal) {
    // Columns take 12, 22 and three times 9 characters, 61 in all; longer text is not cut but
    // pushes the rest to the right.
    return state.leftJustified(StateWidth) + table.leftJustified(TableWidth) + source.rightJustified(CountWidth) +
           dest.rightJustified(CountWidth) + equal.rightJustified(CountWidth);
}

}  // namespace

QString VerificationHeader() { return Row("Проверка", "Таблица", "Источник", "Приемник", "Совпало"); }

QString VerificationLine(const TTableCheck& check) {
    if (check.State == TTableCheckState::Skipped) return Row("пропущена", check.Table, "", "", "") + "  " + check.Note;
    QString line = Row(check.Passed() ? "OK" : "РАСХОЖДЕНИЕ", check.Table, QString::number(check.SourceRows),
                       QString::number(check.DestRows), QString::number(check.Matches));
    if (check.State == TTableCheckState::Emptied) line += "  (" + check.Note + ")";
    if (!check.Passed()) line += "  " + check.FirstDifference;
    for (const QString& notice : check.Notices) line += "  [" + notice + "]";
    return line;
}
