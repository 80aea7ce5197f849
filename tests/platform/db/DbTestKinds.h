#pragma once

#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TestDatabases.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

// The two kinds of database every data-layer case runs against: a SQLite
// file through the Jet connection string and the test MariaDB server
// through the ODBC one.
namespace dbtest {

inline void AddKindColumn() { QTest::addColumn<QString>("kind"); }

// Fresh empty database `name` of `kind`; returns its connection string.
// SQLite files go into `dir`.
inline QString FreshDatabase(const QString& kind, const QString& name, const QTemporaryDir& dir) {
    if (kind == "mariadb") {
        testdb::CreateMariaDbDatabase(name);
        return testdb::MariaDbConnectionString(name);
    }
    const QString path = dir.filePath(name + ".sqlite");
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot create %s", qPrintable(path));
    return testdb::JetConnectionString(path);
}

// The auto-increment key column "kod" as each kind declares it.
inline QString KeyColumn(const QString& kind) {
    return kind == "mariadb" ? "kod INT AUTO_INCREMENT PRIMARY KEY" : "kod INTEGER PRIMARY KEY AUTOINCREMENT";
}

// The rows `table` holds, counted on `connection`.
inline int CountRows(db::TADOConnection& connection, const QString& table) {
    db::TADOQuery query(&connection);
    query.SetSQL("select count(*) from " + table);
    query.Open();
    return query.Fields(0).AsInteger();
}

}  // namespace dbtest

// At the top of a data-driven test: fetches `kind` and skips (or, under CI,
// fails) the MariaDB rows when the server is not there.
#define DBTEST_KIND()                                   \
    QFETCH(QString, kind);                              \
    if (kind == "mariadb") QUARNEL_REQUIRE_MARIADB()
