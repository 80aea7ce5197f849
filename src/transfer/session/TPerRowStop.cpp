/*
 * Follows a run through its events and afterwards sorts the planned tables by what the stop left
 * in them. The events only fill lists; Tables walks the plan against those lists and queries the
 * destination just where they cannot settle a table's state. RunStarts clears everything, so one
 * object can follow several runs in turn, and PerRowStopText turns the result into one sentence.
 */
#include "TPerRowStop.h"

#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TransferPlan.h"
#include "TransferSteps.h"

#include <optional>

namespace {

QString Lower(const TPlanStep& step) { return QString(step.Table).toLower(); }

// The destination's rows of `table`; none when it cannot tell.
std::optional<qint64> DestRows(db::TADOConnection& dest, const QString& table) {
    try {
        db::TADOQuery query(&dest);
        query.SetSQL("select count(*) from " + table);
        query.Open();
        return query.Fields(0).AsLargeInt();
    } catch (const db::EDatabaseError&) {
        // No value is kept apart from a count of 0, because Tables treats an unknown count
        // differently from an empty table.
        return std::nullopt;
    }
}

QString Listed(const QStringList& tables) { return tables.isEmpty() ? QString("нет") : tables.join(", "); }

}  // namespace

void TPerRowStop::RunStarts() {
    ran_.clear();
    skipped_.clear();
    ended_.clear();
    rowsBegun_.clear();
    commitLost_ = false;
}

void TPerRowStop::StepRuns(const TPlanStep& step) { ran_ << Lower(step); }

void TPerRowStop::StepSkipped(const TPlanStep& step) { skipped_ << Lower(step); }

void TPerRowStop::TableEnds(const QString& table) { ended_ << table; }

void TPerRowStop::RowStarts(const QString& table, int row, int) {
    // A table without rows never gets here, so the name noted may belong to an earlier table than
    // the one the run was in.
    if (row == 1) rowsBegun_ = table;
}

TPerRowStop::TTables TPerRowStop::Tables(db::TADOConnection& dest, const TTransferSettings& settings) const {
    TTables tables;
    for (const TPlanStep& step : TransferPlan()) {
        const QString table = Lower(step);
        if (skipped_.contains(table)) continue;
        if (!ran_.contains(table)) {
            tables.Untouched << table;
            continue;
        }
        const bool onlyEmptied = PartOfStep(step, settings, [] { return true; }) == TStepPart::Emptied;
        // The contains check above ensures that ran_ is not empty here. An emptied table followed
        // by a later step counts as replaced without a query; only the last one that ran is still
        // in doubt.
        const bool last = ran_.last() == table;
        if (ended_.contains(table) || (onlyEmptied && !last)) {
            tables.Replaced << table;
        } else if (rowsBegun_ == table) {
            (commitLost_ ? tables.PartialOrUnknown : tables.Partial) << table;
        } else {
            // Stopped before its first row: did its delete go through?
            const std::optional<qint64> rows = DestRows(dest, table);
            // No new row had begun, so rows found here are the old ones and the delete did not
            // take effect.
            if (rows && *rows > 0) {
                tables.Untouched << table;
            } else if (rows && onlyEmptied) {
                tables.Replaced << table;
            } else {
                // Either the count is 0 for a table that was to be filled, or it is unknown; both
                // are reported as partial.
                tables.Partial << table;
            }
        }
    }
    return tables;
}

QString PerRowStopText(const TPerRowStop::TTables& tables) {
    return "Таблицы приемника заменены: " + Listed(tables.Replaced) +
           "; частично (прежние строки удалены, новые перенесены до остановки): " + Listed(tables.Partial) +
           "; остались прежними: " + Listed(tables.Untouched) +
           (tables.PartialOrUnknown.isEmpty()
                ? QString(".")
                : "; частично или полностью, неизвестно (связь потеряна при фиксации последней строки): " +
                      Listed(tables.PartialOrUnknown) + ".");
}
