#include "VostrelTableSets.h"

#include "TMariaDbWriter.h"
#include "TSqliteWriter.h"
#include "TestDatabases.h"
#include "TransferPlan.h"
#include "procAdmin.h"

#include <QSet>
#include <memory>

namespace testdb::vostreltables {

namespace {

std::unique_ptr<vostrel::TDatabaseWriter> WriterAt(TBackendKind kind, const QString& where) {
    if (kind == TBackendKind::MariaDb) {
        DropAtExit(where);
        const TMariaDbFacts facts = MariaDbFacts();
        return std::make_unique<vostrel::TMariaDbWriter>(vostrel::TServerFacts{facts.Host, facts.Port, facts.User,
                                                                               facts.Password},
                                                         where, true);
    }
    return std::make_unique<vostrel::TSqliteWriter>(where, true);
}

const TPlanStep* StepOf(const QString& table) {
    for (const TPlanStep& step : TransferPlan()) {
        if (table.compare(step.Table, Qt::CaseInsensitive) == 0) return &step;
    }
    return nullptr;
}

}  // namespace

QString Literal(const QVariant& value) {
    if (value.isNull()) return "NULL";
    if (value.typeId() == QMetaType::QString) return "'" + value.toString().replace("'", "''") + "'";
    return value.toString();
}

QString MakeFull(TBackendKind kind, const QString& where, const TVostrelShape& shape) {
    vostrel::TSchemaOptions schema;
    schema.Version = VersionToNumber(shape.Version);
    schema.Optional = shape.Optional;
    schema.ForeignKeys = shape.ForeignKeys;
    const std::vector<vostrel::TSchemaTable> tables = vostrel::BuildSchema(schema);
    if (shape.Rows) {
        vostrel::GenerateDatabase(*WriterAt(kind, where), tables, *shape.Rows);
    } else {
        vostrel::CreateEmptyDatabase(*WriterAt(kind, where), tables, shape.Version);
    }
    return ConnectionString(kind, where);
}

QStringList LinkColumns(const QString& table) {
    QStringList columns;
    const TPlanStep* step = StepOf(table);
    if (!step) return columns;
    for (const TPlanLink& link : step->Links) {
        if (!columns.contains(link.Column, Qt::CaseInsensitive)) columns << link.Column;
    }
    for (const char* column : step->SelfLinks) {
        if (!columns.contains(column, Qt::CaseInsensitive)) columns << column;
    }
    return columns;
}

QStringList MakeLinks(db::TADOConnection& connection, TBackendKind kind, const TVostrelShape& shape) {
    QSet<QString> skipped;
    for (const QString& table : shape.Without) skipped << table.toLower();
    if (shape.Version.isNull()) skipped << "system";
    QStringList made;
    connection.BeginTrans();
    for (const TPlanStep& step : TransferPlan()) {
        const QString table = QString(step.Table).toLower();
        if (skipped.contains(table)) continue;
        QString sql = "create table " + table + " (" + AutoKey(kind) + ", name varchar(50)";
        for (const QString& column : LinkColumns(table)) sql += ", " + column + " integer";
        if (table == "system") sql += ", Ver varchar(20)";
        connection.Execute(sql + ")");
        made << table;
    }
    connection.CommitTrans();
    return made;
}

void MakeUsers(db::TADOConnection& connection, const TVostrelShape& shape) {
    if (!shape.Version.isNull()) {
        connection.Execute("CREATE TABLE system (kod INTEGER PRIMARY KEY, Ver VARCHAR(50))");
        connection.Execute("INSERT INTO system (kod, Ver) VALUES (1, " + Literal(shape.Version) + ")");
    }
    connection.Execute("CREATE TABLE spusersgroup (kod INTEGER PRIMARY KEY, name VARCHAR(100), IsAdmin BOOLEAN)");
    connection.Execute("INSERT INTO spusersgroup (kod, name, IsAdmin) VALUES (1, 'Администраторы', 1)");
    connection.Execute("INSERT INTO spusersgroup (kod, name, IsAdmin) VALUES (2, 'Мастера', 0)");
    connection.Execute("CREATE TABLE spusers (kod INTEGER PRIMARY KEY, name VARCHAR(100), PasswordHash VARCHAR(255), "
                       "KodUserGroup INTEGER, KodMaster INTEGER)");
    connection.Execute("CREATE TABLE spusersprava (kod INTEGER PRIMARY KEY, KodUserGroup INTEGER, Prava VARCHAR(50))");
    for (qsizetype i = 0; i < shape.Users.size(); ++i) {
        const TVostrelUser& user = shape.Users.at(i);
        const QString hash = user.StoredHash ? *user.StoredHash : FastPasswordHash(user.Password);
        connection.Execute(QString("INSERT INTO spusers (kod, name, PasswordHash, KodUserGroup, KodMaster) "
                                   "VALUES (%1, %2, %3, %4, %5)")
                               .arg(i + 1)
                               .arg(Literal(user.Name), Literal(hash))
                               .arg(user.Admin ? 1 : 2)
                               .arg(user.KodMaster));
    }
}

}  // namespace testdb::vostreltables
