// The copy engine on one generated table with two links and a self-link,
// beside the databases' own bulk copy of the same table, measured in the same
// run: the sqlite3 shell's ATTACH + INSERT … SELECT, and mysqldump piped into
// mysql. The engine runs as the transfer window runs it: one destination
// transaction, the status text set and pending events processed every row.
#include "BenchSupport.h"
#include "TBenchTable.h"
#include "TStatusBar.h"
#include "TTableExport.h"
#include "TestDatabases.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <stdexcept>

namespace {

using bench::Connect;
using bench::RunTimed;

struct TCopy {
    double Seconds = 0;
    int Rows = 0;
    int ErrorLines = 0;
};

int CountParts(db::TADOConnection& connection)
{
    db::TADOQuery query(&connection);
    query.SetSQL("select count(*) from parts");
    query.Open();
    return query.Fields(0).AsInteger();
}

// Copies units and client (not timed), then parts (timed, with the commit).
TCopy CopyWithEngine(db::TADOConnection& source, db::TADOConnection& dest, TStatusText& status)
{
    TdxMemData keyMap;
    TStringList log;
    TStringList errors;
    TTableExport engine(&keyMap);
    engine.ClearBeforeCopy = true;
    engine.ErrorMemo = &errors;
    engine.SetSourceConnection(&source);
    engine.SetDestConnection(&dest);
    engine.StatusBar = &status;
    engine.LogMemo = &log;
    engine.ShowMessage = [](const QString& text) { throw std::runtime_error(text.toStdString()); };

    dest.BeginTrans();
    for (const char* table : {"Units", "Client"}) {
        engine.ClearLinks();
        engine.SetTableName(table);
        engine.CopyTable();
    }
    QElapsedTimer timer;
    timer.start();
    engine.ClearLinks();
    engine.SetTableName("Parts");
    engine.AddLink("KodUnits", "Units");
    engine.AddLink("KodClient", "Client");
    engine.AddSelfLink("Root");
    engine.CopyTable();
    dest.CommitTrans();
    TCopy copy;
    copy.Seconds = double(timer.nsecsElapsed()) / 1e9;
    copy.Rows = CountParts(dest);
    copy.ErrorLines = int(errors.Lines().size());
    return copy;
}

struct TSqliteRun {
    TCopy Ours;
    double Bulk = 0;
};

// Best of `repeats` runs of each copy, every run into fresh destination files.
TSqliteRun SqliteRun(const QTemporaryDir& folder, int rows, TStatusText& status, int repeats)
{
    const QString tag = QString::number(rows);
    const QString src = folder.filePath("src" + tag + ".db");
    const QString dst = folder.filePath("dst" + tag + ".db");
    const QString ref = folder.filePath("ref" + tag + ".db");
    if (!QFileInfo::exists(src)) bench::MakeSqliteTables(src, rows);

    TSqliteRun best;
    for (int i = 0; i < repeats; ++i) {
        QFile::remove(dst);
        QFile::remove(ref);
        bench::MakeSqliteTables(dst, 0);
        bench::MakeSqliteTables(ref, 0);
        db::TADOConnection source, dest;
        Connect(source, testdb::JetConnectionString(src));
        Connect(dest, testdb::JetConnectionString(dst));
        const TCopy ours = CopyWithEngine(source, dest, status);
        const double bulk = RunTimed("sqlite3", {ref},
                                     ("ATTACH '" + src + "' AS src;\nBEGIN;\nINSERT INTO main.parts SELECT * FROM "
                                      "src.parts;\nCOMMIT;\n").toUtf8());
        db::TADOConnection check;
        Connect(check, testdb::JetConnectionString(ref));
        if (CountParts(check) != rows)
            throw std::runtime_error("the sqlite3 shell did not copy every row");
        if (i == 0 || ours.Seconds < best.Ours.Seconds) best.Ours = ours;
        if (i == 0 || bulk < best.Bulk) best.Bulk = bulk;
    }
    return best;
}

struct TMariaDbRun {
    TCopy Ours;
    double DumpRestore = 0;
};

TMariaDbRun MariaDbRun(int rows, TStatusText& status)
{
    const QString tag = QString::number(rows);
    const QString src = "bench_engine_src" + tag, dst = "bench_engine_dst" + tag, ref = "bench_engine_ref" + tag;
    for (const QString& name : {src, dst, ref}) testdb::CreateMariaDbDatabase(name);
    db::TADOConnection source, dest;
    Connect(source, testdb::MariaDbConnectionString(src));
    Connect(dest, testdb::MariaDbConnectionString(dst));
    bench::MakeMariaDbTables(source, rows);
    bench::MakeMariaDbTables(dest, 0);

    TMariaDbRun run;
    run.Ours = CopyWithEngine(source, dest, status);

    const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MYSQL_PWD", facts.Password);
    const QString server = QString("-h%1 -P%2 -u%3").arg(facts.Host).arg(facts.Port).arg(facts.User);
    run.DumpRestore = RunTimed("bash", {"-c", QString("set -o pipefail; mysqldump --no-defaults %1 %2 parts | "
                                                      "mysql --no-defaults %1 %3").arg(server, src, ref)},
                               {}, environment);
    db::TADOConnection check;
    Connect(check, testdb::MariaDbConnectionString(ref));
    if (CountParts(check) != rows)
        throw std::runtime_error("mysqldump | mysql did not copy every row");
    for (const QString& name : {src, dst, ref}) testdb::DropMariaDbDatabase(name);
    return run;
}

void PrintCopy(const char* what, int rows, const TCopy& copy, double reference, const char* referenceName)
{
    std::printf("%s %d rows: engine %.3f s (%.0f rows/s, %d rows, %d error lines), %s %.3f s, ratio %.2f\n", what,
                rows, copy.Seconds, rows / copy.Seconds, copy.Rows, copy.ErrorLines, referenceName, reference,
                copy.Seconds / reference);
    if (copy.Rows != rows) throw std::runtime_error("the engine did not copy every row");
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString(argv[1]).toInt() : 200000;
    const int smallRows = rows / 10;
    if (qEnvironmentVariableIsEmpty("QUARNEL_TEST_DB_FACTS"))
        qputenv("QUARNEL_TEST_DB_FACTS",
                (QCoreApplication::applicationDirPath() + "/../test-db/facts.env").toUtf8());

    try {
        QTemporaryDir folder;
        TStatusTextHolder holder;

        const int repeats = 3;
        const TSqliteRun small = SqliteRun(folder, smallRows, holder, repeats);
        const TSqliteRun large = SqliteRun(folder, rows, holder, repeats);
        PrintCopy("SQLite", smallRows, small.Ours, small.Bulk, "sqlite3 shell");
        PrintCopy("SQLite", rows, large.Ours, large.Bulk, "sqlite3 shell");

        // The same copy with a real status bar on a shown window: what the
        // repaints between rows cost.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* bar = new TStatusBar(&window);
        layout->addStretch();
        layout->addWidget(bar);
        window.resize(640, 120);
        window.show();
        QCoreApplication::processEvents();
        const TSqliteRun painted = SqliteRun(folder, rows, *bar, repeats);
        std::printf("SQLite %d rows with a status bar on screen: %.3f s, repaint overhead %.1f%%\n", rows,
                    painted.Ours.Seconds, 100.0 * (painted.Ours.Seconds - large.Ours.Seconds) / large.Ours.Seconds);

        QString mariaRatio = "n/a";
        if (testdb::MariaDbFacts().Available) {
            const TMariaDbRun mariaSmall = MariaDbRun(smallRows, holder);
            const TMariaDbRun mariaLarge = MariaDbRun(rows, holder);
            PrintCopy("MariaDB", smallRows, mariaSmall.Ours, mariaSmall.DumpRestore, "mysqldump | mysql");
            PrintCopy("MariaDB", rows, mariaLarge.Ours, mariaLarge.DumpRestore, "mysqldump | mysql");
            std::printf("MariaDB scaling %.2f\n", mariaLarge.Ours.Seconds / mariaSmall.Ours.Seconds);
            mariaRatio = QString::number(mariaLarge.Ours.Seconds / mariaLarge.DumpRestore, 'f', 2);
        } else {
            std::printf("MariaDB: the test server is not running (scripts/test-db start)\n");
        }

        std::printf("ratio=%.2f mariadb_ratio=%s scaling=%.2f rows_per_s=%.0f\n", large.Ours.Seconds / large.Bulk,
                    qPrintable(mariaRatio), large.Ours.Seconds / small.Ours.Seconds, rows / large.Ours.Seconds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_transfer_engine: %s\n", error.what());
        return 1;
    }
    return 0;
}
