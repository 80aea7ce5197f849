#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "THeadlessTransfer.h"
#include "TPlanFingerprint.h"
#include "TStrings.h"
#include "TTransferCheck.h"
#include "TVostrelDatabase.h"
#include "TWorkLogStamp.h"
#include "TestDatabases.h"
#include "TestQueries.h"
#include "TransferPlan.h"
#include "VostrelSchema.h"
#include "procAdmin.h"

#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// The generated schemas are built at this same version, so the settings name the version the
// source really has.
const qint32 Version = VersionToNumber(vostrel::NewestVersion);

void Generate(const QString& path, qint64 rows, quint64 seed, bool optionalTables = true) {
    testdb::TVostrelShape shape = testdb::TVostrelShape::Generated(rows, seed);
    shape.Optional = optionalTables;
    testdb::TVostrelDatabase::Make(testdb::TBackendKind::Sqlite, path, shape);
}

// A generated database on the test server, every table InnoDB.
void GenerateOnServer(const QString& database) {
    testdb::TVostrelDatabase::Make(testdb::TBackendKind::MariaDb, database, testdb::TVostrelShape::Generated(200, 12));
}

// A generated database on the test server whose clientgrup and client are
// MyISAM tables, which no rollback undoes.
void GenerateWithMyIsam(const QString& database) {
    // The tables are converted after they are filled, so they already hold rows of their own when
    // a run begins to change them.
    GenerateOnServer(database);
    db::TADOConnection connection;
    connection.SetConnectionString(testdb::MariaDbConnectionString(database));
    connection.Open();
    for (const char* table : {"clientgrup", "client"})
        connection.Execute(QString("alter table %1 engine = MyISAM").arg(table));
}

// Asks the session to stop, once, when the engine is about to copy row
// `row` of `table`.
class TCancelAt : public TTransferObserver {
public:
    TCancelAt(TTransferSession& session, QString table, int row)
        : session_(session), table_(std::move(table)), row_(row) {}

    // The observer stays attached for later runs of the session, so done_ keeps a second run
    // through the same row from being stopped too. The table name is compared with its case, and
    // rows count from 1: a request at row 5 leaves five rows copied.
    void RowStarts(const QString& table, int row, int) override {
        if (done_ || table != table_ || row != row_) return;
        done_ = true;
        session_.RequestCancel();
    }

private:
    TTransferSession& session_;
    QString table_;
    int row_;
    bool done_ = false;
};

// How each run ended, as the session told its observers.
class TRunEnds : public TTransferObserver {
public:
    // The optional is empty for a run that ended with an exception. A run refused before it began
    // adds no entry at all.
    void RunEnds(std::optional<TTransferOutcome> outcome) override { Outcomes.push_back(outcome); }
    std::vector<std::optional<TTransferOutcome>> Outcomes;
};

// A generated source and a destination with rows of its own, both SQLite
// files, and a session between them.
struct TPair {
    // serverDest: the database on the test server made by GenerateWithMyIsam.
    explicit TPair(bool optionalTables = true, const QString& serverDest = QString()) {
        // The two databases differ in size and seed, 600 and 11 against 200 and 12, so the
        // destination's own rows are distinguishable from a copy of the source. Only the source
        // can lack the optional tables.
        Generate(dir.filePath("source.db"), 600, 11, optionalTables);
        if (serverDest.isEmpty()) Generate(dir.filePath("dest.db"), 200, 12);
        source.SetConnectionString(testdb::JetConnectionString(dir.filePath("source.db")));
        dest.SetConnectionString(serverDest.isEmpty() ? testdb::JetConnectionString(dir.filePath("dest.db"))
                                                      : testdb::MariaDbConnectionString(serverDest));
        source.Open();
        dest.Open();
        // Gives the session a status text to write to, so that the tests can see it is cleared
        // when a run ends.
        run.Texts.Status = &status;
        session.AddObserver(ends);
        // Collects the messages instead of showing them. The lambda holds this pair's address, so
        // the pair has to stay where it was built.
        session.ShowMessage = [this](const QString& message) { messages << message; };
    }

