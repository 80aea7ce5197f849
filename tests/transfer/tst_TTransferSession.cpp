#include "EDatabaseError.h"
#include "RunTransferPlan.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TDataGenerator.h"
#include "TSqliteWriter.h"
#include "TStrings.h"
#include "TTransferCheck.h"
#include "TTransferSession.h"
#include "TdxMemData.h"
#include "TestDatabases.h"
#include "TransferPlan.h"
#include "VostrelSchema.h"
#include "procAdmin.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

const qint32 Version = VersionToNumber(vostrel::NewestVersion);

void Generate(const QString& path, qint64 rows, quint64 seed, bool optionalTables = true)
{
    vostrel::TSchemaOptions schema;
    schema.Version = Version;
    schema.Optional = optionalTables;
    vostrel::TGenerateOptions options;
    options.Rows = rows;
    options.Seed = seed;
    options.VersionText = vostrel::NewestVersion;
    vostrel::TSqliteWriter writer(path, true);
    vostrel::GenerateDatabase(writer, vostrel::BuildSchema(schema), options);
}

qint64 Scalar(db::TADOConnection& connection, const QString& sql)
{
    db::TADOQuery query(&connection);
    query.SetSQL(sql);
    query.Open();
    return query.Fields(0).AsLargeInt();
}

// Rows and key sum of every plan table the database has: what a run that
// is undone must leave as it found it.
QStringList Fingerprint(db::TADOConnection& connection)
{
    QStringList lines;
    for (const TPlanStep& step : TransferPlan()) {
        const QString table = QString(step.Table).toLower();
        try {
            lines << QString("%1 %2 %3")
                         .arg(table)
                         .arg(Scalar(connection, "select count(*) from " + table))
                         .arg(Scalar(connection, "select coalesce(sum(kod), 0) from " + table));
        } catch (const db::EDatabaseError&) {
            lines << table + " missing";
        }
    }
    return lines;
}

// A status bar that asks the session to stop when a given progress text comes.
class TCancelAt : public TStatusText {
public:
    explicit TCancelAt(QString text) : text_(std::move(text)) {}
    TTransferSession* Session = nullptr;

    void SetSimpleText(const QString& text) override
    {
        shown_ = text;
        if (text == text_) Session->RequestCancel();
    }
    QString SimpleText() const override { return shown_; }

private:
    QString text_;
    QString shown_;
};

// A generated source and a destination with rows of its own, both SQLite
// files, and a session between them.
struct TPair {
    explicit TPair(bool optionalTables = true)
    {
        Generate(dir.filePath("source.db"), 600, 11, optionalTables);
        Generate(dir.filePath("dest.db"), 200, 12);
        source.SetConnectionString(testdb::JetConnectionString(dir.filePath("source.db")));
        dest.SetConnectionString(testdb::JetConnectionString(dir.filePath("dest.db")));
        source.Open();
        dest.Open();
        session.LogMemo = &log;
        session.ErrorMemo = &errors;
        session.StatusBar = &status;
        session.ShowMessage = [this](const QString& message) { messages << message; };
    }

    QTemporaryDir dir;
    db::TADOConnection source;
    db::TADOConnection dest;
    TdxMemData keyMap;
    TStringList log;
    TStringList errors;
    TStatusTextHolder status;
    QStringList messages;
    THeadlessPlanHost host{source, dest, log};
    TTransferSession session{source, dest, keyMap, host};
};

TTransferSettings Settings(bool commitEachRow = false)
{
    TTransferSettings settings;
    settings.SourceVersion = Version;
    settings.CopyWorkJournal = true;
    settings.CommitEachRow = commitEachRow;
    return settings;
}

TTransferCheckResult Check(TPair& pair, const TTransferSettings& settings)
{
    return CheckTransfer(pair.source, pair.dest, settings, &pair.session.KeyMap());
}

QString FirstDifference(const TTransferCheckResult& result)
{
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
    void cancelStopsBeforeTheNextRow_data();
    void cancelStopsBeforeTheNextRow();
    void plannedRowsAreTheRowsToCopy_data();
    void plannedRowsAreTheRowsToCopy();
};

void tst_TTransferSession::completedRunIsVerified_data()
{
    QTest::addColumn<bool>("commitEachRow");
    QTest::newRow("one transaction") << false;
    QTest::newRow("commit each row") << true;
}

void tst_TTransferSession::completedRunIsVerified()
{
    QFETCH(bool, commitEachRow);
    TPair pair;
    QCOMPARE(pair.session.Run(Settings(commitEachRow)), TTransferOutcome::Completed);
    QVERIFY(!pair.dest.InTransaction());
    QVERIFY(pair.status.SimpleText().isEmpty());
    QVERIFY(pair.messages.isEmpty());
    QVERIFY(pair.log.Lines().contains("Перенос данных таблицы basa"));
    const TTransferCheckResult result = Check(pair, Settings(commitEachRow));
    QVERIFY2(result.Passed(), qPrintable(FirstDifference(result)));
}

