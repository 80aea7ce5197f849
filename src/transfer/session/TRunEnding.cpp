/*
 * Turns the outcome of a run into an ending and the ending into the closing lines for the
 * administrator. RunEndingOf makes the classification, and RunEndLines joins a headline, the error
 * totals and a verdict on the check. The remaining functions supply the single texts and can be
 * called on their own.
 */
#include "TRunEnding.h"

TRunEnding RunEndingOf(TRunKind kind, std::optional<TTransferOutcome> outcome) {
    // This test must precede the switch, which dereferences the outcome.
    if (!outcome) return TRunEnding::Failed;
    switch (*outcome) {
    case TTransferOutcome::Completed: return kind == TRunKind::Rehearsal ? TRunEnding::Rehearsed : TRunEnding::Copied;
    case TTransferOutcome::Aborted: return TRunEnding::Aborted;
    case TTransferOutcome::Cancelled: return TRunEnding::Cancelled;
    }
    return TRunEnding::Failed;
}

// A cancelled run was stopped on request, so it is not shown as an error.
bool RunEndIsFailure(TRunEnding ending) { return ending == TRunEnding::Aborted || ending == TRunEnding::Failed; }

QString CheckNotDoneText(TRunEnding ending) {
    switch (ending) {
    case TRunEnding::Cancelled: return "Проверка не выполнялась: экспорт прерван.";
    case TRunEnding::Failed: return "Проверка не выполнялась: экспорт завершился ошибкой.";
    case TRunEnding::Aborted: return "Проверка не выполнялась: строку не удалось сохранить.";
    // Copied and Rehearsed give an empty text, and RunEndLines then leaves the line out.
    default: return QString();
    }
}

namespace {

// The first line: what the destination holds now.
QString Headline(const TRunEnd& end) {
    const bool rehearsal = end.Kind == TRunKind::Rehearsal;
    switch (end.Ending) {
    case TRunEnding::Copied: return "Экспорт завершен";
    case TRunEnding::Rehearsed: return "Пробный перенос завершен. Изменения базы приемника отменены.";
    case TRunEnding::Cancelled:
        // The rehearsal is tested before CommitEachRow, so a rehearsal with that flag set is still
        // described as undone.
        if (rehearsal) return "Пробный перенос прерван. Изменения базы приемника отменены.";
        if (end.CommitEachRow) return "Экспорт прерван. Строки, записанные до остановки, остались в базе приемника.";
        return "Экспорт прерван. " + RolledBackText(end.KeptChanges) + ".";
    case TRunEnding::Aborted:
        if (rehearsal)
            return "Пробный перенос прерван: строку не удалось сохранить. Изменения базы приемника отменены.";
        return "Экспорт прерван: строку не удалось сохранить. " + PartialCommitNote();
    case TRunEnding::Failed:
        return QString(rehearsal ? "Пробный перенос" : "Экспорт") + " завершился ошибкой: " + end.Failure;
    }
    return QString();
}

}  // namespace

QStringList RunEndLines(const TRunEnd& end) {
    // A given check outcome takes precedence, whatever the ending; the standard reason only fills
    // an empty one.
    const QString check = end.CheckOutcome.isEmpty() ? CheckNotDoneText(end.Ending) : end.CheckOutcome;
    QStringList lines{Headline(end), ErrorCountsLine(end.Lines)};
    if (!check.isEmpty()) lines << check;
    return lines;
}

QString ErrorCountsLine(const TStepErrorTally::TCounts& counts) {
    QString line = ErrorCountsText(counts) + ".";
    // Indexing the first character relies on ErrorCountsText never returning an empty string; its
    // text starts with a fixed word.
    line[0] = line[0].toUpper();
    return line;
}

QString ErrorCountsText(const TStepErrorTally::TCounts& counts) {
    // With 2 errors and 1 notice this gives "ошибок: 2, замечаний совместимости: 1", without a
    // full stop, so that callers can place it inside a sentence.
    return QString("ошибок: %1, замечаний совместимости: %2").arg(counts.Errors).arg(counts.Notices);
}

QString ErrorCountsByTableText(const TStepErrorTally& tally) {
    QStringList tables;
    for (const TStepErrorTally::TTableCounts& table : tally.ByTable()) {
        tables << QString("%1 — ошибок: %2, замечаний: %3")
                      .arg(table.Table)
                      .arg(table.Counts.Errors)
                      .arg(table.Counts.Notices);
    }
    // An empty tally still yields a word, so the text never ends in a blank.
    return tables.isEmpty() ? QString("нет") : tables.join("; ");
}
