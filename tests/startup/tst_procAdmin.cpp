#include "procAdmin.h"

#include "DGlobal.h"
#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TConnectionString.h"
#include "TIniFile.h"
#include "TVostrelDatabase.h"
#include "TestDatabases.h"
#include "TestQueries.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <future>
#include <sys/stat.h>

using testdb::TBackendKind;
using testdb::TVostrelDatabase;
using testdb::TVostrelShape;

namespace {

void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

const QString JetTail = ";Persist Security Info=True;Jet OLEDB:System database=/opt/vostrel/Pattern.ddw";

}  // namespace

class TestProcAdmin : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void BuildConnectionStringCases_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QByteArray>("options");  // options.ini; empty: no file
        QTest::addColumn<QString>("expected");

        const QString jet4 = "Provider=Microsoft.Jet.OLEDB.4.0;Password=mu4kx9wa;User ID=Excel;Data Source=";
        QTest::newRow("MySQL defaults")
            << "SERVER=db;PORT=3306;DATABASE=vostrel;" << 1 << "admin"
            << "s3cret"
            << ""
            << "" << QByteArray()
            << "Provider=MSDASQL.1;Driver={MySQL ODBC 5.1 Driver};Extended Properties=\"SERVER=db;PORT=3306;"
               "DATABASE=vostrel;UID=admin;PWD=s3cret;OPTION=3;\"";
        QTest::newRow("MySQL provider and driver given")
            << "SERVER=db;" << 1 << "u"
            << "p"
            << "MSDASQL"
            << "MariaDB Unicode" << QByteArray()
            << "Provider=MSDASQL;Driver={MariaDB Unicode};Extended Properties=\"SERVER=db;UID=u;PWD=p;OPTION=3;\"";
        QTest::newRow("MySQL location loses every double quote")
            << "SERVER=\"db\";DATABASE=\"v\"\";" << 1 << "u"
            << "p"
            << ""
            << "" << QByteArray()
            << "Provider=MSDASQL.1;Driver={MySQL ODBC 5.1 Driver};Extended Properties=\"SERVER=db;DATABASE=v;"
               "UID=u;PWD=p;OPTION=3;\"";
        QTest::newRow("MySQL empty user and password keep their attributes")
            << "" << 1 << ""
            << ""
            << ""
            << "" << QByteArray()
            << "Provider=MSDASQL.1;Driver={MySQL ODBC 5.1 Driver};Extended Properties=\"UID=;PWD=;OPTION=3;\"";
        QTest::newRow("Oracle default provider, location unchanged")
            << "OR\"CL" << 2 << "scott"
            << "tiger"
            << ""
            << "ignored driver" << QByteArray()
            << "Provider=OraOLEDB.Oracle;Data Source=OR\"CL;User ID=scott;Password=tiger;";
        QTest::newRow("Oracle provider given")
            << "ORCL" << 2 << ""
            << ""
            << "MSDAORA"
            << "" << QByteArray() << "Provider=MSDAORA;Data Source=ORCL;User ID=;Password=;";
        QTest::newRow("Jet kind 0") << "/data/ba\"se.sqlite" << 0 << "u"
                                    << "p"
                                    << "Other.Provider"
                                    << "d" << QByteArray() << jet4 + "/data/ba\"se.sqlite" + JetTail;
        QTest::newRow("Jet kind 3") << "/b.sqlite" << 3 << ""
                                    << ""
                                    << ""
                                    << "" << QByteArray() << jet4 + "/b.sqlite" + JetTail;
        QTest::newRow("Jet kind -1") << "/b.sqlite" << -1 << ""
                                     << ""
                                     << ""
                                     << "" << QByteArray() << jet4 + "/b.sqlite" + JetTail;
        const QString jet351 = "Provider=Microsoft.Jet.OLEDB.3.51;Password=mu4kx9wa;User ID=Excel;Data Source=";
        QTest::newRow("VersionDriver 3.51")
            << "/b" << 0 << ""
            << ""
            << ""
            << "" << QByteArray("[General]\nVersionDriver=3.51\n") << jet351 + "/b" + JetTail;
        QTest::newRow("VersionDriver 4.00 is not 4.0")
            << "/b" << 0 << ""
            << ""
            << ""
            << "" << QByteArray("[General]\nVersionDriver=4.00\n") << jet4 + "/b" + JetTail;
        QTest::newRow("VersionDriver 3.5")
            << "/b" << 0 << ""
            << ""
            << ""
            << "" << QByteArray("[general]\nversiondriver=3.5\n") << jet4 + "/b" + JetTail;
        QTest::newRow("JetPassword setting")
            << "/b" << 0 << ""
            << ""
            << ""
            << "" << QByteArray("[General]\nJetPassword=other\nVersionDriver=3.51\n")
            << "Provider=Microsoft.Jet.OLEDB.3.51;Password=other;User ID=Excel;Data Source=/b" + JetTail;
    }
    void BuildConnectionStringCases() {
        QFETCH(QString, location);
        QFETCH(int, kind);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, provider);
        QFETCH(QString, driver);
        QFETCH(QByteArray, options);
        QFETCH(QString, expected);
        OptionsIniPath = dir_.filePath(QTest::currentDataTag() + QString(".ini"));
        if (!options.isEmpty()) WriteFile(OptionsIniPath, options);
        ExePath = "/opt/vostrel/quarnel";
        const TBasa basa{location, kind, user, password, provider, driver};
        QCOMPARE(BuildConnectionString(basa), expected);
        // The defaults filled in stay in the function's own copy.
        QCOMPARE(basa.Provider, provider);
        QCOMPARE(basa.Driver, driver);
    }

    // Values that hold the strings' own syntax reach the database whole and
    // change no other attribute.
    void PastedValuesStayValues_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("jetPassword");
        QTest::newRow("Jet path with an attribute") << 0 << "/d/a.sqlite;Data Source=/d/other.sqlite"
                                                    << ""
                                                    << ""
                                                    << "mu4kx9wa";
        QTest::newRow("Jet path in quotes") << 0 << "\"/d/a.sqlite\""
                                            << ""
                                            << ""
                                            << "mu4kx9wa";
        QTest::newRow("Jet path with blanks") << 0 << " /d/a b.sqlite "
                                              << ""
                                              << ""
                                              << "mu4kx9wa";
        QTest::newRow("JetPassword with ;") << 0 << "/d/a.sqlite"
                                            << ""
                                            << ""
                                            << "a;b";
        QTest::newRow("JetPassword naming a provider") << 0 << "/d/a.sqlite"
                                                       << ""
                                                       << ""
                                                       << "x;Provider=MSDASQL;";
        QTest::newRow("JetPassword in quotes") << 0 << "/d/a.sqlite"
                                               << ""
                                               << ""
                                               << "'q'";
        QTest::newRow("MySQL password of syntax") << 1 << "SERVER=db;DATABASE=v;"
                                                  << "u;x"
                                                  << "a;b}c{d\"e"
                                                  << "";
        QTest::newRow("MySQL password naming a server") << 1 << "SERVER=db;"
                                                        << "u"
                                                        << "p;SERVER=evil"
                                                        << "";
        QTest::newRow("Oracle values of syntax") << 2 << "ds;x"
                                                 << "\"u\""
                                                 << "p;Provider=x"
                                                 << "";
    }
    void PastedValuesStayValues() {
        QFETCH(int, kind);
        QFETCH(QString, location);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, jetPassword);
        OptionsIniPath = dir_.filePath(QTest::currentDataTag() + QString(".ini"));
        TIniFile options(OptionsIniPath);
        options.WriteString("General", "JetPassword", jetPassword);
        options.UpdateFile();
        ExePath = "/opt/vost;rel/quarnel";
        const QString text = BuildConnectionString(TBasa{location, kind, user, password, {}, {}});
        const db::TConnectionString outer = db::TConnectionString::Parse(text);
        if (kind == 0) {
            QVERIFY(outer.Value("Provider").startsWith("Microsoft.Jet.OLEDB."));
            QCOMPARE(outer.Value("Data Source"), location);
            QCOMPARE(outer.Value("Password"), jetPassword);
            QCOMPARE(outer.Value("Jet OLEDB:System database"), QString("/opt/vost;rel/Pattern.ddw"));
        } else if (kind == 1) {
            QCOMPARE(outer.Value("Provider"), QString("MSDASQL.1"));
            const db::TConnectionString inner = db::TConnectionString::Parse(outer.Value("Extended Properties"));
            QCOMPARE(inner.Value("UID"), user);
            QCOMPARE(inner.Value("PWD"), password);
            QCOMPARE(inner.Value("SERVER"), QString("db"));
            QCOMPARE(inner.Value("OPTION"), QString("3"));
        } else {
            QCOMPARE(outer.Value("Provider"), QString("OraOLEDB.Oracle"));
            QCOMPARE(outer.Value("Data Source"), location);
            QCOMPARE(outer.Value("User ID"), user);
            QCOMPARE(outer.Value("Password"), password);
        }
    }

    void ValuesNoStringCarriesAreRefusedByName_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("jetPassword");
        QTest::addColumn<QString>("setting");
        QTest::newRow("JetPassword with NUL") << 0 << "" << QString("a") + QChar(0) + "b"
                                              << "JetPassword в ";
        QTest::newRow("MySQL password with blanks at its ends") << 1 << " pw "
                                                                << ""
                                                                << "Пароль базы данных";
        QTest::newRow("Oracle password with NUL") << 2 << QString("a") + QChar(0) << ""
                                                  << "Пароль базы данных";
    }
    void ValuesNoStringCarriesAreRefusedByName() {
        QFETCH(int, kind);
        QFETCH(QString, password);
        QFETCH(QString, jetPassword);
        QFETCH(QString, setting);
        OptionsIniPath = dir_.filePath(QTest::currentDataTag() + QString(".ini"));
        TIniFile options(OptionsIniPath);
        options.WriteString("General", "JetPassword", jetPassword);
        options.UpdateFile();
        try {
            BuildConnectionString(TBasa{"x", kind, "u", password, {}, {}});
            QFAIL("a connection string was built");
        } catch (const db::EDatabaseError& error) {
            QVERIFY2(error.Message().startsWith(setting), qPrintable(error.Message()));
            if (kind == 0) QVERIFY(error.Message().contains(OptionsIniPath));
        }
    }

    // An options file that is a FIFO reads as absent, at once: Jet gets its defaults.
    void OptionsFifoGivesTheDefaults() {
        OptionsIniPath = dir_.filePath("fifo-options.ini");
        QCOMPARE(mkfifo(QFile::encodeName(OptionsIniPath).constData(), 0600), 0);
        ExePath = "/opt/vostrel/quarnel";
        auto building = std::async(std::launch::async, [] {
            return BuildConnectionString(TBasa{"/b", 0, {}, {}, {}, {}});
        });
        if (building.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            qFatal("reading the FIFO options file did not come back");
        QCOMPARE(building.get(),
                 "Provider=Microsoft.Jet.OLEDB.4.0;Password=mu4kx9wa;User ID=Excel;Data Source=/b" + JetTail);
    }

    void PasswordOfSyntaxLogsIn() {
        QUARNEL_REQUIRE_MARIADB();
        const QString password = "a;b}c{d\"e";
        const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
        db::TADOConnection admin;
        admin.SetConnectionString(testdb::MariaDbConnectionString(QString()));
        admin.Open();
        admin.Execute("drop user if exists 'tst_procadmin_syntax'@'%'");
        admin.Execute("create user 'tst_procadmin_syntax'@'%' identified by 'a;b}c{d\"e'");
        const auto dropUser = qScopeGuard([&] { admin.Execute("drop user if exists 'tst_procadmin_syntax'@'%'"); });
        db::TADOConnection connection;
        connection.SetConnectionString(
            BuildConnectionString(TBasa{QString("SERVER=%1;PORT=%2;").arg(facts.Host).arg(facts.Port),
                                        1,
                                        "tst_procadmin_syntax",
                                        password,
                                        {},
                                        {}}));
        connection.Open();
        QVERIFY(testdb::Value(connection, "select current_user()").toString().startsWith("tst_procadmin_syntax@"));
    }

    // Whatever the folder layout, the system database lies beside the executable.
    void JetSystemDatabaseIsBesideTheExecutable_data() {
        QTest::addColumn<QString>("exePath");
        QTest::addColumn<QString>("systemDatabase");
        QTest::newRow("deep") << "/a/b/c/quarnel"
                              << "/a/b/c/Pattern.ddw";
        QTest::newRow("root") << "/quarnel"
                              << "/Pattern.ddw";
    }
    void JetSystemDatabaseIsBesideTheExecutable() {
        QFETCH(QString, exePath);
        QFETCH(QString, systemDatabase);
        OptionsIniPath.clear();
        ExePath = exePath;
        QVERIFY(BuildConnectionString(TBasa{"/x", 0, {}, {}, {}, {}})
                    .endsWith(";Jet OLEDB:System database=" + systemDatabase));
    }

    void VersionToNumberCases_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::newRow("1.126.0") << "1.126.0" << 1012600;
        QTest::newRow("1.118") << "1.118" << 1011800;
        QTest::newRow("1.126.0.7") << "1.126.0.7" << 1012600;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("x1.126.0") << "x1.126.0" << 12600;
        QTest::newRow("1.117.100") << "1.117.100" << 1011800;
        QTest::newRow("1.118.0") << "1.118.0" << 1011800;
        QTest::newRow("1.125.99") << "1.125.99" << 1012599;
        QTest::newRow("1") << "1" << 1000000;
        QTest::newRow("signs") << "+1.-2.+3" << 1000000 - 200 + 3;
        QTest::newRow("negative major") << "-1.0.0" << -1000000;
        QTest::newRow("bare sign is 0") << "-.5.5" << 505;
        QTest::newRow("space is not a digit") << " 1.2.3" << 203;
        QTest::newRow("empty parts") << "1..5" << 1000005;
        QTest::newRow("trailing dot") << "2." << 2000000;
        QTest::newRow("letters after digits") << "1.126b.0" << 1000000;
        QTest::newRow("part beyond 32 bits is 0") << "1.4294967296.7" << 1000007;
        QTest::newRow("largest part") << "0.0.2147483647" << 2147483647;
        QTest::newRow("saturates high") << "2148.0.0" << 2147483647;
        QTest::newRow("saturates with minor") << "1.2147483647.0" << 2147483647;
        QTest::newRow("saturates low") << "-2148.0.0" << int(INT32_MIN);
        QTest::newRow("most negative part") << "0.0.-2147483648" << int(INT32_MIN);
    }
    void VersionToNumberCases() {
        QFETCH(QString, text);
        QFETCH(int, number);
        QCOMPARE(VersionToNumber(text), number);
    }

    void ReadIniStringCases_data() {
        QTest::addColumn<QByteArray>("content");  // empty: no file
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const QByteArray ini = "; comment\n[General]\nVersionDriver = 3.51 \nEmpty=\nQuoted=\"  x  \"\n"
                               "[Общие]\nКлюч=значение\n[General]\nVersionDriver=second\n";
        QTest::newRow("missing file") << QByteArray() << "General"
                                      << "VersionDriver"
                                      << "default";
        QTest::newRow("found, trimmed") << ini << "General"
                                        << "VersionDriver"
                                        << "3.51";
        QTest::newRow("letter case of section and key") << ini << "GENERAL"
                                                        << "versiondriver"
                                                        << "3.51";
        QTest::newRow("Cyrillic letter case") << ini << "ОБЩИЕ"
                                              << "ключ"
                                              << "значение";
        QTest::newRow("missing section") << ini << "Other"
                                         << "VersionDriver"
                                         << "default";
        QTest::newRow("missing key") << ini << "General"
                                     << "Missing"
                                     << "default";
        QTest::newRow("present but empty") << ini << "General"
                                           << "Empty"
                                           << "";
        QTest::newRow("quotes removed") << ini << "General"
                                        << "Quoted"
                                        << "  x  ";
        QTest::newRow("comment is no key") << ini << "General"
                                           << "; comment"
                                           << "default";
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[General]\r\nKey=v\r\n") << "General"
                                         << "Key"
                                         << "v";
        // "[Общие]", "Ключ=значение" as Windows writes them.
        QTest::newRow("Windows-1251") << QByteArray("[\xCE\xE1\xF9\xE8\xE5]\r\n\xCA\xEB\xFE\xF7="
                                                    "\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n")
                                      << "общие"
                                      << "КЛЮЧ"
                                      << "значение";
    }
    void ReadIniStringCases() {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString file = dir_.filePath(QTest::currentDataTag() + QString(".ini"));
        if (!content.isEmpty()) WriteFile(file, content);
        QCOMPARE(ReadIniString(key, "default", section, file), value);
    }

    void ReadIniStringWithoutFileReadsOptionsIni() {
        OptionsIniPath = dir_.filePath("options.ini");
        WriteFile(OptionsIniPath, "[General]\nVersionDriver=3.51\n");
        QCOMPARE(ReadIniString("VersionDriver", "4.0", "General"), QString("3.51"));
        OptionsIniPath = dir_.filePath("absent.ini");
        QCOMPARE(ReadIniString("VersionDriver", "4.0", "General"), QString("4.0"));
    }

    // Versions differing only in letter case, Cyrillic included, read the same.
    void ReadDatabaseVersionLowerCases() {
        const QString upper = dir_.filePath("upper.sqlite");
        const QString lower = dir_.filePath("lower.sqlite");
        TVostrelDatabase::Make(TBackendKind::Sqlite, upper, TVostrelShape::UsersOf("1.126.0-БЕТА"));
        TVostrelDatabase::Make(TBackendKind::Sqlite, lower, TVostrelShape::UsersOf("1.126.0-бета"));
        db::TADOConnection a, b;
        a.SetConnectionString(testdb::JetConnectionString(upper));
        b.SetConnectionString(testdb::JetConnectionString(lower));
        a.Open();
        b.Open();
        QCOMPARE(ReadDatabaseVersion(&a), QString("1.126.0-бета"));
        QCOMPARE(ReadDatabaseVersion(&b), QString("1.126.0-бета"));
        QVERIFY(a.Connected());
    }

    void ReadDatabaseVersionUsesADOConnection1ByDefault() {
        const QString file = dir_.filePath("default.sqlite");
        TVostrelDatabase::Make(TBackendKind::Sqlite, file, TVostrelShape::UsersOf("1.118.3"));
        TDataGlobal module;
        DataGlobal = &module;
        module.ADOConnection1.SetConnectionString(testdb::JetConnectionString(file));
        module.ADOConnection1.Open();
        QCOMPARE(ReadDatabaseVersion(), QString("1.118.3"));
        DataGlobal = nullptr;
    }

    void ReadDatabaseVersionPassesTheDatabaseErrorOn() {
        TVostrelDatabase base(TBackendKind::Sqlite, dir_.filePath("nosystem.sqlite"),
                              TVostrelShape::UsersOf(QString()));
        db::TADOConnection& connection = base.Connection();
        try {
            ReadDatabaseVersion(&connection);
            QFAIL("a database without system gave a version");
        } catch (const db::EDatabaseError& error) {
            QVERIFY2(error.Message().contains("system"), qPrintable(error.Message()));
        }
        QVERIFY(connection.Connected());
    }

    void ReadDatabaseVersionOnMariaDb() {
        QUARNEL_REQUIRE_MARIADB();
        db::TADOConnection connection;
        connection.SetConnectionString(TVostrelDatabase::Make(TBackendKind::MariaDb, "tst_procadmin_version",
                                                              TVostrelShape::UsersOf("1.126.0-RC")));
        connection.Open();
        QCOMPARE(ReadDatabaseVersion(&connection), QString("1.126.0-rc"));
        QCOMPARE(VersionToNumber(ReadDatabaseVersion(&connection)), 1012600);
        connection.Close();
        testdb::DropMariaDbDatabase("tst_procadmin_version");
    }
};

QTEST_MAIN(TestProcAdmin)
#include "tst_procAdmin.moc"
