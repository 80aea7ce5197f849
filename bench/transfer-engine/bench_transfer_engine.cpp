// The copy engine on one generated table with two links and a self-link,
// beside its statement floor (the same statements in plain libsqlite3 or the
// MariaDB client library, into a destination that must equal ours) and the
// databases' own bulk copy of the same table, measured in the same run: the
// sqlite3 shell's ATTACH + INSERT … SELECT, and mysqldump piped into mysql.
// The engine runs as the transfer window runs it: on a worker thread, in one
// destination transaction, its texts built there and posted to the window's
// thread, handed over and waited for at the window's rate (TRunHandOver), the
// window's thread processing events meanwhile.
#include "BenchSupport.h"
#include "TBenchTable.h"
#include "TMariaDbFloor.h"
#include "TPostedEvents.h"
#include "TRunHandOver.h"
#include "TSqliteFloor.h"
#include "TStatusBar.h"
#include "TTableExport.h"
#include "TTransferTexts.h"
#include "TWorkerThread.h"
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

int CountParts(db::TADOConnection& connection) {
    db::TADOQuery query(&connection);
    query.SetSQL("select count(*) from parts");
    query.Open();
    return query.Fields(0).AsInteger();
}

// Copies units and client (not timed), then parts (timed, with the commit),
// on a worker thread while this one, the window's, takes the texts.
TCopy CopyWithEngine(db::TADOConnection& source, db::TADOConnection& dest, TStatusText& status) {
    TWorkerThread worker;
    TStringList log;
    TStringList errors;
    TPostedLines postedLog(log, worker);
    TPostedLines postedErrors(errors, worker);
    TPostedStatus postedStatus(status, worker);
    TTransferTexts texts(&postedLog, &postedErrors, &postedStatus);
    // What the window does when the run waits for it, but for its error count's caption.
    TRunHandOver handOver(worker, [] { QCoreApplication::processEvents(); });
    TTransferObservers observers;
    observers.Add(texts);
    observers.Add(handOver);

    TdxMemData keyMap;
    TTableExport engine(&keyMap);
    engine.ClearBeforeCopy = true;
    engine.Observer = &observers;
    engine.LetEventsThrough = [&handOver] { handOver.LetThrough(); };
    engine.SetSourceConnection(&source);
    engine.SetDestConnection(&dest);
    engine.ShowMessage = [](const QString& text) { throw std::runtime_error(text.toStdString()); };

    TCopy copy;
    worker.Run([&] {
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
        copy.Seconds = double(timer.nsecsElapsed()) / 1e9;
    });
    copy.Rows = CountParts(dest);
    copy.ErrorLines = int(errors.Lines().size());
    return copy;
}

const QStringList BenchTables = {"units", "client", "parts"};

// The floor of the same copy: units and client not timed, then parts and the commit.
double CopyWithFloor(bench::TStatementFloor& floor) {
    floor.BeginTrans();
    floor.Run({"units"});
    floor.Run({"client"});
    QElapsedTimer timer;
    timer.start();
    floor.Run({"parts", {{"kodunits", "units"}, {"kodclient", "client"}}, {"root"}});
    floor.CommitTrans();
    return double(timer.nsecsElapsed()) / 1e9;
}

struct TSqliteRun {
    TCopy Ours;
    double Bulk = 0;
    double Floor = 0;
};

// Best of `repeats` runs of each copy, every run into fresh destination files.
TSqliteRun SqliteRun(const QTemporaryDir& folder, int rows, TStatusText& status, int repeats) {
    const QString tag = QString::number(rows);
    const QString src = folder.filePath("src" + tag + ".db");
    const QString dst = folder.filePath("dst" + tag + ".db");
    const QString ref = folder.filePath("ref" + tag + ".db");
    const QString floor = folder.filePath("floor" + tag + ".db");
    if (!QFileInfo::exists(src)) bench::MakeSqliteTables(src, rows);

    TSqliteRun best;
    for (int i = 0; i < repeats; ++i) {
        for (const QString& file : {dst, ref, floor}) {
            QFile::remove(file);
            bench::MakeSqliteTables(file, 0);
        }
        db::TADOConnection source, dest;
        Connect(source, testdb::JetConnectionString(src));
        Connect(dest, testdb::JetConnectionString(dst));
        const TCopy ours = CopyWithEngine(source, dest, status);
        const double bulk = RunTimed("sqlite3", {ref},
                                     ("ATTACH '" + src +
                                      "' AS src;\nBEGIN;\nINSERT INTO main.parts SELECT * FROM "
                                      "src.parts;\nCOMMIT;\n")
                                         .toUtf8());
        db::TADOConnection check;
        Connect(check, testdb::JetConnectionString(ref));
        if (CountParts(check) != rows) throw std::runtime_error("the sqlite3 shell did not copy every row");
        double floorSeconds = 0;
        {
            bench::TSqliteFloor statements(src, floor);
            floorSeconds = CopyWithFloor(statements);
        }
        db::TADOConnection floorCheck;
        Connect(floorCheck, testdb::JetConnectionString(floor));
        bench::RequireSameTables(dest, floorCheck, BenchTables);
        if (i == 0 || ours.Seconds < best.Ours.Seconds) best.Ours = ours;
        if (i == 0 || bulk < best.Bulk) best.Bulk = bulk;
        if (i == 0 || floorSeconds < best.Floor) best.Floor = floorSeconds;
    }
    return best;
}

