/*
 * Takes a snapshot of a database's auto-increment counters and later sets back those that have
 * moved. Both calls query the catalogue through one helper, and the snapshot held between them is
 * what Restore compares against, so Read has to come first.
 */
#include "TKeyCounters.h"

#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TADOQuery.h"

#include <optional>

namespace {

std::optional<QHash<QString, qint64>> Counters(db::TADOConnection& connection) {
    db::TADOQuery query(&connection);
    query.SetSQL("select table_name, auto_increment from information_schema.tables "
                 "where table_schema = database() and auto_increment is not null");
    try {
        query.Open();
    } catch (const db::EDatabaseError&) {
        return std::nullopt;  // no such catalogue: no counters kept outside transactions
    }
    QHash<QString, qint64> counters;
    for (; !query.Eof(); query.Next()) counters.insert(query.Fields(0).AsString(), query.Fields(1).AsLargeInt());
    return counters;
}

}  // namespace

void TKeyCounters::Read(db::TADOConnection& connection) {
    // A catalogue that cannot be read leaves an empty snapshot, which makes Restore return at once
    // without a statement.
    counters_ = Counters(connection).value_or(QHash<QString, qint64>());
}

QStringList TKeyCounters::Restore(db::TADOConnection& connection) const {
    if (counters_.isEmpty()) return {};
    // A counter that cannot be read again counts as moved: nothing shows it is back.
    const auto moved = [&](const std::optional<QHash<QString, qint64>>& now, const QString& table) {
        // A table missing from the new reading falls back to its own snapshot value, so it counts
        // as not moved.
        return !now || now->value(table, counters_.value(table)) != counters_.value(table);
    };
    // For example, a counter read as 11 and now at 15 is altered to 11. If the second reading
    // still gives 15, the table is returned. When this first reading fails, every counter in the
    // snapshot is altered.
    const std::optional<QHash<QString, qint64>> afterRollback = Counters(connection);
    QHash<QString, QString> refusals;
    for (auto it = counters_.begin(); it != counters_.end(); ++it) {
        if (!moved(afterRollback, it.key())) continue;
        try {
            // A backtick inside a table name is doubled so that it does not end the quoted name.
            connection.Execute("alter table `" + QString(it.key()).replace("`", "``") +
                               "` auto_increment = " + QString::number(it.value()));
        } catch (const db::EDatabaseError& error) {
            refusals.insert(it.key(), error.Message());
        }
    }
    const std::optional<QHash<QString, qint64>> restored = Counters(connection);
    QStringList left;
    for (auto it = counters_.begin(); it != counters_.end(); ++it)
        if (moved(afterRollback, it.key()) && moved(restored, it.key()))
            left << (refusals.contains(it.key()) ? it.key() + " (" + refusals.value(it.key()) + ")" : it.key());
    left.sort();
    return left;
}
