// The transfer plan run as the headless command runs it (its transfer
// session: one engine, one destination transaction), on databases that vostrel-db
// generates, beside its statement floor (the same statements in plain C:
// libsqlite3, the MariaDB client library) and the databases' own bulk copies
// of all their tables, all in the same run: the sqlite3 shell's ATTACH +
// INSERT … SELECT, and mysqldump piped into mysql. The floor's destination
// must hold exactly what ours holds. SQLite: best of five runs of each side;
// MariaDB: best of two. Then the per-row commit mode on SQLite
// beside the same loop of single-row commits in plain libsqlite3 on the same
// folder (and, for scale, the folder's fsync rate). Then a shop server over a
// network: on a smaller MariaDB source, ours row by row (once), ours in
// batches and mariadb-dump | mariadb (best of two), each on loopback and
// through a delaying proxy of our own (0.3 ms round trip unless --rtt=MS says
// otherwise); both of ours must leave the same destination.
#include "BenchSupport.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TDelayProxy.h"
#include "THeadlessTransfer.h"
#include "TMariaDbFloor.h"
#include "TSqliteFloor.h"
#include "TestDatabases.h"
#include "TransferPlan.h"
#include "procAdmin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using bench::Connect;
using bench::Fail;
using bench::PeakMegabytes;
using bench::RunTimed;
using bench::RunVostrelDb;
using bench::Seconds;

// The plan's tables that the database has, lower-cased.
QStringList PlanTables(db::TADOConnection& connection) {
    QStringList tables;
    db::TADOQuery query(&connection);
    for (const TPlanStep& step : TransferPlan()) {
        query.SetSQL(QString("select count(*) from ") + QString(step.Table).toLower() + " where 1 = 0");
        try {
            query.Open();
            tables << QString(step.Table).toLower();
        } catch (const std::exception&) {
            continue;  // an optional table the database does not have
        }
    }
    return tables;
}

qint64 TotalRows(db::TADOConnection& connection, const QStringList& tables) {
    qint64 total = 0;
    db::TADOQuery query(&connection);
    for (const QString& table : tables) {
        query.SetSQL("select count(*) from " + table);
        query.Open();
        total += query.Fields(0).AsLargeInt();
    }
    return total;
}

struct TOurRun {
    double Seconds = 0;
    qint64 Rows = 0;
    int ErrorLines = 0;
};

// One headless run of the whole plan through the session the window and
// quarnel-transfer run on, timed from the first statement to the commit.
TOurRun RunPlan(db::TADOConnection& source, db::TADOConnection& dest, bool commitEachRow, bool rowByRow = false) {
    THeadlessTransfer run(source, dest);
    run.Session.ShowMessage = [](const QString& text) { Fail("a row failed to save: " + text); };
    TTransferSettings settings;
    settings.SourceVersion = VersionToNumber(ReadDatabaseVersion(&source));
    settings.CopyWorkJournal = true;
    settings.CommitEachRow = commitEachRow;
    settings.RowByRow = rowByRow;

    QElapsedTimer timer;
    timer.start();
    if (run.Session.Run(settings) != TTransferOutcome::Completed) Fail("the plan did not complete");
    TOurRun ours;
    ours.Seconds = Seconds(timer);
    ours.Rows = TotalRows(dest, PlanTables(dest));
    ours.ErrorLines = int(run.Errors.Lines().size());
    return ours;
}

void RequireAllRows(const char* what, qint64 copied, qint64 expected) {
    if (copied != expected) Fail(QString("%1 copied %2 of %3 rows").arg(what).arg(copied).arg(expected));
}

struct TComparison {
    TOurRun Ours;
    double Reference = 0;
    double Floor = 0;
    qint32 SourceVersion = 0;
    QStringList Tables;
    qint64 SourceRows = 0;
};

// The floor's statements for the whole plan, timed from the first to the commit.
double RunFloor(bench::TStatementFloor& floor, qint32 sourceVersion, bool commitEachRow) {
    const std::vector<bench::TFloorStep> steps = bench::PlanFloorSteps(sourceVersion);
    QElapsedTimer timer;
    timer.start();
    if (!commitEachRow) floor.BeginTrans();
    for (const bench::TFloorStep& step : steps) floor.Run(step);
    if (!commitEachRow) floor.CommitTrans();
    return Seconds(timer);
}

