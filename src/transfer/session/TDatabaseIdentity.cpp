#include "TDatabaseIdentity.h"

#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TConnectionString.h"
#include "TRunFiles.h"

#include <QUuid>
#include <optional>

namespace {

// One row of a statement's answer, each value as text; nullopt for a NULL.
using TRow = std::vector<std::optional<QString>>;

TRow FirstRow(db::TADOConnection& connection, const QString& sql) {
    db::TADOQuery query(&connection);
    query.SetSQL(sql);
    query.Open();
    TRow row;
    for (int i = 0; i < query.FieldCount(); ++i) {
        const db::TField& field = query.Fields(i);
        row.push_back(query.Eof() || field.IsNull() ? std::nullopt : std::optional<QString>(field.AsString()));
    }
    return row;
}

// Runs `ask` and gives its errors the side they come from.
template <typename TAsk>
auto Asking(const QString& side, TAsk ask) {
    try {
        return ask();
    } catch (const db::EDatabaseError& error) {
        throw db::EDatabaseError(side + ": " + error.Message());
    }
}

const QString SourceSide = QStringLiteral("База источника");
const QString DestSide = QStringLiteral("База приемника");

bool SameFile(db::TADOConnection& source, db::TADOConnection& dest) {
    const std::optional<TFileIdentity> a = Asking(SourceSide, [&] { return DatabaseFileIdentity(source); });
    const std::optional<TFileIdentity> b = Asking(DestSide, [&] { return DatabaseFileIdentity(dest); });
    return a && b && *a == *b;
}

// Releases the lock however the comparison ends; a failed release is left
// to the server, which drops the lock with the source's session.
class TUserLock {
public:
    TUserLock(db::TADOConnection& connection, QString name) : connection_(connection), name_(std::move(name)) {}
    ~TUserLock() {
        try {
            FirstRow(connection_, "select release_lock('" + name_ + "')");
        } catch (const db::EDatabaseError&) {
        }
    }
    TUserLock(const TUserLock&) = delete;
    TUserLock& operator=(const TUserLock&) = delete;

private:
    db::TADOConnection& connection_;
    QString name_;
};

// What a server says of the Galera cluster it belongs to. Known is false
// when it could not be asked (Error says why); State is the cluster's state
// UUID, which every node of one cluster reports alike, and is unset for a
// server outside any cluster (no wsrep variables, wsrep off, no provider).
struct TClusterSide {
    bool Known = false;
    std::optional<QString> State;
    QString Error;
    bool OutsideCluster() const { return Known && !State; }
};

// The value of `name` among the rows of a SHOW ... LIKE statement; empty when
// the server has no such variable.
QString ShownValue(db::TADOConnection& connection, const QString& sql, const QString& name) {
    db::TADOQuery query(&connection);
    query.SetSQL(sql);
    query.Open();
    for (; !query.Eof(); query.Next())
        if (query.Fields(0).AsString().compare(name, Qt::CaseInsensitive) == 0) return query.Fields(1).AsString();
    return {};
}

TClusterSide ClusterSide(db::TADOConnection& connection) {
    TClusterSide side;
    try {
        side.State = ClusterStateOf(connection);
        side.Known = true;
    } catch (const db::EDatabaseError& error) {
        side.Error = error.Message();
    }
    return side;
}

// The current database of each side, and whether the source's server
// ignores the letter case of names.
struct TCurrentDatabase {
    std::optional<QString> Name;
    bool NamesIgnoreCase = false;
};

TCurrentDatabase CurrentDatabase(db::TADOConnection& connection) {
    const TRow row = FirstRow(connection, "select database(), @@lower_case_table_names");
    if (row.size() != 2) throw db::EDatabaseError("не удалось узнать текущую базу данных");
    return {row[0], row[1] && *row[1] != "0"};
}

bool SameName(const TCurrentDatabase& source, const TCurrentDatabase& dest) {
    if (!source.Name || !dest.Name) return source.Name == dest.Name;
    return source.Name->compare(*dest.Name, source.NamesIgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

// The lock test: a user lock of a random name taken on `source` is seen from
// `dest` as held by the source's connection. Sound where it says "the same
// server"; nodes of one cluster keep their locks to themselves.
bool SeesSourceLock(db::TADOConnection& source, db::TADOConnection& dest) {
    // Letters and digits only: the name goes into the statement text.
    const QString name = "quarnel_identity_" + QUuid::createUuid().toString(QUuid::Id128);
    const TRow held =
        Asking(SourceSide, [&] { return FirstRow(source, "select get_lock('" + name + "', 0), connection_id()"); });
    const TUserLock lock(source, name);
    if (held.size() != 2 || held[0] != QString("1") || !held[1])
        throw db::EDatabaseError(SourceSide + ": не удалось взять блокировку " + name);
    const TRow seen = Asking(DestSide, [&] { return FirstRow(dest, "select is_used_lock('" + name + "')"); });
    return seen.size() == 1 && seen[0] == held[1];
}

const QString CannotTell = QStringLiteral("Не удалось определить, совпадает ли база приемника с базой источника: ");

bool SameServerDatabase(db::TADOConnection& source, db::TADOConnection& dest) {
    const TClusterSide sourceCluster = ClusterSide(source);
    const TClusterSide destCluster = ClusterSide(dest);
    const TCurrentDatabase sourceDatabase = Asking(SourceSide, [&] { return CurrentDatabase(source); });
    const TCurrentDatabase destDatabase = Asking(DestSide, [&] { return CurrentDatabase(dest); });
    // Nodes of one cluster hold one copy of every database, whichever node is asked.
    if (sourceCluster.State && destCluster.State)
        return *sourceCluster.State == *destCluster.State && SameName(sourceDatabase, destDatabase);
    if ((sourceCluster.State && destCluster.OutsideCluster()) || (destCluster.State && sourceCluster.OutsideCluster()))
        return false;
    bool seen = false;
    try {
        seen = SeesSourceLock(source, dest);
    } catch (const db::EDatabaseError& error) {
        throw db::EDatabaseError(CannotTell + error.Message());
    }
    if (seen) return SameName(sourceDatabase, destDatabase);
    // An unseen lock proves two servers only when one of them is outside any
    // cluster: two nodes of one cluster do not share locks either.
    if (sourceCluster.OutsideCluster() || destCluster.OutsideCluster()) return false;
    const QString why = !sourceCluster.Known ? SourceSide + ": " + sourceCluster.Error
                        : !destCluster.Known ? DestSide + ": " + destCluster.Error
                                             : QString();
    throw db::EDatabaseError(CannotTell + "сведения о кластере Galera недоступны (" + why + ")");
}

bool SameOracleSchema(db::TADOConnection& source, db::TADOConnection& dest) {
    const QString sql = "select sys_context('USERENV', 'DB_UNIQUE_NAME'), sys_context('USERENV', 'SERVER_HOST'), "
                        "sys_context('USERENV', 'CURRENT_SCHEMA') from dual";
    const TRow a = Asking(SourceSide, [&] { return FirstRow(source, sql); });
    const TRow b = Asking(DestSide, [&] { return FirstRow(dest, sql); });
    return a == b;
}

}  // namespace

std::optional<QString> ClusterStateOf(db::TADOConnection& connection) {
    if (DatabaseKindOf(connection) != TDatabaseKind::MySql) return std::nullopt;
    if (ShownValue(connection, "show global variables like 'wsrep\\_on'", "wsrep_on")
            .compare("ON", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString state =
        ShownValue(connection, "show global status like 'wsrep\\_cluster\\_state\\_uuid'", "wsrep_cluster_state_uuid");
    if (state.isEmpty() || state == "00000000-0000-0000-0000-000000000000") return std::nullopt;
    return state;
}

TDatabaseKind DatabaseKindOf(const db::TADOConnection& connection) {
    const QString provider = db::TConnectionString::Parse(connection.ConnectionString()).Value("Provider");
    if (provider.startsWith("MSDASQL", Qt::CaseInsensitive)) return TDatabaseKind::MySql;
    if (provider.startsWith("OraOLEDB", Qt::CaseInsensitive)) return TDatabaseKind::Oracle;
    return TDatabaseKind::File;
}

bool IsSameDatabase(db::TADOConnection& source, db::TADOConnection& dest) {
    const TDatabaseKind kind = DatabaseKindOf(source);
    if (kind != DatabaseKindOf(dest)) return false;
    switch (kind) {
    case TDatabaseKind::File: return SameFile(source, dest);
    case TDatabaseKind::MySql: return SameServerDatabase(source, dest);
    case TDatabaseKind::Oracle: return SameOracleSchema(source, dest);
    }
    return false;
}
