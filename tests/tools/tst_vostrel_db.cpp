// The vostrel-db command itself: what it refuses, the demo's accounts and
// passwords, the exit codes of compare, MariaDB from the server's facts.

#include "TADOConnection.h"
#include "TBaseList.h"
#include "TDataGenerator.h"
#include "TServerConnection.h"
#include "TSessionRun.h"
#include "TUserAccounts.h"
#include "TestDatabases.h"
#include "TestQueries.h"
#include "procAdmin.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <sys/stat.h>

namespace {

struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Run under the usual umask, which leaves new files readable by everyone.
TRun VostrelDb(const QStringList& arguments) {
    QProcess process;
    process.setChildProcessModifier([] { ::umask(022); });
    process.start(VOSTREL_DB_EXE, arguments);
    if (!process.waitForFinished(120000)) qFatal("vostrel-db did not finish");
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The permission bits of `path`; -1 when it cannot be read.
int ModeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QString HashOf(db::TADOConnection& connection, const QString& login) {
    return testdb::Value(connection, "select PasswordHash from spusers where name = '" + login + "'").toString();
}

}  // namespace

class tst_vostrel_db : public QObject {
    Q_OBJECT

private slots:
    void createRefusesToReplaceAFile();
    void databaseFileIsOwnerOnly_data();
    void databaseFileIsOwnerOnly();
    void refusesWhatItCannotDo_data();
    void refusesWhatItCannotDo();
    void demoTakesPasswordsFromFiles();
    void demoPrintsPasswordsItMade();
    void generateMakesAnAdministratorWhoCanLogIn_data();
    void generateMakesAnAdministratorWhoCanLogIn();
    void compareExitsWithTheVerdict();
    void listAddsTheDemoDatabaseOnce_data();
    void listAddsTheDemoDatabaseOnce();
    void createsOnMariaDbFromTheServerFacts();

private:
    QTemporaryDir folder_;
};

void tst_vostrel_db::createRefusesToReplaceAFile() {
    const QString path = folder_.filePath("created.db");
    const QStringList create = {"create", "--kind", "sqlite", "--target", path, "--schema-version", "1.129.0"};
    QCOMPARE(VostrelDb(create).ExitCode, 0);
    db::TADOConnection connection;
    connection.SetConnectionString(testdb::JetConnectionString(path));
    connection.Open();
    QCOMPARE(ReadDatabaseVersion(&connection), QString("1.129.0"));
    connection.Execute("insert into client (name) values ('Сохранить')");
    connection.Close();

    const TRun again = VostrelDb(create);
    QCOMPARE(again.ExitCode, 2);
    QVERIFY2(again.Err.contains("--force"), qPrintable(again.Err));
    connection.Open();
    QCOMPARE(testdb::Value(connection, "select count(*) from client").toInt(), 1);
    connection.Close();

    QCOMPARE(VostrelDb(create + QStringList{"--force"}).ExitCode, 0);
    connection.Open();
    QCOMPARE(testdb::Value(connection, "select count(*) from client").toInt(), 0);
}

// A shop's data is the owner's alone, whatever the umask lets through; a
// file replaced with --force loses the wider mode it had.
void tst_vostrel_db::databaseFileIsOwnerOnly_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("replaces");
    QTest::newRow("create") << QStringList{"create"} << false;
    QTest::newRow("create --force over a 0644 file") << QStringList{"create", "--force"} << true;
    QTest::newRow("demo") << QStringList{"demo"} << false;
    QTest::newRow("generate") << QStringList{"generate", "--rows", "200", "--seed", "3"} << false;
}

void tst_vostrel_db::databaseFileIsOwnerOnly() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, replaces);
    const QString path = folder_.filePath("mode-" + QString(QTest::currentDataTag()).replace(' ', '_') + ".db");
    if (replaces) {
        WriteFile(path, QByteArray());
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther));
    }
    const TRun run = VostrelDb(arguments + QStringList{"--kind", "sqlite", "--target", path, "--admin-password-file",
                                                       path + ".admin", "--user-password-file", path + ".user"});
    QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
    QCOMPARE(QString::number(ModeOf(path), 8), QString("600"));
}