// One round of ours and the floor, each into a fresh destination; the best
// of the rounds so far is kept. The floor streams its rows, so the peak
// memory stays ours.
void SqliteRound(const QTemporaryDir& folder, TComparison& comparison, bool first) {
    const QString src = folder.filePath("src.db"), dst = folder.filePath("dst.db"), floor = folder.filePath("floor.db");
    RunVostrelDb({"create", "--kind", "sqlite", "--target", dst, "--force"});
    RunVostrelDb({"create", "--kind", "sqlite", "--target", floor, "--force"});
    db::TADOConnection source, dest;
    Connect(source, testdb::JetConnectionString(src));
    Connect(dest, testdb::JetConnectionString(dst));
    const TOurRun ours = RunPlan(source, dest, false);
    RequireAllRows("the plan", ours.Rows, comparison.SourceRows);
    double seconds = 0;
    {
        bench::TSqliteFloor statements(src, floor);
        seconds = RunFloor(statements, comparison.SourceVersion, false);
    }
    if (first || ours.Seconds < comparison.Ours.Seconds) comparison.Ours = ours;
    if (first || seconds < comparison.Floor) comparison.Floor = seconds;
}

// The first round and the bulk copy; the later rounds come after all of
// ours has run once, so that the peak memory is that of one run.
TComparison SqliteComparison(const QTemporaryDir& folder, int rows) {
    const QString src = folder.filePath("src.db"), ref = folder.filePath("ref.db");
    RunVostrelDb(
        {"generate", "--kind", "sqlite", "--target", src, "--rows", QString::number(rows), "--seed", "1", "--force"});
    RunVostrelDb({"create", "--kind", "sqlite", "--target", ref, "--force"});

    TComparison comparison;
    {
        db::TADOConnection source;
        Connect(source, testdb::JetConnectionString(src));
        comparison.Tables = PlanTables(source);
        comparison.SourceVersion = VersionToNumber(ReadDatabaseVersion(&source));
        comparison.SourceRows = TotalRows(source, comparison.Tables);
    }
    SqliteRound(folder, comparison, true);

    QByteArray script = "ATTACH '" + src.toUtf8() + "' AS src;\nBEGIN;\n";
    for (const QString& table : comparison.Tables) {
        script += "DELETE FROM main." + table.toUtf8() + ";\nINSERT INTO main." + table.toUtf8() +
                  " SELECT * FROM src." + table.toUtf8() + ";\n";
    }
    script += "COMMIT;\n";
    comparison.Reference = RunTimed("sqlite3", {"-bail", ref}, script);
    db::TADOConnection check;
    Connect(check, testdb::JetConnectionString(ref));
    RequireAllRows("the sqlite3 shell", TotalRows(check, comparison.Tables), comparison.SourceRows);
    return comparison;
}

// The databases of the MariaDB comparison on the test server.
const QString MariaDbSource = "bench_transfer_src", MariaDbDest = "bench_transfer_dst",
              MariaDbReference = "bench_transfer_ref", MariaDbFloorDest = "bench_transfer_floor";

// Ours from the source into a fresh destination database.
TOurRun MariaDbOurs() {
    testdb::CreateMariaDbDatabase(MariaDbDest);
    RunVostrelDb({"create", "--kind", "mariadb", "--target", MariaDbDest, "--force"});
    db::TADOConnection source, dest;
    Connect(source, testdb::MariaDbConnectionString(MariaDbSource));
    Connect(dest, testdb::MariaDbConnectionString(MariaDbDest));
    return RunPlan(source, dest, false);
}

TComparison MariaDbComparison(const QTemporaryDir& folder, int rows) {
    const QString& src = MariaDbSource;
    const QString& ref = MariaDbReference;
    for (const QString& name : {src, ref}) testdb::CreateMariaDbDatabase(name);
    // The administrator's new password stays in the work folder, not in the current one.
    RunVostrelDb({"generate", "--kind", "mariadb", "--target", src, "--rows", QString::number(rows), "--seed", "1",
                  "--admin-password-file", folder.filePath("mariadb-src.admin-password"), "--force"});

    db::TADOConnection source;
    Connect(source, testdb::MariaDbConnectionString(src));
    const QStringList tables = PlanTables(source);
    const qint64 sourceRows = TotalRows(source, tables);

    TComparison comparison;
    comparison.Ours = MariaDbOurs();
    RequireAllRows("the plan", comparison.Ours.Rows, sourceRows);
    comparison.SourceVersion = VersionToNumber(ReadDatabaseVersion(&source));
    comparison.Tables = tables;

    const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MYSQL_PWD", facts.Password);
    const QString server = QString("-h%1 -P%2 -u%3").arg(facts.Host).arg(facts.Port).arg(facts.User);
    comparison.Reference = RunTimed("bash",
                                    {"-c", QString("set -o pipefail; mysqldump --no-defaults --single-transaction "
                                                   "%1 %2 | mysql --no-defaults %1 %3")
                                               .arg(server, src, ref)},
                                    {}, environment);
    db::TADOConnection check;
    Connect(check, testdb::MariaDbConnectionString(ref));
    RequireAllRows("mysqldump | mysql", TotalRows(check, tables), sourceRows);
    return comparison;
}