    // Declared first and so destroyed last: the database files outlive the connections opened on
    // them.
    QTemporaryDir dir;
    db::TADOConnection source;
    db::TADOConnection dest;
    TStringList log;
    TStringList errors;
    TStatusTextHolder status;
    QStringList messages;
    TRunEnds ends;
    // Takes the connections and lists above, and the constructor hands it status and ends as well;
    // all of them must be declared before it to be built earlier and destroyed later.
    THeadlessTransfer run{source, dest, &log, &errors};
    TTransferSession& session = run.Session;
};

// The work journal is copied unless a test turns it off, so by default a run covers that table
// too.
TTransferSettings Settings(bool commitEachRow = false) {
    TTransferSettings settings;
    settings.SourceVersion = Version;
    settings.CopyWorkJournal = true;
    settings.CommitEachRow = commitEachRow;
    return settings;
}

// Copied rows get new keys in the destination, so links can be compared only through the session's
// map of old keys to new ones. The map belongs to the latest run: call this after that run, or
// inside its BeforeRollback, and before the next one.
TTransferCheckResult Check(TPair& pair, const TTransferSettings& settings) {
    return CheckTransfer(pair.source, pair.dest, settings, &pair.session.KeyMap());
}

// Serves as the failure text of QVERIFY2: the first table that did not pass and its first
// difference, or an empty string when all passed.
QString FirstDifference(const TTransferCheckResult& result) {
    for (const TTableCheck& check : result.Tables)
        if (!check.Passed()) return check.Table + ": " + check.FirstDifference;
    return QString();
}

}  // namespace

// A transfer run without a window, on generated SQLite databases.
class tst_TTransferSession : public QObject {
    Q_OBJECT
private slots:
    void completedRunIsVerified_data();
    void completedRunIsVerified();
    void secondRunStartsAfresh();
    void errorRollsBackTheRun();
    void lockedFileNamesItsSide_data();
    void lockedFileNamesItsSide();
    void cancelStopsBeforeTheNextRow_data();
    void cancelStopsBeforeTheNextRow();
    void plannedRowsAreTheRowsToCopy_data();
    void plannedRowsAreTheRowsToCopy();
    void failedCommitSaysItIsTheDestination();
    void failedRowKeepsWhatWasSavedBefore_data();
    void failedRowKeepsWhatWasSavedBefore();
    void rollbackNamesTablesThatKeptChanges_data();
    void rollbackNamesTablesThatKeptChanges();
    void rehearsalLeavesDestinationAsItWas_data();
    void rehearsalLeavesDestinationAsItWas();
    void rehearsalRefusesPerRowCommits();
    void rehearsalRefusesTablesThatCannotRollBack();
    void cleanupTestCase();
};

// The server databases are made again under the same names by several cases, so they are dropped
// once, after the last test. Without a server none were made.
void tst_TTransferSession::cleanupTestCase() {
    if (!testdb::MariaDbFacts().Available) return;
    testdb::DropMariaDbDatabase("tst_session_myisam");
    testdb::DropMariaDbDatabase("tst_session_rehearsal");
}

void tst_TTransferSession::completedRunIsVerified_data() {
    QTest::addColumn<bool>("commitEachRow");
    QTest::newRow("one transaction") << false;
    QTest::newRow("commit each row") << true;
}

// The same checks hold for both ways of committing: no transaction left open, an empty status
// text, no message, and a copy that the checker accepts.
void tst_TTransferSession::completedRunIsVerified() {
    QFETCH(bool, commitEachRow);
    TPair pair;
    QCOMPARE(pair.session.Run(Settings(commitEachRow)), TTransferOutcome::Completed);
    QVERIFY(pair.ends.Outcomes == std::vector<std::optional<TTransferOutcome>>{TTransferOutcome::Completed});
    QVERIFY(!pair.dest.InTransaction());
    QVERIFY(pair.status.SimpleText().isEmpty());
    QVERIFY(pair.messages.isEmpty());
    // Contains on a string list compares whole lines, so this line must stand in the log exactly
    // as written.
    QVERIFY(pair.log.Lines().contains("Перенос данных таблицы basa"));
    const TTransferCheckResult result = Check(pair, Settings(commitEachRow));
    QVERIFY2(result.Passed(), qPrintable(FirstDifference(result)));
}

