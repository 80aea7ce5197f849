#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TSessionRun.h"
#include "TTransferSession.h"
#include "TVostrelDatabase.h"
#include "TWorkLogStamp.h"
#include "TestDatabases.h"
#include "TestQueries.h"
#include "VostrelSchema.h"
#include "procAdmin.h"

#include <QtTest>

using testdb::TBackendKind;
Q_DECLARE_METATYPE(TRunKind)

namespace {

const qint32 Version = VersionToNumber(vostrel::NewestVersion);
// The text the destination refuses in the refused-row cases.
const QString Refused = "отказ приемника";

// What a run leaves: its outcome, the destination's rows, the work log
// without stamps, the error list, the messages shown.
struct TRunResult {
    TTransferOutcome Outcome = TTransferOutcome::Completed;
    QStringList Checksums;
    QStringList Log;
    QStringList Errors;
    QStringList Messages;
    qint64 Inserts = 0;  // insert statements the destination session ran
    qint64 Updates = 0;  // and update statements
};

TRunResult RunInto(db::TADOConnection& source, const QString& destName, bool rowByRow, bool refuse, TRunKind kind) {
    testdb::TVostrelDatabase::Make(TBackendKind::MariaDb, destName, testdb::TVostrelShape::Generated(0, 5));
    db::TADOConnection dest;
    dest.SetConnectionString(testdb::ConnectionString(TBackendKind::MariaDb, destName));
    dest.Open();
    if (refuse) {
        db::TADOQuery alter(&dest);
        alter.SetSQL("alter table basa add constraint refused check (Polomka is null or Polomka <> '" + Refused + "')");
        alter.ExecSQL();
    }
    TSessionRun run(source, dest);
    TTransferSettings settings = WholePlan(Version);
    settings.RowByRow = rowByRow;
    TRunResult result;
    result.Outcome = run.Session.Run(settings, kind);
    // "database.table checksum": the table and its checksum are what must agree.
    for (const QString& line : testdb::Checksums(dest)) result.Checksums << line.section('.', 1);
    result.Log = testdb::Unstamped(run.Log.Lines());
    result.Errors = run.Errors.Lines();
    // The server's own text names the database it refused the row for.
    for (const QString& message : run.Messages) result.Messages << QString(message).replace(destName, "<dest>");
    const QString count = "select variable_value from information_schema.session_status where variable_name = ";
    result.Inserts = testdb::Number(dest, count + "'COM_INSERT'");
    result.Updates = testdb::Number(dest, count + "'COM_UPDATE'") + testdb::Number(dest, count + "'COM_UPDATE_MULTI'");
    return result;
}

}  // namespace

// A transfer into a MariaDB server in batches must leave exactly what the
// same transfer row by row leaves: the destination's rows (keys included),
// the work log, the error list and the messages, on a generated shop with
// bad links, zero dates, empty texts, self-link trees and PartsNaklad copied
// in descending order with links to rows copied just before it. The refused
// cases put a row the destination refuses in the middle of a batch of Basa.
class tst_BatchedTransfer : public QObject {
    Q_OBJECT
private slots:
    void batchedRunLeavesWhatRowByRowLeaves_data() {
        QTest::addColumn<TBackendKind>("sourceKind");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<TRunKind>("kind");
        QTest::newRow("sqlite source") << TBackendKind::Sqlite << false << TRunKind::Real;
        QTest::newRow("mariadb source") << TBackendKind::MariaDb << false << TRunKind::Real;
        QTest::newRow("sqlite source, refused row") << TBackendKind::Sqlite << true << TRunKind::Real;
        QTest::newRow("mariadb source, refused row") << TBackendKind::MariaDb << true << TRunKind::Real;
        QTest::newRow("mariadb source, rehearsal") << TBackendKind::MariaDb << false << TRunKind::Rehearsal;
    }
    void batchedRunLeavesWhatRowByRowLeaves() {
        QUARNEL_REQUIRE_MARIADB();
        QFETCH(TBackendKind, sourceKind);
        QFETCH(bool, refuse);
        QFETCH(TRunKind, kind);
        QTemporaryDir dir;
        const QString tag = QString(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]"), "_");
        const QString sourceWhere =
            sourceKind == TBackendKind::Sqlite ? dir.filePath("source.db") : "batched_source_" + tag;
        testdb::TVostrelDatabase::Make(sourceKind, sourceWhere, testdb::TVostrelShape::Generated(6000, 23));
        db::TADOConnection source;
        source.SetConnectionString(testdb::ConnectionString(sourceKind, sourceWhere));
        source.Open();
        // Row-by-row, a PartsNaklad row read in descending order finds the
        // larger keys it links to, copied just before it: in a batch too.
        QVERIFY(testdb::Number(source, "select count(*) from partsnaklad a join partsnaklad b on a.kodnak1 = b.kod "
                                       "where b.kod > a.kod") > 0);
        QVERIFY(testdb::CountRows(source, "basa") > 600);
        const qint64 refusedKey = testdb::Number(source, "select kod from basa order by kod limit 1 offset 300");
        if (refuse) {
            db::TADOQuery update(&source);
            update.SetSQL("update basa set Polomka = '" + Refused + "' where kod = " + QString::number(refusedKey));
            update.ExecSQL();
        }

        const TRunResult rowByRow = RunInto(source, "batched_dest_rows_" + tag, true, refuse, kind);
        const TRunResult batched = RunInto(source, "batched_dest_batches_" + tag, false, refuse, kind);

        QCOMPARE(rowByRow.Outcome, refuse ? TTransferOutcome::Aborted : TTransferOutcome::Completed);
        QCOMPARE(batched.Outcome, rowByRow.Outcome);
        QCOMPARE(batched.Checksums, rowByRow.Checksums);
        QCOMPARE(batched.Log, rowByRow.Log);
        QCOMPARE(batched.Errors, rowByRow.Errors);
        QCOMPARE(batched.Messages, rowByRow.Messages);
        // A rehearsal writes as the real run would, and takes it all back.
        if (kind == TRunKind::Rehearsal) QCOMPARE(batched.Log.last(), RehearsalRolledBackText());
        if (refuse) QVERIFY(rowByRow.Errors.last().endsWith(" равное " + QString::number(refusedKey)));
        // The two runs went different ways: one insert a row, or a few hundred
        // rows an insert; with the refused row, the rows of its batch before it
        // went again one by one (Basa's first row went alone, then its batch).
        const QString inserts = QString("%1 inserts and %2 updates batched, %3 and %4 row by row")
                                    .arg(batched.Inserts)
                                    .arg(batched.Updates)
                                    .arg(rowByRow.Inserts)
                                    .arg(rowByRow.Updates);
        qInfo("%s", qPrintable(inserts));
        QVERIFY2(refuse ? batched.Inserts > 300 && batched.Inserts * 4 < rowByRow.Inserts
                        : batched.Inserts * 20 < rowByRow.Inserts,
                 qPrintable(inserts));
        // The self-link tables come before Basa: their second passes went in batches in every case.
        QVERIFY2(batched.Updates * 5 < rowByRow.Updates, qPrintable(inserts));
    }
};

QTEST_GUILESS_MAIN(tst_BatchedTransfer)
#include "tst_BatchedTransfer.moc"
