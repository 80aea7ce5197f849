/*
 * Builds the same three tables in a SQLite file or a MariaDB database, filled by formula instead
 * of at random, so repeated runs and both databases get the same rows. PartsRow makes a parts row
 * from its number and the row count alone; the two fill functions differ in how they write it.
 * Units and client get the keys 1 to UnitRows and 1 to ClientRows, the ranges PartsRow draws its
 * links from. With no parts rows just the empty schema is made.
 */
#include "TBenchTable.h"

#include "TADOConnection.h"

#include <QStringList>
#include <sqlite3.h>
#include <stdexcept>

namespace bench {

namespace {

struct TPartsRow {
    qint64 Kod;
    QString Name;
    double Price;
    QString Created;
    int KodUnits;
    int KodClient;
    qint64 Root;
};

// For i = 41 of 200,000 rows: created 2020-06-14 17:41:00, price 10.25, kodunits 42, kodclient 288
// and root 124680. The day stays at or below 28, so it is valid in every month. i is 64 bits wide
// because i * 7919 passes the int range beyond some 271,000 rows.
TPartsRow PartsRow(qint64 i, int rows) {
    const int day = int(i % 1500);
    const QString created = QString("2020-%1-%2 %3:%4:00")
                                .arg(1 + day % 12, 2, 10, QChar('0'))
                                .arg(1 + day % 28, 2, 10, QChar('0'))
                                .arg(i % 24, 2, 10, QChar('0'))
                                .arg(i % 60, 2, 10, QChar('0'));
    return {i,
            "Деталь " + QString::number(i),
            double(i % 10000) * 0.25,
            created,
            int(1 + i % UnitRows),
            int(1 + (i * 7) % ClientRows),
            i % 20 == 0 ? 0 : (i * 7919) % rows + 1};
}

// AUTOINCREMENT never hands out a key at or below one used before, so the largest kod after such
// an insert is that of the new row.
const char* const SqliteSchema =
    "CREATE TABLE units (kod INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(50));"
    "CREATE TABLE client (kod INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(50));"
    "CREATE TABLE parts (kod INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(60), price DOUBLE,"
    " created DATETIME, kodunits INT, kodclient INT, root INT);";

const char* const MariaDbSchema[] = {
    "CREATE TABLE units (kod INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(50)) ENGINE=InnoDB",
    "CREATE TABLE client (kod INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(50)) ENGINE=InnoDB",
    "CREATE TABLE parts (kod INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(60), price DOUBLE,"
    " created DATETIME, kodunits INT, kodclient INT, root INT) ENGINE=InnoDB",
};

void Check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

void FillNames(sqlite3* db, const char* table, const char* prefix, int rows) {
    sqlite3_stmt* stmt = nullptr;
    Check(db, sqlite3_prepare_v2(db, QString("INSERT INTO %1 (kod, name) VALUES (?, ?)").arg(table).toUtf8(), -1, &stmt,
                                 nullptr));
    for (int i = 1; i <= rows; ++i) {
        const QByteArray name = (QString(prefix) + QString::number(i)).toUtf8();
        sqlite3_bind_int(stmt, 1, i);
        // SQLITE_TRANSIENT makes SQLite copy the text; name is gone after this turn of the loop
        // while the binding remains.
        sqlite3_bind_text(stmt, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        Check(db, sqlite3_step(stmt));
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}

}  // namespace

void MakeSqliteTables(const QString& path, int partsRows) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8(), &db) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    Check(db, sqlite3_exec(db, SqliteSchema, nullptr, nullptr, nullptr));
    if (partsRows > 0) {
        // One transaction for the whole fill; otherwise each insert would commit on its own, with
        // its own sync to disk.
        Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
        FillNames(db, "units", "шт ", UnitRows);
        FillNames(db, "client", "Клиент ", ClientRows);
        sqlite3_stmt* stmt = nullptr;
        // No column list, so the binds below must keep the schema's column order.
        Check(db, sqlite3_prepare_v2(db, "INSERT INTO parts VALUES (?, ?, ?, ?, ?, ?, ?)", -1, &stmt, nullptr));
        for (qint64 i = 1; i <= partsRows; ++i) {
            const TPartsRow row = PartsRow(i, partsRows);
            const QByteArray name = row.Name.toUtf8();
            const QByteArray created = row.Created.toUtf8();
            sqlite3_bind_int64(stmt, 1, row.Kod);
            sqlite3_bind_text(stmt, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(stmt, 3, row.Price);
            sqlite3_bind_text(stmt, 4, created.constData(), int(created.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(stmt, 5, row.KodUnits);
            sqlite3_bind_int(stmt, 6, row.KodClient);
            sqlite3_bind_int64(stmt, 7, row.Root);
            Check(db, sqlite3_step(stmt));
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    }
    sqlite3_close(db);
}

void MakeMariaDbTables(db::TADOConnection& connection, int partsRows) {
    for (const char* sql : MariaDbSchema) connection.Execute(sql);
    if (partsRows == 0) return;
    connection.BeginTrans();
    auto names = [&](const char* table, const char* prefix, int rows) {
        QStringList values;
        for (int i = 1; i <= rows; ++i) values.append(QString("(%1, '%2%1')").arg(i).arg(prefix));
        connection.Execute(QString("INSERT INTO %1 (kod, name) VALUES ").arg(table) + values.join(','));
    };
    names("units", "шт ", UnitRows);
    names("client", "Клиент ", ClientRows);
    // One insert carries up to 2,000 rows, which saves a round trip per row: 4,500 rows go as
    // 1-2000, 2001-4000 and 4001-4500.
    const int batch = 2000;
    for (int first = 1; first <= partsRows; first += batch) {
        QStringList values;
        for (qint64 i = first; i < first + batch && i <= partsRows; ++i) {
            const TPartsRow r = PartsRow(i, partsRows);
            // QString::arg writes a double with six significant digits by default, just enough for
            // the largest price, 2499.75. The generated names hold no quotes, so they need no
            // escaping.
            values.append(QString("(%1, '%2', %3, '%4', %5, %6, %7)")
                              .arg(r.Kod)
                              .arg(r.Name)
                              .arg(r.Price)
                              .arg(r.Created)
                              .arg(r.KodUnits)
                              .arg(r.KodClient)
                              .arg(r.Root));
        }
        connection.Execute("INSERT INTO parts VALUES " + values.join(','));
    }
    connection.CommitTrans();
}

}  // namespace bench
