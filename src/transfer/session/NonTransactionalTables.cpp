#include "NonTransactionalTables.h"

#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TDatabaseIdentity.h"

#include <QSet>

QStringList NonTransactionalTables(db::TADOConnection& connection, const QStringList& tables) {
    if (DatabaseKindOf(connection) != TDatabaseKind::MySql) return {};
    // An engine the server does not list (a plugin not loaded) counts as one
    // that cannot roll back.
    db::TADOQuery query(&connection);
    query.SetSQL("select lower(t.table_name) from information_schema.tables t "
                 "left join information_schema.engines e on e.engine = t.engine "
                 "where t.table_schema = database() and t.table_type = 'BASE TABLE' "
                 "and coalesce(e.transactions, 'NO') <> 'YES'");
    query.Open();
    QSet<QString> found;
    for (; !query.Eof(); query.Next()) found.insert(query.Fields(0).AsString());
    QStringList result;
    for (const QString& table : tables)
        if (found.contains(table)) result << table;
    return result;
}