void tst_TTransferSession::secondRunStartsAfresh() {
    // New keys keep growing (AUTOINCREMENT), so pairs left from the first
    // run would send the second run's links to rows that are gone.
    TPair pair;
    QCOMPARE(pair.session.Run(Settings()), TTransferOutcome::Completed);
    const qint64 firstKeys = testdb::Number(pair.dest, "select max(kod) from client");
    QCOMPARE(pair.session.Run(Settings()), TTransferOutcome::Completed);
    // With the smallest new key above the largest old one, no client row of the first run can be
    // left: if the first run ended at key 900, the second starts at 901 or later.
    QVERIFY(testdb::Number(pair.dest, "select min(kod) from client") > firstKeys);
    const TTransferCheckResult result = Check(pair, Settings());
    QVERIFY2(result.Passed(), qPrintable(FirstDifference(result)));
    // One line after two runs shows that the log, too, starts afresh with each run.
    QCOMPARE(pair.log.Lines().count("Перенос данных таблицы clientgrup"), 1);
}

void tst_TTransferSession::errorRollsBackTheRun() {
    TPair pair;
    pair.dest.Execute("drop table equip");
    // Taken after the drop, which is not part of the run and is not undone with it.
    const QStringList before = testdb::PlanFingerprint(pair.dest);
    try {
        pair.session.Run(Settings());
        QFAIL("the run went on without the destination's equip");
    } catch (const db::EDatabaseError& error) {
        QVERIFY2(error.Message().contains("equip"), qPrintable(error.Message()));
    }
    // An exception still reaches the observers as the end of the run, but without an outcome.
    QVERIFY(pair.ends.Outcomes == std::vector<std::optional<TTransferOutcome>>{std::nullopt});
    QVERIFY(!pair.dest.InTransaction());
    QVERIFY(pair.status.SimpleText().isEmpty());
    // clientgrup to repair were emptied and filled before equip; all of it is undone.
    QCOMPARE(testdb::PlanFingerprint(pair.dest), before);
}

void tst_TTransferSession::lockedFileNamesItsSide_data() {
    QTest::addColumn<bool>("sourceLocked");
    QTest::addColumn<QString>("begin");  // of the other connection
    QTest::addColumn<QString>("side");
    // A reserved lock lets readers in: only an exclusive one keeps the run from reading.
    QTest::newRow("source") << true << "begin exclusive"
                            << "База источника";
    QTest::newRow("destination") << false << "begin immediate"
                                 << "База приемника";
}

// Another connection holds a write lock on one of the two files: the run
// ends with SQLite's "database is locked", said of the database it concerns
// and its file, and the destination is as it was.
void tst_TTransferSession::lockedFileNamesItsSide() {
    QFETCH(bool, sourceLocked);
    QFETCH(QString, begin);
    QFETCH(QString, side);
    TPair pair;
    const QStringList before = testdb::PlanFingerprint(pair.dest);
    const QString file = pair.dir.filePath(sourceLocked ? "source.db" : "dest.db");
    db::TADOConnection other;
    other.SetConnectionString(testdb::JetConnectionString(file));
    other.Open();
    other.Execute(begin);
    QString message;
    try {
        pair.session.Run(Settings());
    } catch (const db::EDatabaseError& error) {
        message = error.Message();
    }
    other.Execute("rollback");
    QVERIFY2(message.startsWith(side + ", таблица clientgrup: database is locked"), qPrintable(message));
    QVERIFY2(message.contains("'" + file + "'"), qPrintable(message));
    QVERIFY(!pair.dest.InTransaction());
    QCOMPARE(testdb::PlanFingerprint(pair.dest), before);
}

void tst_TTransferSession::cancelStopsBeforeTheNextRow_data() {
    QTest::addColumn<bool>("commitEachRow");
    QTest::newRow("one transaction") << false;
    QTest::newRow("commit each row") << true;
}