void CheckSqliteFloor(const QTemporaryDir& folder, const TComparison& comparison) {
    const QString floor = folder.filePath("floor.db");
    {
        db::TADOConnection ours, theirs;
        Connect(ours, testdb::JetConnectionString(folder.filePath("dst.db")));
        Connect(theirs, testdb::JetConnectionString(floor));
        bench::RequireSameTables(ours, theirs, comparison.Tables);
    }
    RunVostrelDb({"compare", "sqlite:" + folder.filePath("src.db"), "sqlite:" + floor, "--table-log"});
}

bench::TMariaDbLogin Login() {
    const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
    return {facts.Host, facts.Port, facts.User, facts.Password};
}

// One run of the MariaDB floor into a fresh database; the faster run is kept.
void MariaDbFloorRound(TComparison& comparison, bool first) {
    testdb::CreateMariaDbDatabase(MariaDbFloorDest);
    RunVostrelDb({"create", "--kind", "mariadb", "--target", MariaDbFloorDest, "--force"});
    bench::TMariaDbFloor statements(Login(), MariaDbSource, MariaDbFloorDest);
    const double seconds = RunFloor(statements, comparison.SourceVersion, false);
    if (first || seconds < comparison.Floor) comparison.Floor = seconds;
}

// Ours once more into a fresh destination; the faster run is kept.
void MariaDbOursAgain(TComparison& comparison) {
    const TOurRun ours = MariaDbOurs();
    RequireAllRows("the plan", ours.Rows, comparison.Ours.Rows);
    if (ours.Seconds < comparison.Ours.Seconds) comparison.Ours = ours;
}

// The floor and ours take turns after ours has run once, best of two each:
// the first run of ours comes just after the source was written, while the
// server may still be flushing it. All of it runs after ours has run once,
// so that the peak memory is ours alone.
void MariaDbFloor(TComparison& comparison) {
    MariaDbFloorRound(comparison, true);
    MariaDbOursAgain(comparison);
    MariaDbFloorRound(comparison, false);
    {
        db::TADOConnection ours, theirs;
        Connect(ours, testdb::MariaDbConnectionString(MariaDbDest));
        Connect(theirs, testdb::MariaDbConnectionString(MariaDbFloorDest));
        bench::RequireSameTables(ours, theirs, comparison.Tables);
    }
    RunVostrelDb({"compare", "mariadb:" + MariaDbSource, "mariadb:" + MariaDbFloorDest, "--table-log"});
    for (const QString& name : {MariaDbSource, MariaDbDest, MariaDbReference, MariaDbFloorDest})
        testdb::DropMariaDbDatabase(name);
}

// Durable writes per second: 512 bytes then fsync, for about two seconds.
double FsyncRate(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) Fail("cannot open " + file);
    const QByteArray block(512, 'x');
    QElapsedTimer timer;
    timer.start();
    int count = 0;
    while (timer.elapsed() < 2000) {
        if (::write(fd, block.constData(), block.size()) != block.size() || ::fsync(fd) != 0) {
            ::close(fd);
            Fail("cannot write " + file);
        }
        ++count;
    }
    const double rate = count / Seconds(timer);
    ::close(fd);
    return rate;
}

struct TPerRow {
    TOurRun Ours;
    double Floor = 0;
};

