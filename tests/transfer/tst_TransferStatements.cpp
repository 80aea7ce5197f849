#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TSessionRun.h"
#include "TVostrelDatabase.h"
#include "TestDatabases.h"
#include "TestQueries.h"
#include "VostrelSchema.h"
#include "procAdmin.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

namespace {

const qint32 Version = VersionToNumber(vostrel::NewestVersion);

// Every statement any SQLite connection of this process starts, with the
// values bound to it, prefixed by the file's name: what the databases saw.
QStringList& Trace() {
    static QStringList lines;
    return lines;
}

int RecordStatement(unsigned, void*, void* statement, void*) {
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    const char* file = sqlite3_db_filename(sqlite3_db_handle(stmt), "main");
    char* sql = sqlite3_expanded_sql(stmt);
    // One line per statement: line breaks inside a statement are written out.
    QString text = QString::fromUtf8(sql ? sql : "(no text)");
    sqlite3_free(sql);
    text.replace('\\', "\\\\").replace('\r', "\\r").replace('\n', "\\n");
    Trace() << QFileInfo(QString::fromUtf8(file)).fileName() + ": " + text;
    return 0;
}

int TraceConnection(sqlite3* db, const char**, const void*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, RecordStatement, nullptr);
    return SQLITE_OK;
}

void Execute(db::TADOConnection& connection, const QString& sql) {
    db::TADOQuery query(&connection);
    query.SetSQL(sql);
    query.ExecSQL();
}

QStringList ReadLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

void WriteLines(const QString& path, const QStringList& lines) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write((lines.join('\n') + '\n').toUtf8());
}

// Passes when `sent` is the recorded trace; otherwise leaves it beside the
// build and fails at the first line that differs.
void CompareWithRecorded(const QStringList& sent, const QString& expected) {
    const QStringList recorded = ReadLines(QFINDTESTDATA("statements/" + expected));
    if (sent == recorded) return;
    const QString actual = QCoreApplication::applicationDirPath() + "/" + expected;
    WriteLines(actual, sent);
    qsizetype first = 0;
    while (first < sent.size() && first < recorded.size() && sent[first] == recorded[first]) ++first;
    QFAIL(qPrintable(QString("statement %1 differs (the run's trace is in %2):\nsent:     %3\nrecorded: %4")
                         .arg(first + 1)
                         .arg(actual, first < sent.size() ? sent[first] : "(end)",
                              first < recorded.size() ? recorded[first] : "(end)")));
}

}  // namespace

// What a whole transfer sends to SQLite (and, in batches, to a MariaDB
// server), statement by statement with every bound value, and the error list
// it ends with, on a generated shop (bad
// links, zero dates, empty texts, self-link trees): it must stay as it is
// recorded in the expected file, whatever the engine and the data layer do to
// go faster. A run that sends anything else leaves its own trace beside the
// build for a diff.
class tst_TransferStatements : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCOMPARE(sqlite3_auto_extension(reinterpret_cast<void (*)()>(TraceConnection)), SQLITE_OK); }

    void runSendsTheRecordedStatements_data() {
        QTest::addColumn<bool>("commitEachRow");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one transaction") << false << "one-transaction.trace";
        QTest::newRow("commit each row") << true << "commit-each-row.trace";
    }
    void runSendsTheRecordedStatements() {
        QFETCH(bool, commitEachRow);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        testdb::TVostrelDatabase::Make(testdb::TBackendKind::Sqlite, dir.filePath("source.db"),
                                       testdb::TVostrelShape::Generated(600, 16));
        testdb::TVostrelDatabase::Make(testdb::TBackendKind::Sqlite, dir.filePath("dest.db"),
                                       testdb::TVostrelShape::Generated(0, 17));

        db::TADOConnection source, dest;
        source.SetConnectionString(testdb::JetConnectionString(dir.filePath("source.db")));
        dest.SetConnectionString(testdb::JetConnectionString(dir.filePath("dest.db")));
        Trace().clear();
        source.Open();
        dest.Open();
        TSessionRun run(source, dest);
        TTransferSettings settings = WholePlan(Version);
        settings.CommitEachRow = commitEachRow;
        QCOMPARE(run.Run(settings), TTransferOutcome::Completed);
        QVERIFY2(Trace().size() > 1000, "the trace caught no run");
        // The error list is the run's other result: the same rows must be refused the same way.
        QStringList sent = Trace();
        for (const QString& line : run.Errors.Lines()) sent << "errors: " + line;

        CompareWithRecorded(sent, expected);
    }

    // The same run from SQLite into a MariaDB server, in batches: what the
    // destination session ran, as the server's general log has it, and the
    // error list.
    void batchedRunSendsTheRecordedStatements() {
        QUARNEL_REQUIRE_MARIADB();
        QTemporaryDir dir;
        testdb::TVostrelDatabase::Make(testdb::TBackendKind::Sqlite, dir.filePath("source.db"),
                                       testdb::TVostrelShape::Generated(600, 16));
        const QString destName = "statements_batched_dest";
        testdb::TVostrelDatabase::Make(testdb::TBackendKind::MariaDb, destName,
                                       testdb::TVostrelShape::Generated(0, 17));

        db::TADOConnection source, dest;
        source.SetConnectionString(testdb::JetConnectionString(dir.filePath("source.db")));
        dest.SetConnectionString(testdb::MariaDbConnectionString(destName));
        source.Open();
        dest.Open();
        // Thread ids start again with the server: the time tells this run's lines from older ones.
        const qint64 session = testdb::Number(dest, "select connection_id()");
        const QString since = testdb::Value(dest, "select cast(now(6) as char)").toString();
        Execute(dest, "set global log_output = 'TABLE'");
        Execute(dest, "set global general_log = 1");
        TSessionRun run(source, dest);
        TTransferSettings settings = WholePlan(Version);
        const TTransferOutcome outcome = run.Run(settings);
        Execute(dest, "set global general_log = 0");
        QCOMPARE(outcome, TTransferOutcome::Completed);

        QStringList sent;
        const QList<QVariantList> rows =
            testdb::Rows(dest,
                         QString("select command_type, convert(argument using utf8mb4) from mysql.general_log "
                                 "where thread_id = %1 and event_time >= '%2' and command_type in ('Query', 'Execute')")
                             .arg(session)
                             .arg(since));
        for (const QVariantList& row : rows) {
            QString text = row[1].toString();
            // The statement that turned the log off, and this query, are the test's own.
            if (text.startsWith("set global general_log") || text.startsWith("select command_type")) continue;
            text.replace(destName, "<dest>").replace('\\', "\\\\").replace('\r', "\\r").replace('\n', "\\n");
            sent << row[0].toString() + ": " + text;
        }
        QVERIFY2(sent.size() > 100, "the general log caught no run");
        for (const QString& line : run.Errors.Lines()) sent << "errors: " + line;
        CompareWithRecorded(sent, "batched-mariadb.trace");
    }
};

QTEST_GUILESS_MAIN(tst_TransferStatements)
#include "tst_TransferStatements.moc"
