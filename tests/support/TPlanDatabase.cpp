#include "TPlanDatabase.h"

#include "TestDatabases.h"
#include "TestQueries.h"
#include "TransferPlan.h"

namespace {

const TPlanStep* StepOf(const QString& table) {
    for (const TPlanStep& step : TransferPlan()) {
        if (table.compare(step.Table, Qt::CaseInsensitive) == 0) return &step;
    }
    return nullptr;
}

}  // namespace

QStringList TPlanDatabase::LinkColumns(const QString& table) {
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

TPlanDatabase::TPlanDatabase(const QString& path, const QString& version, const QSet<QString>& without)
    : path_(path), version_(version) {
    connection_.SetConnectionString(testdb::NewSqliteFile(path));
    connection_.Open();

    connection_.BeginTrans();
    QSet<QString> skipped;
    for (const QString& table : without) skipped << table.toLower();
    for (const TPlanStep& step : TransferPlan()) {
        const QString table = QString(step.Table).toLower();
        if (skipped.contains(table)) continue;
        QString sql = "create table " + table + " (kod integer primary key autoincrement, name varchar(50)";
        for (const QString& column : LinkColumns(table)) sql += ", " + column + " integer";
        if (table == "system") sql += ", Ver varchar(20)";
        Exec(sql + ")");
    }
    connection_.CommitTrans();
}

void TPlanDatabase::Exec(const QString& sql) { connection_.Execute(sql); }

QVariant TPlanDatabase::Value(const QString& sql) { return testdb::Value(connection_, sql); }

int TPlanDatabase::Count(const QString& table, const QString& where) {
    return int(testdb::CountRows(connection_, table, where));
}

void TPlanDatabase::FillEveryTable(qint32 key, qint32 linkValue) {
    connection_.BeginTrans();
    for (const TPlanStep& step : TransferPlan()) {
        const QString table = QString(step.Table).toLower();
        if (!Value("select count(*) from sqlite_master where name = '" + table + "'").toInt()) continue;
        QString columns = "kod, name";
        QString values = QString::number(key) + ", 'r" + QString::number(key) + "'";
        for (const QString& column : LinkColumns(table)) {
            columns += ", " + column;
            values += ", " + QString::number(linkValue);
        }
        if (table == "system") {
            columns += ", Ver";
            values += ", '" + version_ + "'";
        }
        Exec("insert into " + table + " (" + columns + ") values (" + values + ")");
    }
    connection_.CommitTrans();
}

void TPlanDatabase::PutSentinels() {
    connection_.BeginTrans();
    for (const TPlanStep& step : TransferPlan()) {
        const QString table = QString(step.Table).toLower();
        if (!Value("select count(*) from sqlite_master where name = '" + table + "'").toInt()) continue;
        const bool system = table == "system";
        Exec("insert into " + table + " (kod, name" + (system ? ", Ver" : "") + ") values (1000, 'sentinel'" +
             (system ? ", '" + version_ + "'" : QString()) + ")");
    }
    connection_.CommitTrans();
}

bool TPlanDatabase::HasSentinel(const QString& table) { return Count(table, "kod = 1000") > 0; }
