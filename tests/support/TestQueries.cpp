/*
 * Runs SQL statements for tests and hands back their results as Qt values. Rows walks the whole
 * result, and Column and Checksums build on it; the others open a query of their own and look no
 * further than the first record.
 */
#include "TestQueries.h"

#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TADOQuery.h"

namespace testdb {

QList<QVariantList> Rows(db::TADOConnection& connection, const QString& sql) {
    db::TADOQuery query(&connection);
    query.SetSQL(sql);
    query.Open();
    QList<QVariantList> rows;
    for (query.First(); !query.Eof(); query.Next()) {
        QVariantList row;
        for (int i = 0; i < query.FieldCount(); ++i) row.append(query.Fields(i).Value());
        rows.append(row);
    }
    return rows;
}

QVariantList Column(db::TADOConnection& connection, const QString& sql) {
    QVariantList values;
    for (const QVariantList& row : Rows(connection, sql)) values.append(row.value(0));
    return values;
}

QVariant Value(db::TADOConnection& connection, const QString& sql) {
    db::TADOQuery query(&connection);
    query.SetSQL(sql);
    query.Open();
    return query.Eof() ? QVariant() : query.Fields(0).Value();
}

// No row also gives 0, so the caller cannot tell an empty result from a stored 0.
qint64 Number(db::TADOConnection& connection, const QString& sql) {
    db::TADOQuery query(&connection);
    query.SetSQL(sql);
    query.Open();
    return query.Eof() ? 0 : query.Fields(0).AsLargeInt();
}

// A query that opens but finds no rows still counts as answered. Only EDatabaseError means
// refusal; other exceptions pass through.
bool Answers(db::TADOConnection& connection, const QString& sql) {
    db::TADOQuery query(&connection);
    query.SetSQL(sql);
    try {
        query.Open();
        return true;
    } catch (const db::EDatabaseError&) {
        return false;
    }
}

qint64 CountRows(db::TADOConnection& connection, const QString& table, const QString& where) {
    // Both texts go into the statement as they are: "basa" and "kod > 5" give "select count(*)
    // from basa where kod > 5".
    return Number(connection, "select count(*) from " + table + (where.isEmpty() ? QString() : " where " + where));
}

QStringList Checksums(db::TADOConnection& connection) {
    QStringList lines;
    const QVariantList tables = Column(connection, "select table_name from information_schema.tables "
                                                   "where table_schema = database() order by table_name");
    for (const QVariant& table : tables) {
        // The server answers with the name as database.table, so lines from two databases differ
        // even when their rows are equal.
        const QList<QVariantList> rows = Rows(connection, "checksum table `" + table.toString() + "`");
        for (const QVariantList& row : rows) lines << row.value(0).toString() + " " + row.value(1).toString();
    }
    return lines;
}

}  // namespace testdb