void tst_TTransferSession::cancelStopsBeforeTheNextRow() {
    QFETCH(bool, commitEachRow);
    TPair pair;
    const QStringList before = testdb::PlanFingerprint(pair.dest);
    // The request comes in the middle of the second table: clientgrup is already copied, client
    // only begun.
    TCancelAt cancel(pair.session, "client", 5);
    pair.session.AddObserver(cancel);

    QCOMPARE(pair.session.Run(Settings(commitEachRow)), TTransferOutcome::Cancelled);
    QVERIFY(pair.ends.Outcomes == std::vector<std::optional<TTransferOutcome>>{TTransferOutcome::Cancelled});
    QVERIFY(!pair.dest.InTransaction());
    QVERIFY(pair.status.SimpleText().isEmpty());
    // With a commit after each row there is nothing left to roll back, so the copied rows stay in
    // place of the destination's own. In one transaction the rollback brings the old rows back.
    if (commitEachRow) {
        // Row 5, under way when the request came, was still copied; row 6 was not begun.
        QCOMPARE(testdb::Number(pair.dest, "select count(*) from client"), 5);
        QCOMPARE(testdb::Number(pair.dest, "select count(*) from clientgrup"),
                 testdb::Number(pair.source, "select count(*) from clientgrup"));
    } else {
        QCOMPARE(testdb::PlanFingerprint(pair.dest), before);
    }

    // The request does not outlive the run it stopped.
    QCOMPARE(pair.session.Run(Settings(commitEachRow)), TTransferOutcome::Completed);
    const TTransferCheckResult result = Check(pair, Settings(commitEachRow));
    QVERIFY2(result.Passed(), qPrintable(FirstDifference(result)));
}

// Each row changes one thing that decides which tables are copied: the two settings, or whether
// the source has the optional tables.
void tst_TTransferSession::plannedRowsAreTheRowsToCopy_data() {
    QTest::addColumn<bool>("onlyReference");
    QTest::addColumn<bool>("workJournal");
    QTest::addColumn<bool>("optionalTables");
    QTest::newRow("everything") << false << true << true;
    QTest::newRow("work journal only emptied") << false << false << true;
    QTest::newRow("only reference tables") << true << false << true;
    QTest::newRow("source without the probed tables") << false << true << false;
}

void tst_TTransferSession::plannedRowsAreTheRowsToCopy() {
    QFETCH(bool, onlyReference);
    QFETCH(bool, workJournal);
    QFETCH(bool, optionalTables);
    // In the last row only the source lacks the optional tables; the destination still has them,
    // so the plan has to follow the source.
    TPair pair(optionalTables);
    TTransferSettings settings = Settings();
    settings.OnlyReferenceTables = onlyReference;
    settings.CopyWorkJournal = workJournal;

    // The checker, read against the source alone, says which tables a run
    // copies and how many rows each has.
    const TTransferCheckResult oracle = CheckTransfer(pair.source, pair.source, settings, nullptr);
    // Only tables in the state Compared count as copied. Their names are put in lower case to
    // match the spelling CountPlannedRows returns.
    QStringList expected;
    for (const TTableCheck& check : oracle.Tables) {
        if (check.State == TTableCheckState::Compared)
            expected << QString("%1 %2").arg(check.Table.toLower()).arg(check.SourceRows);
    }
    // The result is compared as a list, so the tables must also come in the checker's order.
    QStringList counted;
    for (const TTableRows& table : pair.session.CountPlannedRows(settings))
        counted << QString("%1 %2").arg(table.Table).arg(table.Rows);
    QCOMPARE(counted, expected);
}

QTEST_GUILESS_MAIN(tst_TTransferSession)
#include "tst_TTransferSession.moc"

void tst_TTransferSession::failedRowKeepsWhatWasSavedBefore_data() {
    QTest::addColumn<bool>("commitEachRow");
    QTest::newRow("one transaction") << false;
    QTest::newRow("commit each row") << true;
}

