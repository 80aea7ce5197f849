// The Oracle kind end to end: a data source of a private odbc.ini that
// reaches the test MariaDB server through the registered "MySQL ODBC 5.1
// Driver", opened with the connection string the program builds for that kind.

#include "TADOConnection.h"
#include "TestDatabases.h"
#include "TestQueries.h"
#include "procAdmin.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString DataSource = QStringLiteral("QuarnelTestSource");
const QString Destination = QStringLiteral("quarnel_odbc_dsn");

QString BinPath(const QString& name) { return QCoreApplication::applicationDirPath() + "/" + name; }

struct TRun {
    int Exit = -1;
    QString Output;
};

TRun Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.closeWriteChannel();
    TRun run;
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        run.Output = "did not finish: ";
    }
    run.Output += QString::fromUtf8(process.readAll());
    if (process.exitStatus() == QProcess::NormalExit) run.Exit = process.exitCode();
    return run;
}

void WriteFile(const QString& path, const QString& text) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
    file.write(text.toUtf8());
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

TBasa DataSourceBasa() {
    const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
    TBasa basa;
    basa.Kind = KindOracle;
    basa.Location = DataSource;
    basa.UserName = facts.User;
    basa.Password = facts.Password;
    return basa;
}

}  // namespace

class tst_OdbcDataSource : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void connectsAndReadsTheVersion();
    void transfersThroughTheDataSource();
    void cleanupTestCase();

private:
    QTemporaryDir dir_;
    QString source_;
};

void tst_OdbcDataSource::initTestCase() {
    QUARNEL_REQUIRE_MARIADB();
    const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
    testdb::CreateMariaDbDatabase(Destination);
    // The system's odbcinst.ini holds the driver, as on a shop's machine; only
    // the data source is the test's own, kept out of /etc and the user's home.
    // Option=3 as in the MySQL kind's own string: with found rows, an update
    // that changes no value still counts the row it matched.
    const QString odbcIni = dir_.filePath("odbc.ini");
    WriteFile(odbcIni, QString("[%1]\nDriver=MySQL ODBC 5.1 Driver\nServer=%2\nPort=%3\nDatabase=%4\nOption=3\n")
                           .arg(DataSource, facts.Host)
                           .arg(facts.Port)
                           .arg(Destination));
    qputenv("ODBCINI", odbcIni.toUtf8());

    const TRun created =
        Run(BinPath("vostrel-db"), {"create", "--kind", "mariadb", "--target", Destination, "--force"});
    QVERIFY2(created.Exit == 0, qPrintable(created.Output));
    source_ = dir_.filePath("source.db");
    const TRun demo =
        Run(BinPath("vostrel-db"), {"demo", "--kind", "sqlite", "--target", source_, "--force", "--admin-password-file",
                                    dir_.filePath("admin.pw"), "--user-password-file", dir_.filePath("user.pw")});
    QVERIFY2(demo.Exit == 0, qPrintable(demo.Output));
}

void tst_OdbcDataSource::connectsAndReadsTheVersion() {
    QUARNEL_REQUIRE_MARIADB();
    const QString text = BuildConnectionString(DataSourceBasa());
    QVERIFY2(text.startsWith("Provider=OraOLEDB.Oracle;Data Source=" + DataSource + ";User ID="), qPrintable(text));
    db::TADOConnection throughSource;
    throughSource.SetConnectionString(text);
    throughSource.Open();
    db::TADOConnection direct;
    direct.SetConnectionString(testdb::MariaDbConnectionString(Destination));
    direct.Open();
    // The version the direct MySQL string reads proves the data source reached
    // that very database, not some other one of the server.
    const QString version = ReadDatabaseVersion(&direct);
    QVERIFY(!version.isEmpty());
    direct.Execute("update system set Ver = '1.126.7-DSN'");
    const QString marked = ReadDatabaseVersion(&throughSource);
    direct.Execute("update system set Ver = '" + version + "'");
    QCOMPARE(marked, QString("1.126.7-dsn"));
}

void tst_OdbcDataSource::transfersThroughTheDataSource() {
    QUARNEL_REQUIRE_MARIADB();
    const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
    const QString sourceIni = dir_.filePath("source.ini");
    WriteFile(sourceIni, "[Database]\nKind=sqlite\nFile=" + source_ + "\n");
    const QString destIni = dir_.filePath("dest.ini");
    WriteFile(destIni, QString("[Database]\nKind=oracle\nDataSource=%1\nUser=%2\nPassword=%3\n")
                           .arg(DataSource, facts.User, facts.Password));
    const TRun transfer = Run(BinPath("quarnel-transfer"), {"--admin-user", "admin", "--admin-password-file",
                                                            dir_.filePath("admin.pw"), "--yes", sourceIni, destIni});
    QVERIFY2(transfer.Exit == 0, qPrintable(transfer.Output.right(4000)));
    QVERIFY(facts.Password.isEmpty() || !transfer.Output.contains(facts.Password));

    // Checked again from outside, through the plain MySQL connection.
    const TRun compare = Run(BinPath("vostrel-db"), {"compare", "sqlite:" + source_, "mariadb:" + Destination});
    QVERIFY2(compare.Exit == 0, qPrintable(compare.Output.right(4000)));
    db::TADOConnection direct;
    direct.SetConnectionString(testdb::MariaDbConnectionString(Destination));
    direct.Open();
    db::TADOConnection source;
    source.SetConnectionString(testdb::JetConnectionString(source_));
    source.Open();
    QVERIFY(testdb::CountRows(source, "basa") > 0);
    QCOMPARE(testdb::CountRows(direct, "basa"), testdb::CountRows(source, "basa"));
}

void tst_OdbcDataSource::cleanupTestCase() {
    if (testdb::MariaDbFacts().Available) testdb::DropMariaDbDatabase(Destination);
}

QTEST_GUILESS_MAIN(tst_OdbcDataSource)
#include "tst_OdbcDataSource.moc"