void tst_TTransferSession::secondRunStartsAfresh()
{
    // New keys keep growing (AUTOINCREMENT), so pairs left from the first
    // run would send the second run's links to rows that are gone.
    TPair pair;
    QCOMPARE(pair.session.Run(Settings()), TTransferOutcome::Completed);
    const qint64 firstKeys = Scalar(pair.dest, "select max(kod) from client");
    QCOMPARE(pair.session.Run(Settings()), TTransferOutcome::Completed);
    QVERIFY(Scalar(pair.dest, "select min(kod) from client") > firstKeys);
    const TTransferCheckResult result = Check(pair, Settings());
    QVERIFY2(result.Passed(), qPrintable(FirstDifference(result)));
    QCOMPARE(pair.log.Lines().count("Перенос данных таблицы clientgrup"), 1);
}

void tst_TTransferSession::errorRollsBackTheRun()
{
    TPair pair;
    pair.dest.Execute("drop table equip");
    const QStringList before = Fingerprint(pair.dest);
    try {
        pair.session.Run(Settings());
        QFAIL("the run went on without the destination's equip");
    } catch (const db::EDatabaseError& error) {
        QVERIFY2(error.Message().contains("equip"), qPrintable(error.Message()));
    }
    QVERIFY(!pair.dest.InTransaction());
    QVERIFY(pair.status.SimpleText().isEmpty());
    // clientgrup to repair were emptied and filled before equip; all of it is undone.
    QCOMPARE(Fingerprint(pair.dest), before);
}

void tst_TTransferSession::cancelStopsBeforeTheNextRow_data()
{
    QTest::addColumn<bool>("commitEachRow");
    QTest::newRow("one transaction") << false;
    QTest::newRow("commit each row") << true;
}

void tst_TTransferSession::cancelStopsBeforeTheNextRow()
{
    QFETCH(bool, commitEachRow);
    TPair pair;
    const QStringList before = Fingerprint(pair.dest);
    const qint64 clients = Scalar(pair.source, "select count(*) from client");
    TCancelAt cancel(QString("Экспорт таблицы client: 5 из %1").arg(clients));
    cancel.Session = &pair.session;
    pair.session.StatusBar = &cancel;

    QCOMPARE(pair.session.Run(Settings(commitEachRow)), TTransferOutcome::Cancelled);
    QVERIFY(!pair.dest.InTransaction());
    QVERIFY(cancel.SimpleText().isEmpty());
    if (commitEachRow) {
        // Row 5, under way when the request came, was still copied; row 6 was not begun.
        QCOMPARE(Scalar(pair.dest, "select count(*) from client"), 5);
        QCOMPARE(Scalar(pair.dest, "select count(*) from clientgrup"),
                 Scalar(pair.source, "select count(*) from clientgrup"));
    } else {
        QCOMPARE(Fingerprint(pair.dest), before);
    }

    // The request does not outlive the run it stopped.
    pair.session.StatusBar = &pair.status;
    QCOMPARE(pair.session.Run(Settings(commitEachRow)), TTransferOutcome::Completed);
    const TTransferCheckResult result = Check(pair, Settings(commitEachRow));
    QVERIFY2(result.Passed(), qPrintable(FirstDifference(result)));
}

void tst_TTransferSession::plannedRowsAreTheRowsToCopy_data()
{
    QTest::addColumn<bool>("onlyReference");
    QTest::addColumn<bool>("workJournal");
    QTest::addColumn<bool>("optionalTables");
    QTest::newRow("everything") << false << true << true;
    QTest::newRow("work journal only emptied") << false << false << true;
    QTest::newRow("only reference tables") << true << false << true;
    QTest::newRow("source without the probed tables") << false << true << false;
}

void tst_TTransferSession::plannedRowsAreTheRowsToCopy()
{
    QFETCH(bool, onlyReference);
    QFETCH(bool, workJournal);
    QFETCH(bool, optionalTables);
    TPair pair(optionalTables);
    TTransferSettings settings = Settings();
    settings.OnlyReferenceTables = onlyReference;
    settings.CopyWorkJournal = workJournal;

    // The checker, read against the source alone, says which tables a run
    // copies and how many rows each has.
    const TTransferCheckResult oracle = CheckTransfer(pair.source, pair.source, settings, nullptr);
    QStringList expected;
    for (const TTableCheck& check : oracle.Tables) {
        if (check.State == TTableCheckState::Compared)
            expected << QString("%1 %2").arg(check.Table.toLower()).arg(check.SourceRows);
    }
    QStringList counted;
    for (const TTableRows& table : pair.session.CountPlannedRows(settings))
        counted << QString("%1 %2").arg(table.Table).arg(table.Rows);
    QCOMPARE(counted, expected);
}

QTEST_GUILESS_MAIN(tst_TTransferSession)
#include "tst_TTransferSession.moc"
