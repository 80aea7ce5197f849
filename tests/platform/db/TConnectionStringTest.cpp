/*
 * Checks how a connection string is parsed into values, split into its written parts and built up
 * again, and how secrets are masked in messages. Qt Test runs each slot once per row of the table
 * filled by the slot of the same name ending in _data, so the names and types fetched must match
 * the columns added there. The slots share no state and open no database.
 */
#include "TConnectionString.h"
#include "EDatabaseError.h"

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
        // The quoted value is itself a list of pairs, so its inner semicolons and equals signs
        // must not end it or start new keys.
        const QString mysql = "Provider=MSDASQL.1;Driver={MySQL ODBC 5.1 Driver};Extended Properties=\"SERVER=h;"
                              "PORT=3306;UID=u;PWD=p=1;OPTION=3;\"";
        QTest::newRow("jet provider") << jet << "PROVIDER"
                                      << "Microsoft.Jet.OLEDB.4.0";
        QTest::newRow("jet path") << jet << "data source"
                                  << "/home/a/Basa.mdb";
        QTest::newRow("key with colon") << jet << "Jet OLEDB:System Database"
                                        << "/opt/q\\Pattern.ddw";
        QTest::newRow("braces") << mysql << "driver"
                                << "MySQL ODBC 5.1 Driver";
        QTest::newRow("quoted with ; and =") << mysql << "Extended Properties"
                                             << "SERVER=h;PORT=3306;UID=u;PWD=p=1;OPTION=3;";
        QTest::newRow("absent") << mysql << "Data Source"
                                << "";
        QTest::newRow("blanks around") << "  Provider = OraOLEDB.Oracle ; Data Source = orcl ;"
                                       << "data source"
                                       << "orcl";
        QTest::newRow("single quotes") << "Password='a;b';"
                                       << "password"
                                       << "a;b";
        QTest::newRow("doubled quote") << "Password=\"say \"\"hi\"\"\""
                                       << "password"
                                       << "say \"hi\"";
        // The first closing brace is doubled and so stands for one literal brace; the semicolon
        // after it is still inside, and the last brace ends the value.
        QTest::newRow("doubled brace") << "PWD={a}}b;c}"
                                       << "pwd"
                                       << "a}b;c";
        QTest::newRow("later wins") << "User ID=a;user id=b"
                                    << "User ID"
                                    << "b";
        QTest::newRow("empty pairs") << ";;Provider=x;;"
                                     << "provider"
                                     << "x";
    }
    void valuesAreFoundByKeyIgnoringCase() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const TConnectionString parsed = TConnectionString::Parse(text);
        QCOMPARE(parsed.Value(key), value);
        // An empty expected value means the key is absent, so this table cannot describe a key
        // that is present with an empty value.
        QCOMPARE(parsed.Has(key), !value.isEmpty());
    }

    void pairWithoutEqualsIsRefused() {
        // The bare semicolon ends the path at "/a" and leaves "b.db" without an equals sign;
        // throwing avoids going on with a shortened path.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TConnectionString::Parse("Provider=x;Data Source=/a;b.db"));
    }

    // Each part as written, in order: what a reader that keeps the text (not
    // the value) of a pair relies on.
    void partsAreSplitAsWritten_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("parts");  // key, "=" and the text, or the key alone
        // Doubled braces stay doubled here, and both SERVER parts are kept, whereas Value gives
        // the later one. The empty part between two semicolons yields nothing.
        QTest::newRow("braces kept, blanks trimmed, key twice")
            << " Driver = {A;B}} C} ;SERVER=a;;SERVER=b" << QStringList{"Driver={A;B}} C}", "SERVER=a", "SERVER=b"};
        QTest::newRow("quotes kept, = in a value")
            << "PWD='x;y';DATABASE=x=y;" << QStringList{"PWD='x;y'", "DATABASE=x=y"};
        // Split passes on what Parse refuses: a part without an equals sign comes back with
        // HasValue false.
        QTest::newRow("a part without =")
            << "SERVER=db; NOVALUE ;=lone" << QStringList{"SERVER=db", "NOVALUE", "=lone"};
    }
    void partsAreSplitAsWritten() {
        QFETCH(QString, text);
        QFETCH(QStringList, parts);
        QStringList split;
        for (const TConnectionString::TWrittenPair& pair : TConnectionString::Split(text))
            split << (pair.HasValue ? pair.Key + "=" + pair.Text : pair.Key);
        QCOMPARE(split, parts);
    }

    void odbcAttributesAreBracedWhenNeeded_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("attribute");
        QTest::newRow("plain") << "orcl"
                               << "DSN=orcl;";
        QTest::newRow("semicolon") << "p;w"
                                   << "DSN={p;w};";
        QTest::newRow("brace") << "p}w"
                               << "DSN={p}}w};";
        // Parsing trims blanks around a bare value, so without braces the leading blank would be
        // lost.
        QTest::newRow("leading blank") << " pw"
                                       << "DSN={ pw};";
    }
    void odbcAttributesAreBracedWhenNeeded() {
        QFETCH(QString, value);
        QFETCH(QString, attribute);
        QCOMPARE(OdbcAttribute("DSN", value), attribute);
        // Reading the attribute back proves that the braces and doubling are undone exactly: "p}w"
        // is written as {p}}w} and returns as "p}w".
        QCOMPARE(TConnectionString::Parse(attribute).Value("dsn"), value);
    }

    void secretsAreScrubbed_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("secrets");
        QTest::addColumn<QString>("scrubbed");
        // The null string among the secrets must match nothing.
        QTest::newRow("whole tokens") << "login u/s3cret failed: s3cret" << QStringList{"s3cret", QString()}
                                      << "login u/*** failed: ***";
        QTest::newRow("no secret") << "nothing here" << QStringList{QString()} << "nothing here";
        // The letter inside "specified" stays; only the one standing alone between "=" and ";" is
        // masked.
        QTest::newRow("short one inside words")
            << "The specified DSN: PWD=p;" << QStringList{"p"} << "The specified DSN: PWD=***;";
        QTest::newRow("quoted") << "user 'u' password 'pw'" << QStringList{"pw"} << "user 'u' password '***'";
        QTest::newRow("value of Password") << "Password=x1;User ID=x" << QStringList{"x1"} << "Password=***;User ID=x";
        // A secret that begins and ends with a sign needs no word boundary there, so it is masked
        // even with "b" right behind it.
        QTest::newRow("edges of signs") << "pw:!a!b" << QStringList{"!a!"} << "pw:***b";
        // Each "ab" touches a letter of the other, so neither counts as a whole token.
        QTest::newRow("twice in a row") << "abab" << QStringList{"ab"} << "abab";
        // Cyrillic letters must count as word characters, or "ар" would be masked inside "пароль".
        QTest::newRow("Cyrillic word") << "пароль Пароль1 неверен" << QStringList{"Пароль1", "ар"}
                                       << "пароль *** неверен";
    }
    void secretsAreScrubbed() {
        QFETCH(QString, message);
        QFETCH(QStringList, secrets);
        QFETCH(QString, scrubbed);
        QCOMPARE(ScrubSecrets(message, secrets), scrubbed);
    }
};

QTEST_GUILESS_MAIN(TConnectionStringTest)
#include "TConnectionStringTest.moc"