// The per-row commit mode and the same single-row commits in plain
// libsqlite3, each into a fresh destination that must equal the other, taken
// in turn three times, best of each: the folder's disk is shared, and its
// speed drifts over seconds.
TPerRow PerRowComparison(const QTemporaryDir& folder, int rows) {
    const QString src = folder.filePath("row-src.db"), dst = folder.filePath("row-dst.db"),
                  floor = folder.filePath("row-floor.db");
    RunVostrelDb(
        {"generate", "--kind", "sqlite", "--target", src, "--rows", QString::number(rows), "--seed", "2", "--force"});
    db::TADOConnection source;
    Connect(source, testdb::JetConnectionString(src));
    const QStringList tables = PlanTables(source);
    const qint64 sourceRows = TotalRows(source, tables);
    const qint32 version = VersionToNumber(ReadDatabaseVersion(&source));
    TPerRow best;
    for (int attempt = 0; attempt < 3; ++attempt) {
        RunVostrelDb({"create", "--kind", "sqlite", "--target", dst, "--force"});
        RunVostrelDb({"create", "--kind", "sqlite", "--target", floor, "--force"});
        db::TADOConnection ours;
        Connect(ours, testdb::JetConnectionString(dst));
        const TOurRun run = RunPlan(source, ours, true);
        RequireAllRows("the per-row plan", run.Rows, sourceRows);
        double seconds = 0;
        {
            bench::TSqliteFloor statements(src, floor, true);
            seconds = RunFloor(statements, version, true);
        }
        db::TADOConnection theirs;
        Connect(theirs, testdb::JetConnectionString(floor));
        bench::RequireSameTables(ours, theirs, tables);
        if (attempt == 0 || run.Seconds < best.Ours.Seconds) best.Ours = run;
        if (attempt == 0 || seconds < best.Floor) best.Floor = seconds;
    }
    return best;
}

// The databases of the network comparison.
const QString NetSource = "bench_transfer_net_src", NetRows = "bench_transfer_net_rows",
              NetBatches = "bench_transfer_net_batches", NetReference = "bench_transfer_net_ref";

// The connection string of `database` on the test server reached through `port`.
QString ThroughPort(const QString& database, int port) {
    const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
    QString text = testdb::MariaDbConnectionString(database);
    text.replace(QString("PORT=%1;").arg(facts.Port), QString("PORT=%1;").arg(port));
    return text;
}

struct TNetwork {
    double RowByRow = 0;
    double Batched = 0;
    double Dump = 0;
};

// Ours into a fresh database `name`, both connections through `port`; its seconds.
double NetworkPlan(int port, const QString& name, bool rowByRow, qint64 sourceRows) {
    testdb::CreateMariaDbDatabase(name);
    RunVostrelDb({"create", "--kind", "mariadb", "--target", name, "--force"});
    db::TADOConnection source, dest;
    Connect(source, ThroughPort(NetSource, port));
    Connect(dest, ThroughPort(name, port));
    const TOurRun run = RunPlan(source, dest, false, rowByRow);
    RequireAllRows(rowByRow ? "the plan row by row" : "the plan in batches", run.Rows, sourceRows);
    return run.Seconds;
}

// mariadb-dump | mariadb into a fresh database, both through `port`; its seconds.
double NetworkDump(int port, const QStringList& tables, qint64 sourceRows) {
    testdb::CreateMariaDbDatabase(NetReference);
    const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MYSQL_PWD", facts.Password);
    const QString server = QString("-h%1 -P%2 -u%3").arg(facts.Host).arg(port).arg(facts.User);
    const double seconds = RunTimed("bash",
                                    {"-c", QString("set -o pipefail; mariadb-dump --no-defaults --single-transaction "
                                                   "%1 %2 | mariadb --no-defaults %1 %3")
                                               .arg(server, NetSource, NetReference)},
                                    {}, environment);
    db::TADOConnection check;
    Connect(check, testdb::MariaDbConnectionString(NetReference));
    RequireAllRows("mariadb-dump | mariadb", TotalRows(check, tables), sourceRows);
    return seconds;
}

// Ours row by row once (it is the slow one by far), then ours batched and
// mariadb-dump | mariadb in turn twice, best of two each: the machine is
// shared. Both of ours must leave the same destination.
// Set by --batched-only: the row-by-row run and the comparison with it are left out.
bool BatchedOnly = false;

