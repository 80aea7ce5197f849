#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "THeadlessTransfer.h"
#include "TPlanFingerprint.h"
#include "TSmallDisk.h"
#include "TVostrelDatabase.h"
#include "TestDatabases.h"
#include "TransferPlan.h"
#include "VostrelSchema.h"
#include "procAdmin.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const qint32 Version = VersionToNumber(vostrel::NewestVersion);

void Generate(const QString& path, qint64 rows, quint64 seed) {
    testdb::TVostrelDatabase::Make(testdb::TBackendKind::Sqlite, path, testdb::TVostrelShape::Generated(rows, seed));
}

// The plan tables of the file: what a run that broke off must leave as it found it.
QStringList Fingerprint(const QString& path) {
    db::TADOConnection connection;
    connection.SetConnectionString(testdb::JetConnectionString(path));
    connection.Open();
    return testdb::PlanFingerprint(connection);
}

// Rows in the destination's work journal, which a run without the journal
// only empties.
void PutJournal(const QString& path) {
    db::TADOConnection connection;
    connection.SetConnectionString(testdb::JetConnectionString(path));
    connection.Open();
    connection.Execute("delete from tablelog");
    for (int i = 1; i <= 20; ++i) connection.Execute(QString("insert into tablelog (kod) values (%1)").arg(i));
}

}  // namespace

// A destination whose disk fills up during a run in one transaction. SQLite
// then rolls the transaction back by itself; the rest of the plan (the work
// journal's "delete from tablelog" among it) must not run on in auto-commit.
class tst_FullDiskTransfer : public QObject {
    Q_OBJECT
private slots:
    void fullDiskLeavesTheDestinationAsItWas_data() {
        QTest::addColumn<qint64>("headroom");
        QTest::newRow("24 KiB") << qint64(24 * 1024);
        QTest::newRow("64 KiB") << qint64(64 * 1024);
        QTest::newRow("256 KiB") << qint64(256 * 1024);
        QTest::newRow("1 MiB") << qint64(1024 * 1024);
    }
    void fullDiskLeavesTheDestinationAsItWas() {
        QFETCH(qint64, headroom);
        QTemporaryDir dir;
        Generate(dir.filePath("source.db"), 20000, 21);
        // Empty tables: the disk fills while rows are saved, not while tables are emptied.
        Generate(dir.filePath("dest.db"), 0, 22);
        PutJournal(dir.filePath("dest.db"));
        const qint64 destSize = QFileInfo(dir.filePath("dest.db")).size();
        QVERIFY2(QFileInfo(dir.filePath("source.db")).size() > 2 * headroom, "the source must not fit the headroom");
        QUARNEL_SMALL_DISK(disk, destSize + headroom);
        const QString destPath = disk.FilePath("dest.db");
        QVERIFY(QFile::copy(dir.filePath("dest.db"), destPath));
        const QStringList before = Fingerprint(destPath);

        db::TADOConnection source, dest;
        source.SetConnectionString(testdb::JetConnectionString(dir.filePath("source.db")));
        dest.SetConnectionString(testdb::JetConnectionString(destPath));
        source.Open();
        dest.Open();
        // A small cache writes pages as rows are saved, so the disk fills during a save.
        dest.Execute("PRAGMA cache_size = 16");
        QStringList messages;
        THeadlessTransfer run(source, dest);
        TTransferSession& session = run.Session;
        session.ShowMessage = [&](const QString& message) { messages << message; };
        TTransferSettings settings;
        settings.SourceVersion = Version;
        // The journal is then emptied even after a failed row.
        settings.CopyWorkJournal = false;

        QString failure;
        try {
            const TTransferOutcome outcome = session.Run(settings);
            QFAIL(outcome == TTransferOutcome::Completed ? "the run fitted the disk: no fault was tried"
                                                         : "a run the database rolled back ended as a failed row");
        } catch (const db::EDatabaseError& error) {
            failure = error.Message();
        }
        // Only what the database shows: the run's rows are gone, none "stay".
        QVERIFY2(failure.endsWith(RolledBackText({})), qPrintable(failure));
        failure += messages.join('\n');
        QVERIFY2(failure.contains("full"), qPrintable(failure));
        QVERIFY2(!failure.contains(PartialCommitNote()), qPrintable(failure));
        QVERIFY(!dest.InTransaction());
        dest.Close();
        QCOMPARE(Fingerprint(destPath), before);
    }
};

QTEST_GUILESS_MAIN(tst_FullDiskTransfer)
#include "tst_FullDiskTransfer.moc"