void tst_vostrel_db::refusesWhatItCannotDo_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("a password on the command line")
        << QStringList{"create", "--kind", "mariadb", "--target", "x", "--password", "secret"} << "password";
    QTest::newRow("foreign keys in SQLite")
        << QStringList{"create", "--kind", "sqlite", "--target", "f.db", "--fk"} << "--fk";
    QTest::newRow("a database name that is not a name")
        << QStringList{"create", "--kind", "mariadb", "--target", "x`; drop database y", "--host", "127.0.0.1",
                       "--port", "1",      "--user",  "u"}
        << "имя базы";
    QTest::newRow("an odd version") << QStringList{"create", "--kind",           "sqlite", "--target",
                                                   "v.db",   "--schema-version", "1.139"}
                                    << "версия «1.139»";
    QTest::newRow("no rows") << QStringList{"generate", "--kind", "sqlite", "--target", "g.db"} << "--rows";
    QTest::newRow("compare a missing file")
        << QStringList{"compare", "sqlite:/nonexistent.db", "sqlite:/x.db"} << "nonexistent";
    QTest::newRow("an unknown command") << QStringList{"copy"} << "copy";
}

void tst_vostrel_db::refusesWhatItCannotDo() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const TRun run = VostrelDb(arguments);
    QCOMPARE(run.ExitCode, 2);
    QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
}