TNetwork NetworkRun(int port, const QStringList& tables, qint64 sourceRows) {
    TNetwork network;
    if (!BatchedOnly) network.RowByRow = NetworkPlan(port, NetRows, true, sourceRows);
    for (int round = 0; round < 2; ++round) {
        const double batched = NetworkPlan(port, NetBatches, false, sourceRows);
        const double dump = NetworkDump(port, tables, sourceRows);
        if (round == 0 || batched < network.Batched) network.Batched = batched;
        if (round == 0 || dump < network.Dump) network.Dump = dump;
    }
    if (BatchedOnly) return network;
    db::TADOConnection rows, batches;
    Connect(rows, testdb::MariaDbConnectionString(NetRows));
    Connect(batches, testdb::MariaDbConnectionString(NetBatches));
    bench::RequireSameTables(rows, batches, tables);
    return network;
}

void PrintNetwork(const char* where, const TNetwork& network, qint64 rows) {
    std::printf("MariaDB -> MariaDB %s, %lld rows: row by row %.2f s, batched %.2f s, mariadb-dump | mariadb %.2f s; "
                "batched / dump %.2f, row by row / batched %.1f\n",
                where, static_cast<long long>(rows), network.RowByRow, network.Batched, network.Dump,
                network.Batched / network.Dump, network.RowByRow / network.Batched);
    std::fflush(stdout);
}

struct TNetworkComparison {
    TNetwork Loopback;
    TNetwork Delayed;
};

TNetworkComparison NetworkComparison(const QTemporaryDir& folder, int rows, double roundTripMs) {
    testdb::CreateMariaDbDatabase(NetSource);
    RunVostrelDb({"generate", "--kind", "mariadb", "--target", NetSource, "--rows", QString::number(rows), "--seed",
                  "3", "--admin-password-file", folder.filePath("mariadb-net.admin-password"), "--force"});
    QStringList tables;
    qint64 sourceRows = 0;
    {
        db::TADOConnection source;
        Connect(source, testdb::MariaDbConnectionString(NetSource));
        tables = PlanTables(source);
        sourceRows = TotalRows(source, tables);
    }
    const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
    TNetworkComparison comparison;
    comparison.Loopback = NetworkRun(facts.Port, tables, sourceRows);
    PrintNetwork("on loopback", comparison.Loopback, sourceRows);
    {
        bench::TDelayProxy proxy(facts.Host, facts.Port, roundTripMs);
        comparison.Delayed = NetworkRun(proxy.Port(), tables, sourceRows);
    }
    const QString where = QString("over a %1 ms round trip").arg(roundTripMs, 0, 'f', 2);
    PrintNetwork(qPrintable(where), comparison.Delayed, sourceRows);
    for (const QString& name : {NetSource, NetRows, NetBatches, NetReference}) testdb::DropMariaDbDatabase(name);
    return comparison;
}

QString NetworkFigures(const TNetworkComparison& network) {
    if (BatchedOnly)
        return QString("batched_dump_ratio_rtt=%1 batched_dump_ratio=%2")
            .arg(network.Delayed.Batched / network.Delayed.Dump, 0, 'f', 2)
            .arg(network.Loopback.Batched / network.Loopback.Dump, 0, 'f', 2);
    return QString("batched_dump_ratio_rtt=%1 batched_speedup_rtt=%2 batched_dump_ratio=%3")
        .arg(network.Delayed.Batched / network.Delayed.Dump, 0, 'f', 2)
        .arg(network.Delayed.RowByRow / network.Delayed.Batched, 0, 'f', 1)
        .arg(network.Loopback.Batched / network.Loopback.Dump, 0, 'f', 2);
}

void Print(const char* what, const TComparison& comparison, const char* referenceName) {
    const TOurRun& ours = comparison.Ours;
    std::printf("%s: plan %.2f s for %lld rows (%.1f us/row, %d error lines), statement floor %.2f s "
                "(%.1f us/row, same destination), %s %.2f s; floor ratio %.2f, bulk ratio %.2f\n",
                what, ours.Seconds, static_cast<long long>(ours.Rows), 1e6 * ours.Seconds / ours.Rows, ours.ErrorLines,
                comparison.Floor, 1e6 * comparison.Floor / ours.Rows, referenceName, comparison.Reference,
                ours.Seconds / comparison.Floor, ours.Seconds / comparison.Reference);
    std::fflush(stdout);
}