// The run is aborted at the fourth repair; what was saved before it is
// committed, and both the message and the work log say it stays.
void tst_TTransferSession::failedRowKeepsWhatWasSavedBefore() {
    QFETCH(bool, commitEachRow);
    TPair pair;
    pair.dest.Execute("create trigger refuse_fourth before insert on repair when (select count(*) from repair) >= 3 "
                      "begin select raise(abort, 'ремонт не принят'); end");
    QCOMPARE(pair.session.Run(Settings(commitEachRow)), TTransferOutcome::Aborted);
    QVERIFY(pair.ends.Outcomes == std::vector<std::optional<TTransferOutcome>>{TTransferOutcome::Aborted});
    QVERIFY(!pair.dest.InTransaction());
    const QString note = "Строки, сохраненные до строки с ошибкой, остаются в базе приемника.";
    QCOMPARE(pair.messages.size(), 1);
    QVERIFY2(pair.messages[0].contains("ремонт не принят") && pair.messages[0].endsWith("\n" + note),
             qPrintable(pair.messages[0]));
    QVERIFY2(pair.messages[0].startsWith("База приемника, таблица repair, строка источника kod = "),
             qPrintable(pair.messages[0]));
    const QStringList log = pair.log.Lines();
    // A run with a commit after each row then names what it left.
    QVERIFY2(log[log.size() - (commitEachRow ? 2 : 1)].endsWith(": " + note), qPrintable(log.join('\n').right(600)));
    if (commitEachRow)
        QVERIFY2(log.last().contains(": Таблицы приемника заменены: clientgrup, clientcategory, client, equip; "
                                     "частично (прежние строки удалены, новые перенесены до остановки): repair; "
                                     "остались прежними: sptovarbrend, "),
                 qPrintable(log.last()));

    // A second connection sees the rows saved before the failing one.
    db::TADOConnection reader;
    reader.SetConnectionString(testdb::JetConnectionString(pair.dir.filePath("dest.db")));
    reader.Open();
    QCOMPARE(testdb::Number(reader, "select count(*) from repair"), 3);
    QCOMPARE(testdb::Number(reader, "select count(*) from client"),
             testdb::Number(pair.source, "select count(*) from client"));
}

void tst_TTransferSession::rollbackNamesTablesThatKeptChanges_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("ended by an error") << false;
}

// clientgrup and client are MyISAM on the destination: the rollback of a run
// stopped at equip undoes the InnoDB tables only, and the session says so.
void tst_TTransferSession::rollbackNamesTablesThatKeptChanges() {
    QUARNEL_REQUIRE_MARIADB();
    QFETCH(bool, cancel);
    // Made anew for each row: the previous run left its changes in the MyISAM tables, and the
    // error case drops repair.
    GenerateWithMyIsam("tst_session_myisam");
    TPair pair(true, "tst_session_myisam");
    const qint64 equipBefore = testdb::Number(pair.dest, "select count(*) from equip");
    const qint64 sourceClients = testdb::Number(pair.source, "select count(*) from client");
    // A precondition of the last checks: with equal counts, a kept copy of client could not be
    // told from a restored one.
    QVERIFY(testdb::Number(pair.dest, "select count(*) from client") != sourceClients);
    // At row 3 of equip both MyISAM tables are fully copied and an InnoDB table is partly changed,
    // so the rollback has something to keep and something to undo.
    TCancelAt cancelAt(pair.session, "equip", 3);
    // Without the cancel, an error at the table after equip ends the run.
    if (cancel)
        pair.session.AddObserver(cancelAt);
    else
        pair.dest.Execute("drop table repair");

    // The tables are named in the order they are copied, and only those the rollback could not
    // restore.
    const QString kept = "Транзакция базы приемника отменена, но таблицы без поддержки транзакций сохранили "
                         "изменения экспорта: clientgrup, client";
    if (cancel) {
        QCOMPARE(pair.session.Run(Settings()), TTransferOutcome::Cancelled);
    } else {
        try {
            pair.session.Run(Settings());
            QFAIL("the run went on without the destination's repair");
        } catch (const db::EDatabaseError& error) {
            // The exception carries both facts: the table that failed at the start of the message,
            // and the tables that kept changes as its last line.
            QVERIFY2(error.Message().startsWith("База приемника, таблица repair: "), qPrintable(error.Message()));
            QVERIFY2(error.Message().endsWith("\n" + kept), qPrintable(error.Message()));
        }
    }
    QCOMPARE(pair.session.KeptChanges(), (QStringList{"clientgrup", "client"}));
    // The warning is the first line of the log, so it stands there before any table is reported as
    // copied.
    QVERIFY2(pair.log.Lines().first().endsWith(": Таблицы базы приемника без поддержки транзакций: clientgrup, client. "
                                               "Их изменения не будут отменены, если экспорт прервется или завершится "
                                               "ошибкой."),
             qPrintable(pair.log.Lines().first()));
    // What the server really kept: the MyISAM copy stays, the InnoDB one is undone.
    QCOMPARE(testdb::Number(pair.dest, "select count(*) from client"), sourceClients);
    // equip was emptied and refilled in part or in full by the run, so its old count can only come
    // from the rollback.
    QCOMPARE(testdb::Number(pair.dest, "select count(*) from equip"), equipBefore);
}

