#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QtTest>

// The two kinds of database the tests run against: a SQLite file through
// the Jet connection string, and the test MariaDB server through the ODBC one.
//
// A data-driven test over the kind:
//   1. its _data() adds the column (AddKindColumn, or AddKindRows when the
//      kind is its only column) and one row per kind (KindRow);
//   2. the test itself starts with QUARNEL_FETCH_KIND(), which fetches `kind`
//      and skips the MariaDB rows when the server is not there (fails them
//      under CI).
namespace testdb {

enum class TBackendKind { Sqlite, MariaDb };

const QList<TBackendKind>& BackendKinds();

// "sqlite" or "mariadb": the start of each row's name, and vostrel-db's --kind.
QString KindName(TBackendKind kind);

void AddKindColumn();
void AddKindRows();
// A row named "<kind>" or "<kind>/<detail>", the kind already in its first column.
QTestData& KindRow(TBackendKind kind, const QString& detail = QString());

// True when a database of this kind can be had; see RequireMariaDb.
bool RequireKind(TBackendKind kind);

// The auto-increment key column as this kind declares it.
QString AutoKey(TBackendKind kind, const QString& column = "kod");

}  // namespace testdb

Q_DECLARE_METATYPE(testdb::TBackendKind)

#define QUARNEL_FETCH_KIND()            \
    QFETCH(testdb::TBackendKind, kind); \
    if (!testdb::RequireKind(kind)) return