// Ours and the floor take turns four times more, best of five each: the
// machine is shared and its speed drifts over seconds. Then the check and
// the figures.
void LaterSqliteRounds(const QTemporaryDir& folder, TComparison& sqlite) {
    for (int round = 0; round < 4; ++round) SqliteRound(folder, sqlite, false);
    CheckSqliteFloor(folder, sqlite);
    Print("SQLite -> SQLite, best of five", sqlite, "sqlite3 ATTACH + INSERT ... SELECT");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    // --sqlite-only: the SQLite comparison alone, for quick rounds while tuning.
    const bool sqliteOnly = arguments.removeAll("--sqlite-only") > 0;
    // --network-only: the network comparison alone.
    // --batched-only: that comparison without the row-by-row runs, for quick rounds while tuning.
    BatchedOnly = arguments.removeAll("--batched-only") > 0;
    const bool networkOnly = arguments.removeAll("--network-only") > 0 || BatchedOnly;
    double roundTripMs = 0.3;
    int networkRows = 100000;
    for (const QString& argument : QStringList(arguments)) {
        if (argument.startsWith("--rtt="))
            roundTripMs = argument.mid(6).toDouble();
        else if (argument.startsWith("--network-rows="))
            networkRows = argument.mid(15).toInt();
        else
            continue;
        arguments.removeAll(argument);
    }
    const int rows = arguments.size() > 0 ? arguments[0].toInt() : 500000;
    const int perRowRows = arguments.size() > 1 ? arguments[1].toInt() : 3000;
    if (qEnvironmentVariableIsEmpty("QUARNEL_TEST_DB_FACTS"))
        qputenv("QUARNEL_TEST_DB_FACTS", (QCoreApplication::applicationDirPath() + "/../test-db/facts.env").toUtf8());
    ExePath = QCoreApplication::applicationFilePath();

    try {
        QTemporaryDir folder(QCoreApplication::applicationDirPath() + "/bench-transfer-XXXXXX");
        if (!folder.isValid()) Fail("cannot make a work folder");

        if (networkOnly) {
            if (!testdb::MariaDbFacts().Available)
                Fail("the test MariaDB server is not running (scripts/test-db start)");
            std::printf("%s\n", qPrintable(NetworkFigures(NetworkComparison(folder, networkRows, roundTripMs))));
            return 0;
        }
        TComparison sqlite = SqliteComparison(folder, rows);
        std::printf("peak resident memory after the SQLite run: %.0f MB\n", PeakMegabytes());
        std::fflush(stdout);
        if (sqliteOnly) {
            LaterSqliteRounds(folder, sqlite);
            std::printf("floor_ratio=%.2f\n", sqlite.Ours.Seconds / sqlite.Floor);
            return 0;
        }

        if (!testdb::MariaDbFacts().Available) Fail("the test MariaDB server is not running (scripts/test-db start)");
        TComparison mariadb = MariaDbComparison(folder, rows);
        const double peak = PeakMegabytes();

        LaterSqliteRounds(folder, sqlite);
        MariaDbFloor(mariadb);
        Print("MariaDB -> MariaDB, best of two", mariadb, "mysqldump | mysql");

        const TPerRow perRowBest = PerRowComparison(folder, perRowRows);
        const TOurRun& perRow = perRowBest.Ours;
        const double perRowFloor = perRowBest.Floor;
        const double fsyncs = FsyncRate(folder.filePath("fsync.bin"));
        std::printf("per-row commit on SQLite, best of three: %lld rows in %.2f s, %.0f rows/s; the same single-row "
                    "commits in "
                    "plain libsqlite3 %.2f s, %.0f rows/s; fsync rate of the folder %.0f/s\n",
                    static_cast<long long>(perRow.Rows), perRow.Seconds, perRow.Rows / perRow.Seconds, perRowFloor,
                    perRow.Rows / perRowFloor, fsyncs);

        const TNetworkComparison network = NetworkComparison(folder, networkRows, roundTripMs);

        std::printf("ratio=%.2f mariadb_ratio=%.2f floor_ratio=%.2f mariadb_floor_ratio=%.2f per_row_vs_floor=%.3f "
                    "peak_mb=%.0f %s\n",
                    sqlite.Ours.Seconds / sqlite.Reference, mariadb.Ours.Seconds / mariadb.Reference,
                    sqlite.Ours.Seconds / sqlite.Floor, mariadb.Ours.Seconds / mariadb.Floor,
                    perRowFloor / perRow.Seconds, peak, qPrintable(NetworkFigures(network)));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_transfer: %s\n", error.what());
        return 1;
    }
    return 0;
}
