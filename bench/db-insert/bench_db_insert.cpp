// Appending rows through the data layer against sqlite3's own insert loop.
//
// Both sides start from the same values in the program's own form (QString,
// int, double, QDateTime), write them into fresh files of the same schema
// with SQLite's default settings, in one transaction, and are timed from
// BEGIN to COMMIT. Each side runs three times, alternating; the best run
// of each counts. The last line is the figure.
#include "TADOConnection.h"
#include "TADOQuery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Neither side supplies kod: SQLite numbers the rows itself, from 1 in a fresh file.
const char* kSchema =
    "create table t (kod INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(40), qty INT, price DECIMAL(10,2), "
    "made DATETIME, note TEXT)";

struct TRow {
    QString Name;
    int Qty;
    double Price;
    QDateTime Made;
    QString Note;
};

// The values depend on i alone, so each run writes the same rows. For i = 12345: qty 345, price
// 23.45, and made 456765 seconds after the start, 2023-01-06 14:52:45. The qint64 keeps i * 37
// from overflowing an int, which would happen past some 58 million rows.
std::vector<TRow> MakeRows(int count) {
    std::vector<TRow> rows;
    rows.reserve(size_t(count));
    const QDateTime start(QDate(2023, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < count; ++i)
        rows.push_back({QString::fromUtf8("Клиент %1").arg(i), i % 1000, (i % 10000) / 100.0,
                        start.addSecs(qint64(i) * 37), QString::fromUtf8("Замена дисплея, заказ %1").arg(i)});
    return rows;
}

// The three runs reuse the same two names, so the old file goes first; otherwise the create table
// would fail on a t that already exists.
QString FreshFile(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK ||
        sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot create %s: %s\n", qPrintable(path), sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_close(db);
    return path;
}

double Ours(const QString& path, const std::vector<TRow>& rows) {
    db::TADOConnection connection;
    connection.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";");
    connection.Open();
    // The query is opened on the still empty table, and the fields are looked up by name once,
    // before the timer starts. The loop then reuses these references, so they have to stay valid
    // through Append and Post.
    db::TADOQuery query(&connection);
    query.SetSQL("select * from t");
    query.Open();
    db::TField& name = query.FieldByName("name");
    db::TField& qty = query.FieldByName("qty");
    db::TField& price = query.FieldByName("price");
    db::TField& made = query.FieldByName("made");
    db::TField& note = query.FieldByName("note");
    QElapsedTimer timer;
    timer.start();
    connection.BeginTrans();
    for (const TRow& row : rows) {
        query.Append();
        name.SetValue(row.Name);
        qty.SetValue(row.Qty);
        price.SetValue(row.Price);
        made.SetValue(row.Made);
        note.SetValue(row.Note);
        query.Post();
    }
    connection.CommitTrans();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Takes the result of open, prepare, exec and step alike: the first three report success as
// SQLITE_OK, while a finished insert step reports SQLITE_DONE. Other codes end the program.
void Check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "reference: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

double Reference(const QString& path, const std::vector<TRow>& rows) {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a wrong path is an error here, not a new empty file.
    Check(db, sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr));
    sqlite3_stmt* insert = nullptr;
    Check(db, sqlite3_prepare_v2(db, "insert into t (name, qty, price, made, note) values (?, ?, ?, ?, ?)", -1, &insert,
                                 nullptr));
    QElapsedTimer timer;
    timer.start();
    Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
    for (const TRow& row : rows) {
        // The conversions to UTF-8 and to date text stay inside the timed loop, because the other
        // side also has to get from QString and QDateTime to what SQLite stores.
        const QByteArray name = row.Name.toUtf8();
        const QByteArray made = row.Made.toString("yyyy-MM-dd HH:mm:ss").toUtf8();
        const QByteArray note = row.Note.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the statement keeps no pointer into
        // arrays that die at the end of this pass.
        sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, row.Qty);
        sqlite3_bind_double(insert, 3, row.Price);
        sqlite3_bind_text(insert, 4, made.constData(), int(made.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, note.constData(), int(note.size()), SQLITE_TRANSIENT);
        Check(db, sqlite3_step(insert));
        // A stepped statement refuses new bindings until it is reset.
        sqlite3_reset(insert);
    }
    Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // The statement goes before the connection: sqlite3_close refuses to close while a prepared
    // statement is left.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return seconds;
}

// Both files must hold the same rows, or the figure means nothing.
QByteArray Digest(const QString& path) {
    // Sums the table up in one row and joins its columns with "|". Two rows from MakeRows, as the
    // reference writes them, give 2, 16 characters of names, qty 1, price 0.01, the latest date
    // 2023-01-01 08:00:37 and the smallest note. A NULL column adds just its "|".
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select count(*), sum(length(name)), sum(qty), sum(price), max(made), min(note) from t", -1,
                       &stmt, nullptr);
    QByteArray digest;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            digest += QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))) + "|";
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return digest;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::vector<TRow> rows = MakeRows(count);
    QTemporaryDir dir;
    // Larger than any real run, so the first run replaces both.
    double ours = 1e9, reference = 1e9;
    for (int run = 1; run <= 3; ++run) {
        const QString oursPath = FreshFile(dir, "ours.sqlite");
        const QString referencePath = FreshFile(dir, "reference.sqlite");
        const double o = Ours(oursPath, rows);
        const double r = Reference(referencePath, rows);
        // The digests are taken after both timings, so reading the files back costs neither side
        // anything.
        if (Digest(oursPath) != Digest(referencePath)) {
            std::fprintf(stderr, "the two files differ: %s / %s\n", Digest(oursPath).constData(),
                         Digest(referencePath).constData());
            return 1;
        }
        std::printf("run %d: %d rows, ours %.3f s, reference %.3f s\n", run, count, o, r);
        ours = std::min(ours, o);
        reference = std::min(reference, r);
    }
    // The two best times may come from different runs: ours 0.50, 0.40, 0.45 against 0.20, 0.22,
    // 0.25 gives 0.40 / 0.20 = 2.00.
    std::printf("ratio=%.2f ours=%.3f reference=%.3f\n", ours / reference, ours, reference);
    return 0;
}