// A foreign key checked at the commit fails it: the message says the
// destination refused, and nothing of the run stays.
void tst_TTransferSession::failedCommitSaysItIsTheDestination() {
    TPair pair;
    pair.dest.Execute("pragma foreign_keys = on");
    pair.dest.Execute("create table parent (kod integer primary key)");
    // A deferred key lets the insert through and is checked only at the commit, which moves the
    // failure to the very end of the run.
    pair.dest.Execute("create table orphan (kodparent integer references parent (kod) deferrable initially deferred)");
    // Each copied equip row adds a link to parent -1, which does not exist, so all rows are copied
    // without an error and the commit alone is refused.
    pair.dest.Execute("create trigger make_orphan after insert on equip begin insert into orphan values (-1); end");
    const QStringList before = testdb::PlanFingerprint(pair.dest);
    try {
        pair.session.Run(Settings());
        QFAIL("the commit went through");
    } catch (const db::EDatabaseError& error) {
        QVERIFY2(error.Message().startsWith("База приемника: ") && error.Message().contains("FOREIGN KEY"),
                 qPrintable(error.Message()));
    }
    // SQLite keeps the transaction open when a deferred key fails the commit, so it takes a
    // rollback after the failure to get here.
    QVERIFY(!pair.dest.InTransaction());
    QCOMPARE(testdb::PlanFingerprint(pair.dest), before);
    // orphan belongs to this test alone, so its rows are counted separately from the fingerprint.
    QCOMPARE(testdb::Number(pair.dest, "select count(*) from orphan"), 0);
}

namespace {

// "table=counter" of every table, as SHOW TABLE STATUS gives them.
QStringList KeyCounters(db::TADOConnection& connection) {
    QStringList counters;
    for (const QVariantList& row : testdb::Rows(connection, "show table status"))
        counters << row.value(0).toString() + "=" + row.value(10).toString();
    return counters;
}

}  // namespace

// Both databases are tried with a run that completes and with one that a refused row aborts.
void tst_TTransferSession::rehearsalLeavesDestinationAsItWas_data() {
    QTest::addColumn<bool>("server");
    QTest::addColumn<bool>("failingRow");
    QTest::newRow("sqlite, completed") << false << false;
    QTest::newRow("sqlite, a row fails") << false << true;
    QTest::newRow("mariadb, completed") << true << false;
    QTest::newRow("mariadb, a row fails") << true << true;
}

