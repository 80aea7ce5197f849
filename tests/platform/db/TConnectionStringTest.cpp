#include "EDatabaseError.h"
#include "TConnectionString.h"

#include <QtTest>

using namespace db;

class TConnectionStringTest : public QObject {
    Q_OBJECT

private slots:
    void valuesAreFoundByKeyIgnoringCase_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const QString jet =
            "Provider=Microsoft.Jet.OLEDB.4.0;Password=mu4kx9wa;User ID=Excel;Data Source=/home/a/Basa.mdb;"
            "Persist Security Info=True;Jet OLEDB:System database=/opt/q\\Pattern.ddw";
        const QString mysql = "Provider=MSDASQL.1;Driver={MySQL ODBC 5.1 Driver};Extended Properties=\"SERVER=h;"
                              "PORT=3306;UID=u;PWD=p=1;OPTION=3;\"";
        QTest::newRow("jet provider") << jet << "PROVIDER" << "Microsoft.Jet.OLEDB.4.0";
        QTest::newRow("jet path") << jet << "data source" << "/home/a/Basa.mdb";
        QTest::newRow("key with colon") << jet << "Jet OLEDB:System Database" << "/opt/q\\Pattern.ddw";
        QTest::newRow("braces") << mysql << "driver" << "MySQL ODBC 5.1 Driver";
        QTest::newRow("quoted with ; and =") << mysql << "Extended Properties"
                                             << "SERVER=h;PORT=3306;UID=u;PWD=p=1;OPTION=3;";
        QTest::newRow("absent") << mysql << "Data Source" << "";
        QTest::newRow("blanks around") << "  Provider = OraOLEDB.Oracle ; Data Source = orcl ;" << "data source"
                                       << "orcl";
        QTest::newRow("single quotes") << "Password='a;b';" << "password" << "a;b";
        QTest::newRow("doubled quote") << "Password=\"say \"\"hi\"\"\"" << "password" << "say \"hi\"";
        QTest::newRow("doubled brace") << "PWD={a}}b;c}" << "pwd" << "a}b;c";
        QTest::newRow("later wins") << "User ID=a;user id=b" << "User ID" << "b";
        QTest::newRow("empty pairs") << ";;Provider=x;;" << "provider" << "x";
    }
    void valuesAreFoundByKeyIgnoringCase() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const TConnectionString parsed = TConnectionString::Parse(text);
        QCOMPARE(parsed.Value(key), value);
        QCOMPARE(parsed.Has(key), !value.isEmpty());
    }

    void pairWithoutEqualsIsRefused() {
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TConnectionString::Parse("Provider=x;Data Source=/a;b.db"));
    }

    void odbcAttributesAreBracedWhenNeeded_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("attribute");
        QTest::newRow("plain") << "orcl" << "DSN=orcl;";
        QTest::newRow("semicolon") << "p;w" << "DSN={p;w};";
        QTest::newRow("brace") << "p}w" << "DSN={p}}w};";
        QTest::newRow("leading blank") << " pw" << "DSN={ pw};";
    }
    void odbcAttributesAreBracedWhenNeeded() {
        QFETCH(QString, value);
        QFETCH(QString, attribute);
        QCOMPARE(OdbcAttribute("DSN", value), attribute);
        QCOMPARE(TConnectionString::Parse(attribute).Value("dsn"), value);
    }

    void secretsAreScrubbed() {
        QCOMPARE(ScrubSecrets("login u/s3cret failed: s3cret", {"s3cret", QString()}), QString("login u/*** failed: ***"));
        QCOMPARE(ScrubSecrets("nothing here", {QString()}), QString("nothing here"));
    }
};

QTEST_GUILESS_MAIN(TConnectionStringTest)
#include "TConnectionStringTest.moc"
