#pragma once

#include <QString>

namespace db {
class TADOConnection;
}

// The benchmark's tables: units (100 rows) and client (1,000 rows), referred
// to by parts (any number of rows) through kodunits and kodclient, and parts'
// self-link root (to an earlier or a later row; 0 in every 20th row).
namespace bench {

constexpr int UnitRows = 100;
constexpr int ClientRows = 1000;

// A SQLite file with the three tables, filled through the sqlite3 API;
// partsRows 0 gives the empty tables alone.
void MakeSqliteTables(const QString& path, int partsRows);

// The same tables in a MariaDB database through the data layer.
void MakeMariaDbTables(db::TADOConnection& connection, int partsRows);

}  // namespace bench
