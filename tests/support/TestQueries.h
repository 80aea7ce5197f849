#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

namespace db {
class TADOConnection;
}

// What a test reads back from a database, each by one statement on an open
// connection. Errors pass on as the data layer throws them.
namespace testdb {

// Every row, each as its list of values.
QList<QVariantList> Rows(db::TADOConnection& connection, const QString& sql);
// The first column of every row.
QVariantList Column(db::TADOConnection& connection, const QString& sql);
// The first column of the first row; null when there is no row.
QVariant Value(db::TADOConnection& connection, const QString& sql);
// The first column of the first row as a number (NULL reads as 0).
qint64 Number(db::TADOConnection& connection, const QString& sql);
// True when the query opens; false when the database refuses it.
bool Answers(db::TADOConnection& connection, const QString& sql);
// The rows of `table`, or of those rows that meet `where`.
qint64 CountRows(db::TADOConnection& connection, const QString& table, const QString& where = QString());

// CHECKSUM TABLE of every table of the server database `connection` is on,
// in name order: its rows, whatever the auto-increment counters did.
QStringList Checksums(db::TADOConnection& connection);

}  // namespace testdb