// The check inside the transaction sees the whole copy; the rollback leaves
// the destination as it was; the same run for real then writes the same log
// but for the last line.
void tst_TTransferSession::rehearsalLeavesDestinationAsItWas() {
    QFETCH(bool, server);
    QFETCH(bool, failingRow);
    if (server) {
        QUARNEL_REQUIRE_MARIADB();
        GenerateOnServer("tst_session_rehearsal");
    }
    TPair pair(true, server ? "tst_session_rehearsal" : QString());
    if (failingRow) {
        pair.dest.Execute(server ? "alter table repair add column MustHave int not null"
                                 : "create trigger refuse_fourth before insert on repair when (select count(*) from "
                                   "repair) >= 3 begin select raise(abort, 'ремонт не принят'); end");
    }
    const auto snapshot = [&] {
        return server ? testdb::Checksums(pair.dest)
                      : QStringList{QString::fromLatin1(testdb::FileBytes(pair.dir.filePath("dest.db")).toBase64())};
    };
    const QStringList before = snapshot();
    const QStringList countersBefore = server ? KeyCounters(pair.dest) : QStringList();
    const TTransferOutcome expected = failingRow ? TTransferOutcome::Aborted : TTransferOutcome::Completed;

    bool inTransaction = false;
    std::optional<TTransferOutcome> seen;
    TTransferCheckResult inside;
    pair.session.BeforeRollback = [&](TTransferOutcome outcome) {
        seen = outcome;
        inTransaction = pair.dest.InTransaction();
        inside = Check(pair, Settings());
    };
    QCOMPARE(pair.session.Run(Settings(), TRunKind::Rehearsal), expected);
    QVERIFY(seen == expected);
    QVERIFY(inTransaction);
    QVERIFY(!pair.dest.InTransaction());
    if (failingRow) {
        QCOMPARE(pair.messages.size(), 1);
        QVERIFY2(pair.messages[0].endsWith("\n" + RehearsalAbortNote()), qPrintable(pair.messages[0]));
        QVERIFY(!pair.log.Lines().join("\n").contains(PartialCommitNote()));
    } else {
        QVERIFY2(inside.Passed(), qPrintable(FirstDifference(inside)));
    }
    const auto client = std::find_if(inside.Tables.begin(), inside.Tables.end(),
                                     [](const TTableCheck& check) { return check.Table.toLower() == "client"; });
    QVERIFY(client != inside.Tables.end());
    QCOMPARE(client->DestRows, testdb::Number(pair.source, "select count(*) from client"));
    QVERIFY2(pair.log.Lines().last().endsWith(": " + RehearsalRolledBackText()), qPrintable(pair.log.Lines().last()));
    QCOMPARE(snapshot(), before);
    // InnoDB keeps the counters the rehearsal moved; the session puts them back.
    if (server) QCOMPARE(KeyCounters(pair.dest), countersBefore);
    QCOMPARE(pair.session.MovedCounters(), QStringList());

    const QStringList rehearsalLog = testdb::Unstamped(pair.log.Lines());
    const QStringList rehearsalErrors = testdb::Unstamped(pair.errors.Lines());
    pair.session.BeforeRollback = nullptr;
    pair.messages.clear();
    QCOMPARE(pair.session.Run(Settings()), expected);
    const QStringList realLog = testdb::Unstamped(pair.log.Lines());
    // A real run that failed ends with its partial-commit note instead.
    QCOMPARE(rehearsalLog.mid(0, rehearsalLog.size() - 1), failingRow ? realLog.mid(0, realLog.size() - 1) : realLog);
    QCOMPARE(rehearsalErrors, testdb::Unstamped(pair.errors.Lines()));
    QVERIFY(snapshot() != before);
}

void tst_TTransferSession::rehearsalRefusesPerRowCommits() {
    TPair pair;
    // Rows committed one by one could not be taken back, so the refusal has to come before the
    // first write; the bytes of the file show whether it did.
    const QByteArray before = testdb::FileBytes(pair.dir.filePath("dest.db"));
    try {
        pair.session.Run(Settings(true), TRunKind::Rehearsal);
        QFAIL("a rehearsal ran with a commit after each row");
    } catch (const std::invalid_argument& error) {
        // The refusal is an invalid_argument and not a database error, so a failing statement
        // cannot pass for it.
        QCOMPARE(QString::fromUtf8(error.what()), RehearsalPerRowRefusal());
    }
    QVERIFY(pair.log.Lines().isEmpty());
    QVERIFY(pair.ends.Outcomes.empty());  // refused before it began
    QCOMPARE(testdb::FileBytes(pair.dir.filePath("dest.db")), before);
}

// MyISAM keeps what a rehearsal would write: it does not start.
void tst_TTransferSession::rehearsalRefusesTablesThatCannotRollBack() {
    QUARNEL_REQUIRE_MARIADB();
    GenerateWithMyIsam("tst_session_myisam");
    TPair pair(true, "tst_session_myisam");
    // Checksums show a change of content even where the row counts stay equal, and MyISAM would
    // keep such a change after a rollback.
    const QStringList before = testdb::Checksums(pair.dest);
    try {
        pair.session.Run(Settings(), TRunKind::Rehearsal);
        QFAIL("a rehearsal ran on tables that cannot roll back");
    } catch (const std::invalid_argument& error) {
        // The refusal names the tables that stand in the way, in the order they would be copied.
        QCOMPARE(QString::fromUtf8(error.what()), RehearsalCannotRollBackRefusal({"clientgrup", "client"}));
    }
    QVERIFY(!pair.dest.InTransaction());
    QCOMPARE(testdb::Checksums(pair.dest), before);
}