struct TMariaDbRun {
    TCopy Ours;
    double DumpRestore = 0;
    double Floor = 0;
};

TMariaDbRun MariaDbRun(int rows, TStatusText& status) {
    const QString tag = QString::number(rows);
    const QString src = "bench_engine_src" + tag, dst = "bench_engine_dst" + tag, ref = "bench_engine_ref" + tag,
                  floor = "bench_engine_floor" + tag;
    for (const QString& name : {src, dst, ref, floor}) testdb::CreateMariaDbDatabase(name);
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
    run.DumpRestore = RunTimed("bash",
                               {"-c", QString("set -o pipefail; mysqldump --no-defaults %1 %2 parts | "
                                              "mysql --no-defaults %1 %3")
                                          .arg(server, src, ref)},
                               {}, environment);
    db::TADOConnection check;
    Connect(check, testdb::MariaDbConnectionString(ref));
    if (CountParts(check) != rows) throw std::runtime_error("mysqldump | mysql did not copy every row");
    {
        db::TADOConnection floorCheck;
        Connect(floorCheck, testdb::MariaDbConnectionString(floor));
        bench::MakeMariaDbTables(floorCheck, 0);
        {
            bench::TMariaDbFloor statements({facts.Host, facts.Port, facts.User, facts.Password}, src, floor);
            run.Floor = CopyWithFloor(statements);
        }
        bench::RequireSameTables(dest, floorCheck, BenchTables);
    }
    source.Close();
    dest.Close();
    check.Close();
    for (const QString& name : {src, dst, ref, floor}) testdb::DropMariaDbDatabase(name);
    return run;
}

void PrintCopy(const char* what, int rows, const TCopy& copy, double floor, double reference,
               const char* referenceName) {
    std::printf("%s %d rows: engine %.3f s (%.1f us/row, %d rows, %d error lines), statement floor %.3f s "
                "(%.1f us/row, same destination), %s %.3f s; floor ratio %.2f, bulk ratio %.2f\n",
                what, rows, copy.Seconds, 1e6 * copy.Seconds / rows, copy.Rows, copy.ErrorLines, floor,
                1e6 * floor / rows, referenceName, reference, copy.Seconds / floor, copy.Seconds / reference);
    if (copy.Rows != rows) throw std::runtime_error("the engine did not copy every row");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    // --quick: one round of the SQLite copy, without the status bar on screen
    // and without MariaDB, for rounds under callgrind while tuning.
    const bool quick = arguments.removeAll("--quick") > 0;
    const int rows = arguments.size() > 0 ? arguments[0].toInt() : 200000;
    const int smallRows = rows / 10;
    if (qEnvironmentVariableIsEmpty("QUARNEL_TEST_DB_FACTS"))
        qputenv("QUARNEL_TEST_DB_FACTS", (QCoreApplication::applicationDirPath() + "/../test-db/facts.env").toUtf8());

    try {
        QTemporaryDir folder;
        TStatusTextHolder holder;

        const int repeats = quick ? 1 : 5;
        if (quick) {
            const TSqliteRun run = SqliteRun(folder, rows, holder, repeats);
            PrintCopy("SQLite", rows, run.Ours, run.Floor, run.Bulk, "sqlite3 shell");
            std::printf("floor_ratio=%.2f\n", run.Ours.Seconds / run.Floor);
            return 0;
        }
        const TSqliteRun small = SqliteRun(folder, smallRows, holder, repeats);
        const TSqliteRun large = SqliteRun(folder, rows, holder, repeats);
        PrintCopy("SQLite", smallRows, small.Ours, small.Floor, small.Bulk, "sqlite3 shell");
        PrintCopy("SQLite", rows, large.Ours, large.Floor, large.Bulk, "sqlite3 shell");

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

        QString mariaRatio = "n/a", mariaFloorRatio = "n/a";
        if (testdb::MariaDbFacts().Available) {
            const TMariaDbRun mariaSmall = MariaDbRun(smallRows, holder);
            const TMariaDbRun mariaLarge = MariaDbRun(rows, holder);
            PrintCopy("MariaDB", smallRows, mariaSmall.Ours, mariaSmall.Floor, mariaSmall.DumpRestore,
                      "mysqldump | mysql");
            PrintCopy("MariaDB", rows, mariaLarge.Ours, mariaLarge.Floor, mariaLarge.DumpRestore, "mysqldump | mysql");
            std::printf("MariaDB scaling %.2f\n", mariaLarge.Ours.Seconds / mariaSmall.Ours.Seconds);
            mariaRatio = QString::number(mariaLarge.Ours.Seconds / mariaLarge.DumpRestore, 'f', 2);
            mariaFloorRatio = QString::number(mariaLarge.Ours.Seconds / mariaLarge.Floor, 'f', 2);
        } else {
            std::printf("MariaDB: the test server is not running (scripts/test-db start)\n");
        }

        std::
            printf("ratio=%.2f mariadb_ratio=%s floor_ratio=%.2f mariadb_floor_ratio=%s scaling=%.2f rows_per_s=%.0f\n",
                   large.Ours.Seconds / large.Bulk, qPrintable(mariaRatio), large.Ours.Seconds / large.Floor,
                   qPrintable(mariaFloorRatio), large.Ours.Seconds / small.Ours.Seconds, rows / large.Ours.Seconds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_transfer_engine: %s\n", error.what());
        return 1;
    }
    return 0;
}
