/*
 * Fits a transfer to the limits that a Galera node puts on one transaction. WriteSetLimits reads
 * them from the server, and a TStreamedWriteSet built from the result makes the session replicate
 * in fragments until its destructor puts the former settings back. The remaining functions supply
 * the texts for the administrator. Database errors get the DestSide prefix, except in the
 * destructor, which swallows them.
 */
#include "TClusterWriteSet.h"

#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TDatabaseIdentity.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace {

const QString DestSide = QStringLiteral("База приемника: ");

// The session's value of each variable named, in order; nullopt for one the
// server does not have.
std::vector<std::optional<QString>> SessionValues(db::TADOConnection& connection, const QStringList& names) {
    // Names go into the statement unescaped, so they must be plain words. They are sent in upper
    // case but looked up in lower case, so callers must pass them in lower case.
    QStringList quoted;
    for (const QString& name : names) quoted << "'" + name + "'";
    db::TADOQuery query(&connection);
    query.SetSQL("select variable_name, variable_value from information_schema.session_variables "
                 "where variable_name in (" +
                 quoted.join(", ").toUpper() + ")");
    query.Open();
    std::vector<std::optional<QString>> values(size_t(names.size()));
    for (; !query.Eof(); query.Next()) {
        const qsizetype i = names.indexOf(query.Fields(0).AsString().toLower());
        if (i >= 0) values[size_t(i)] = query.Fields(1).AsString();
    }
    return values;
}

constexpr qint64 LargestFragment = 16 * 1024 * 1024;

}  // namespace

std::optional<TWriteSetLimits> WriteSetLimits(db::TADOConnection& dest) {
    try {
        if (!ClusterStateOf(dest)) return std::nullopt;
        const std::vector<std::optional<QString>> values =
            SessionValues(dest, {"wsrep_max_ws_rows", "wsrep_max_ws_size", "wsrep_trx_fragment_size"});
        TWriteSetLimits limits;
        // A variable that is absent or not a number reads as 0, which stands for no limit.
        limits.MaxRows = values[0].value_or("0").toLongLong();
        limits.MaxBytes = values[1].value_or("0").toLongLong();
        // The variable's presence decides, not its value: a size of 0 still means the server can
        // stream.
        limits.Streams = values[2].has_value();
        return limits;
    } catch (const db::EDatabaseError& error) {
        throw db::EDatabaseError(DestSide + error.Message());
    }
}

std::optional<QString> ClusterNotice(db::TADOConnection& dest) {
    try {
        if (!ClusterStateOf(dest)) return std::nullopt;
    } catch (const db::EDatabaseError& error) {
        throw db::EDatabaseError(DestSide + error.Message());
    }
    return QString("База приемника - узел кластера Galera: на время переноса нужен монопольный доступ ко всему "
                   "кластеру, запись через любой его узел прерывает перенос. Проверка после переноса читает "
                   "приемник через этот же узел.");
}

QString WriteSetRowsRefusal(const TWriteSetRows& rows, qint64 limit, const QString& table) {
    const QString counted =
        QString("удаление %1, вставка %2, второй проход до %3").arg(rows.Deleted).arg(rows.Inserted).arg(rows.Updated);
    // An empty table name stands for one transaction around the whole transfer; only then does the
    // text below also suggest committing after each record.
    const QString what =
        table.isEmpty()
            ? QString("транзакция переноса изменила бы до %1 строк (%2)").arg(rows.Total()).arg(counted)
            : QString("транзакция таблицы %1 изменила бы до %2 строк (%3)").arg(table).arg(rows.Total()).arg(counted);
    return QString("Перенос невозможен: база приемника - узел кластера Galera, который допускает в одной транзакции "
                   "не более %1 строк (wsrep_max_ws_rows), а %2. Увеличьте wsrep_max_ws_rows на узлах кластера "
                   "(0 - без ограничения)%3.")
        .arg(limit)
        .arg(what, table.isEmpty() ? QString(" или выберите фиксацию транзакции после каждой записи") : QString());
}

TStreamedWriteSet::TStreamedWriteSet(db::TADOConnection& dest, const TWriteSetLimits& limits) : dest_(dest) {
    if (!limits.Streams) return;
    // Half the byte limit, at most 16 MiB: a limit of 8388608 gives 4194304, while 2147483647 or
    // no limit gives 16777216. A limit of 1 halves to 0 and is raised to 1 below, since 0 would
    // switch streaming off.
    const qint64 bytes = limits.MaxBytes > 0 ? std::min(limits.MaxBytes / 2, LargestFragment) : LargestFragment;
    try {
        const std::vector<std::optional<QString>> own =
            SessionValues(dest, {"wsrep_trx_fragment_unit", "wsrep_trx_fragment_size"});
        // Kept for the destructor, so both must be read before the two statements below change
        // them.
        unit_ = own[0].value_or("bytes");
        size_ = own[1].value_or("0").toLongLong();
        dest.Execute("set session wsrep_trx_fragment_unit = 'bytes'");
        dest.Execute("set session wsrep_trx_fragment_size = " + QString::number(std::max<qint64>(bytes, 1)));
    } catch (const db::EDatabaseError& error) {
        throw db::EDatabaseError(DestSide + error.Message());
    }
    // Set last: a value above 0 tells the destructor and Text that streaming is on.
    fragmentBytes_ = std::max<qint64>(bytes, 1);
}

TStreamedWriteSet::~TStreamedWriteSet() {
    // Nothing was changed, the connection is gone, or a transaction is still open: in each case
    // the settings are left as they are.
    if (fragmentBytes_ == 0 || !dest_.Connected() || dest_.InTransaction()) return;
    try {
        dest_.Execute("set session wsrep_trx_fragment_size = " + QString::number(size_));
        // Letters only: the unit is one of the server's own words.
        if (unit_.contains(QRegularExpression("^[A-Za-z]+$")))
            dest_.Execute("set session wsrep_trx_fragment_unit = '" + unit_ + "'");
    } catch (const db::EDatabaseError&) {
        // The run's outcome is told already; the session setting only
        // concerns later transactions on this connection, which a lost
        // connection will not have.
    }
}

QString TStreamedWriteSet::Text(const TWriteSetLimits& limits) const {
    if (fragmentBytes_ == 0)
        return QString("База приемника - узел кластера Galera без потоковой репликации: транзакция переноса не должна "
                       "превысить %1 байт (wsrep_max_ws_size), иначе она будет отменена при фиксации.")
            .arg(limits.MaxBytes);
    return QString("База приемника - узел кластера Galera: транзакции переноса реплицируются частями по %1 байт "
                   "(потоковая репликация; wsrep_max_ws_size = %2).")
        .arg(fragmentBytes_)
        .arg(limits.MaxBytes);
}
