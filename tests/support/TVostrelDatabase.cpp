#include "TVostrelDatabase.h"

#include "TestDatabases.h"
#include "TestQueries.h"
#include "TransferPlan.h"
#include "VostrelTableSets.h"

#include <cassert>

namespace testdb {

TVostrelDatabase::TVostrelDatabase(TBackendKind kind, const QString& where, const TVostrelShape& shape)
    : where_(where), shape_(shape) {
    if (shape.Tables == TVostrelTables::Full) {
        connectionString_ = vostreltables::MakeFull(kind, where, shape);
        return;
    }
    connectionString_ = FreshDatabaseAt(kind, where);
    if (shape.Tables == TVostrelTables::Links) {
        tables_ = vostreltables::MakeLinks(Connection(), kind, shape);
    } else {
        vostreltables::MakeUsers(Connection(), shape);
    }
}

QString TVostrelDatabase::Make(TBackendKind kind, const QString& where, const TVostrelShape& shape) {
    return TVostrelDatabase(kind, where, shape).ConnectionString();
}

QString TVostrelDatabase::Make(TBackendKind kind, const QString& name, const QTemporaryDir& dir,
                               const TVostrelShape& shape) {
    return Make(kind, Place(kind, name, dir), shape);
}

db::TADOConnection& TVostrelDatabase::Connection() {
    if (!connection_.Connected()) {
        connection_.SetConnectionString(connectionString_);
        connection_.Open();
    }
    return connection_;
}

void TVostrelDatabase::Exec(const QString& sql) { Connection().Execute(sql); }

QVariant TVostrelDatabase::Value(const QString& sql) { return testdb::Value(Connection(), sql); }

int TVostrelDatabase::Count(const QString& table, const QString& where) {
    return int(testdb::CountRows(Connection(), table, where));
}

void TVostrelDatabase::AddRow(const QString& table, qint32 key, const QString& name,
                              const QList<QPair<QString, QVariant>>& columns) {
    QString names = "kod, name";
    QString values = QString::number(key) + ", " + vostreltables::Literal(name);
    for (const auto& [column, value] : columns) {
        names += ", " + column;
        values += ", " + vostreltables::Literal(value);
    }
    if (table.compare("system", Qt::CaseInsensitive) == 0) {
        names += ", Ver";
        values += ", " + vostreltables::Literal(shape_.Version);
    }
    Exec("insert into " + table.toLower() + " (" + names + ") values (" + values + ")");
}

void TVostrelDatabase::FillEveryTable(qint32 key, qint32 linkValue) {
    assert(shape_.Tables == TVostrelTables::Links);
    Connection().BeginTrans();
    for (const QString& table : std::as_const(tables_)) {
        QList<QPair<QString, QVariant>> links;
        for (const QString& column : vostreltables::LinkColumns(table)) links.append({column, linkValue});
        AddRow(table, key, "r" + QString::number(key), links);
    }
    Connection().CommitTrans();
}

void TVostrelDatabase::PutSentinels() {
    assert(shape_.Tables == TVostrelTables::Links);
    Connection().BeginTrans();
    for (const QString& table : std::as_const(tables_)) AddRow(table, 1000, "sentinel");
    Connection().CommitTrans();
}

bool TVostrelDatabase::HasSentinel(const QString& table) { return Count(table, "kod = 1000") > 0; }

}  // namespace testdb
