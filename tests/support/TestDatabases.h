#pragma once

#include "TBackendKind.h"

#include <QString>
#include <QTemporaryDir>
#include <QtTest>

// Where tests find real databases.
//
// MariaDB: the throwaway server of scripts/test-db, whose facts file
// QUARNEL_TEST_DB_FACTS names. Each test makes its own database on it.
// SQLite: files in a temporary folder of the test.
namespace testdb {

struct TMariaDbFacts {
    bool Available = false;
    QString Host;
    int Port = 0;
    QString User;
    QString Password;
};

TMariaDbFacts MariaDbFacts();

// True when the test server is there. Otherwise the calling test is skipped,
// or failed when CI=true: a CI run must never skip the MariaDB cases.
bool RequireMariaDb();

// Drops and creates database `name` on the test server; returns its
// ODBC attribute text "SERVER=…;PORT=…;DATABASE=name;". It is dropped again
// when the test program ends (DropAtExit).
QString CreateMariaDbDatabase(const QString& name);
void DropMariaDbDatabase(const QString& name);
// Database `name`, made on the test server by other means (a tool, a
// writer), is dropped when the test program ends, so no run leaves
// databases behind.
void DropAtExit(const QString& name);
// The same for a database that `drop` drops (another server's, say).
using TDatabaseDrop = void (*)(const QString& name);
void DropAtExit(const QString& name, TDatabaseDrop drop);

// Connection strings exactly as the program builds them for each kind.
QString MariaDbConnectionString(const QString& database);
QString JetConnectionString(const QString& sqliteFile);

// An empty SQLite file at `path`, replacing one there; its connection string.
QString NewSqliteFile(const QString& path);

// Where a database `name` of `kind` is: the file `name`.sqlite in `dir`, or
// database `name` on the test server.
QString Place(TBackendKind kind, const QString& name, const QTemporaryDir& dir);
// A fresh empty database of `kind` at `where` (as for ConnectionString),
// replacing one there: an empty file, or CreateMariaDbDatabase. Returns its
// connection string.
QString FreshDatabaseAt(TBackendKind kind, const QString& where);
// FreshDatabaseAt the Place of `name`.
QString FreshDatabase(TBackendKind kind, const QString& name, const QTemporaryDir& dir);
// FreshDatabase named `prefix`_<the running test function>, lower-cased, so
// that each test function has a database of its own.
QString FreshDatabaseOfTest(TBackendKind kind, const QString& prefix, const QTemporaryDir& dir);

// The connection string of a database of `kind` made by other means:
// `where` is the SQLite file's path, or the database's name on the server.
QString ConnectionString(TBackendKind kind, const QString& where);

// The bytes of a file; a text naming it when it cannot be read.
QByteArray FileBytes(const QString& path);

// What must stay as it was of a database (`where` as for ConnectionString):
// a SQLite file's bytes, or the Checksums of a database on the test server.
QByteArray Snapshot(TBackendKind kind, const QString& where);

// A screenshot file in the build folder, for a person to look at.
QString ScreenshotPath(const QString& name);

}  // namespace testdb

// Use at the top of a test function that needs MariaDB.
#define QUARNEL_REQUIRE_MARIADB()              \
    do {                                       \
        if (!testdb::RequireMariaDb()) return; \
    } while (0)