void tst_vostrel_db::demoTakesPasswordsFromFiles() {
    const QString path = folder_.filePath("demo.db");
    const QString adminFile = folder_.filePath("admin-password");
    const QString userFile = folder_.filePath("user-password");
    WriteFile(adminFile, "Пароль Админа 7\n");
    const TRun run = VostrelDb({"demo", "--kind", "sqlite", "--target", path, "--admin-password-file", adminFile,
                                "--user-password-file", userFile});
    QCOMPARE(run.ExitCode, 0);
    QVERIFY(!run.Out.contains("Пароль Админа 7"));
    // The missing file got a new password, readable by its owner alone.
    QVERIFY2(run.Out.contains("записан в " + userFile), qPrintable(run.Out));
    QCOMPARE(QFile(userFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    const QString userPassword = vostrel::ReadSecretFile(userFile);
    QVERIFY(userPassword.size() >= 12);

    db::TADOConnection connection;
    connection.SetConnectionString(testdb::JetConnectionString(path));
    connection.Open();
    QCOMPARE(testdb::Value(connection, "select count(*) from spusers").toInt(), 2);
    const QString adminHash = HashOf(connection, vostrel::AdminLogin);
    const QString userHash = HashOf(connection, vostrel::UserLogin);
    QVERIFY(adminHash.startsWith("$argon2id$"));
    QVERIFY(vostrel::VerifyPassword(adminHash, "Пароль Админа 7"));
    QVERIFY(!vostrel::VerifyPassword(adminHash, userPassword));
    QVERIFY(vostrel::VerifyPassword(userHash, userPassword));
    const QString isAdmin =
        "select g.IsAdmin from spusers u join spusersgroup g on g.kod = u.KodUserGroup where u.name = '%1'";
    QCOMPARE(testdb::Value(connection, isAdmin.arg(vostrel::AdminLogin)).toBool(), true);
    QCOMPARE(testdb::Value(connection, isAdmin.arg(vostrel::UserLogin)).toBool(), false);

    // A few hundred rows of a shop, in Russian, every link valid.
    QVERIFY(testdb::Value(connection, "select count(*) from basa").toInt() >= 40);
    QCOMPARE(testdb::Value(connection, "select count(*) from kassa where KodClient not in (select kod from client)")
                 .toInt(),
             0);
    QVERIFY(testdb::Value(connection, "select name from spsklad order by kod")
                .toString()
                .contains(QRegularExpression("[а-яА-Я]")));
}

void tst_vostrel_db::demoPrintsPasswordsItMade() {
    const QString path = folder_.filePath("demo-printed.db");
    const TRun run = VostrelDb({"demo", "--kind", "sqlite", "--target", path});
    QCOMPARE(run.ExitCode, 0);
    db::TADOConnection connection;
    connection.SetConnectionString(testdb::JetConnectionString(path));
    connection.Open();
    for (const char* login : {vostrel::AdminLogin, vostrel::UserLogin}) {
        const QRegularExpressionMatch printed =
            QRegularExpression(QString("Пароль пользователя %1: (\\S+)").arg(login)).match(run.Out);
        QVERIFY2(printed.hasMatch(), qPrintable(run.Out));
        QCOMPARE(run.Out.count(printed.captured(1)), 1);
        QVERIFY(vostrel::VerifyPassword(HashOf(connection, login), printed.captured(1)));
    }
}

void tst_vostrel_db::generateMakesAnAdministratorWhoCanLogIn_data() {
    QTest::addColumn<bool>("fileNamed");
    QTest::addColumn<bool>("fileExists");
    QTest::newRow("no file named: one beside the database") << false << false;
    QTest::newRow("named, missing: written there") << true << false;
    QTest::newRow("named, present: read") << true << true;
}

void tst_vostrel_db::generateMakesAnAdministratorWhoCanLogIn() {
    QFETCH(bool, fileNamed);
    QFETCH(bool, fileExists);
    const QString path = folder_.filePath(QString("gen-%1-%2.db").arg(fileNamed).arg(fileExists));
    const QString passwordFile =
        fileNamed ? folder_.filePath(QString("gen-admin-%1").arg(fileExists)) : path + ".admin-password";
    if (fileExists) WriteFile(passwordFile, "Пароль Админа 8\n");
    QStringList arguments = {"generate", "--kind", "sqlite", "--target", path, "--rows", "30000", "--seed", "4"};
    if (fileNamed) arguments << "--admin-password-file" << passwordFile;
    const TRun run = VostrelDb(arguments);
    QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
    QVERIFY(QFile::exists(passwordFile));
    const QString password = vostrel::ReadSecretFile(passwordFile);
    QVERIFY(!password.isEmpty());
    if (fileExists) {
        QCOMPARE(password, QString("Пароль Админа 8"));
    } else {
        QCOMPARE(QFile(passwordFile).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::Permissions());
        QVERIFY2(run.Out.contains("записан в " + passwordFile), qPrintable(run.Out));
    }
    QVERIFY2(!run.Out.contains(password), qPrintable(run.Out));

    db::TADOConnection connection;
    connection.SetConnectionString(testdb::JetConnectionString(path));
    connection.Open();
    QVERIFY(vostrel::VerifyPassword(HashOf(connection, vostrel::AdminLogin), password));
    const QString isAdmin =
        "select g.IsAdmin from spusers u join spusersgroup g on g.kod = u.KodUserGroup where u.name = '%1'";
    QCOMPARE(testdb::Value(connection, isAdmin.arg(vostrel::AdminLogin)).toBool(), true);
    // Every account has a name to choose in the login list (this seed once drew an empty one).
    QVERIFY(testdb::Value(connection, "select count(*) from spusers").toInt() > 2);
    QCOMPARE(testdb::Value(connection, "select count(*) from spusers where name is null or trim(name) = ''").toInt(),
             0);
}

void tst_vostrel_db::listAddsTheDemoDatabaseOnce_data() {
    QTest::addColumn<QByteArray>("before");  // %1 stands for the demo database's file
    QTest::newRow("no list yet") << QByteArray();
    QTest::newRow("listed unquoted, by an older demo script")
        << QByteArray("[Base1]\nName=Демо-база Vostrel\nKind=0\nFile=%1\n\n");
    QTest::newRow("saved by the start-up dialog")
        << QByteArray("[Base1]\nName=\"Склад\"\nKind=\"0\"\nFile=\"/srv/sklad.db\"\n\n"
                      "[Base2]\nName=\"Демо-база Vostrel\"\nKind=\"0\"\nFile=\"%1\"\n");
    QTest::newRow("another database only")
        << QByteArray("[Base1]\nName=\"Склад\"\nKind=\"0\"\nFile=\"/srv/sklad.db\"\n");
}

void tst_vostrel_db::listAddsTheDemoDatabaseOnce() {
    QFETCH(QByteArray, before);
    QTemporaryDir folder;
    const QString ini = folder.filePath("BaseList.ini");
    const QString demo = folder.filePath("demo/vostrel.db");
    if (!before.isEmpty()) WriteFile(ini, QString::fromUtf8(before).arg(demo).toUtf8());
    const QStringList list = {"list", "--base-list", ini, "--name", "Демо-база Vostrel", "--file", demo};
    for (int run = 1; run <= 2; ++run) {
        const TRun listed = VostrelDb(list);
        QVERIFY2(listed.ExitCode == 0, qPrintable(listed.Err));
        const QList<TBaseEntry> bases = ReadBaseList(ini);
        int demos = 0;
        for (const TBaseEntry& base : bases) demos += base.File == demo ? 1 : 0;
        QCOMPARE(demos, 1);
        QCOMPARE(bases.size(), before.contains("sklad") ? 2 : 1);
        if (before.contains("sklad")) QCOMPARE(bases.first().File, QString("/srv/sklad.db"));
        // The start-up dialog saves the list again between runs, quoting every value.
        WriteBaseList(ini, bases);
    }
}

void tst_vostrel_db::compareExitsWithTheVerdict() {
    const QString source = folder_.filePath("cmp-src.db");
    const QString dest = folder_.filePath("cmp-dst.db");
    QCOMPARE(VostrelDb({"generate", "--kind", "sqlite", "--target", source, "--rows", "2000", "--seed", "9"}).ExitCode,
             0);
    QCOMPARE(VostrelDb({"create", "--kind", "sqlite", "--target", dest}).ExitCode, 0);
    db::TADOConnection src, dst;
    src.SetConnectionString(testdb::JetConnectionString(source));
    dst.SetConnectionString(testdb::JetConnectionString(dest));
    src.Open();
    dst.Open();
    const TTransferSettings settings = WholePlan(VersionToNumber(vostrel::NewestVersion));
    TSessionRun run(src, dst);
    QCOMPARE(run.Run(settings), TTransferOutcome::Completed);

    const QStringList compare = {"compare", "sqlite:" + source, "sqlite:" + dest, "--table-log"};
    const TRun equal = VostrelDb(compare);
    QCOMPARE(equal.ExitCode, 0);
    QVERIFY2(equal.Out.contains("Проверка пройдена: приемник совпадает с источником, таблиц проверено: 52"),
             qPrintable(equal.Out));
    QVERIFY(equal.Out.contains(QRegularExpression("\nOK +Basa +\\d+ +\\d+ +\\d+")));

    // Without --table-log the copied journal should have been emptied.
    const TRun journal = VostrelDb({"compare", "sqlite:" + source, "sqlite:" + dest});
    QCOMPARE(journal.ExitCode, 1);
    QVERIFY(journal.Out.contains(QRegularExpression("РАСХОЖДЕНИЕ +TableLog .* должна быть пустой")));

    dst.Execute("update basa set Summa = coalesce(Summa, 0) + 1 where kod = (select max(kod) from basa)");
    const TRun changed = VostrelDb(compare);
    QCOMPARE(changed.ExitCode, 1);
    QVERIFY2(changed.Out.contains(QRegularExpression("РАСХОЖДЕНИЕ +Basa .* поле Summa")), qPrintable(changed.Out));
    QVERIFY(changed.Out.contains("Проверка НЕ пройдена: таблиц с расхождениями: 1 из 52"));

    // Without the run's keys it can only assume how the rows were paired, and says so.
    const TRun usage = VostrelDb({"--help"});
    QVERIFY2(usage.Out.contains("считается, что ПРИЕМНИК заполнен одним переносом из ИСТОЧНИКА"),
             qPrintable(usage.Out));
}

void tst_vostrel_db::createsOnMariaDbFromTheServerFacts() {
    QUARNEL_REQUIRE_MARIADB();
    // The test server's facts file names the server and its password.
    const QStringList create = {"create", "--kind",           "mariadb", "--target", "tst_vostrel_db_cli",
                                "--fk",   "--schema-version", "1.135.0", "--force"};
    testdb::DropAtExit("tst_vostrel_db_cli");
    const TRun run = VostrelDb(create);
    QVERIFY2(run.ExitCode == 0, qPrintable(run.Err));
    db::TADOConnection connection;
    connection.SetConnectionString(testdb::MariaDbConnectionString("tst_vostrel_db_cli"));
    connection.Open();
    QCOMPARE(ReadDatabaseVersion(&connection), QString("1.135.0"));
    QCOMPARE(testdb::Value(connection, "select count(*) from information_schema.TABLES where TABLE_SCHEMA = "
                                       "'tst_vostrel_db_cli' and TABLE_NAME = 'spkassapayform'")
                 .toInt(),
             0);
    QCOMPARE(testdb::Value(connection, "select count(*) from information_schema.TABLES where TABLE_SCHEMA = "
                                       "'tst_vostrel_db_cli' and TABLE_NAME = 'clientcategory'")
                 .toInt(),
             1);
    connection.Close();

    const TRun exists = VostrelDb(create.mid(0, create.size() - 1));
    QCOMPARE(exists.ExitCode, 2);
    QVERIFY2(exists.Err.contains("база уже есть"), qPrintable(exists.Err));

    // A password file overrides the facts; the server's refusal never shows it.
    const QString wrong = folder_.filePath("wrong-password");
    WriteFile(wrong, "Wr0ng-Secret\n");
    const TRun refused = VostrelDb(create + QStringList{"--password-file", wrong});
    QCOMPARE(refused.ExitCode, 2);
    QVERIFY2(refused.Err.contains("Access denied"), qPrintable(refused.Err));
    QVERIFY(!refused.Err.contains("Wr0ng-Secret"));
}

QTEST_GUILESS_MAIN(tst_vostrel_db)
#include "tst_vostrel_db.moc"
