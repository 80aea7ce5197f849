/*
 * Runs table copies between two real databases and checks which values are altered on the way: a 0
 * in a link column, an empty text, and a date at or before day 0. The data functions cross their
 * cases with the backend kinds. A test then builds one small table in the source and the
 * destination of its fixture, inserts one source row and copies the table. The destination value
 * and the collected notices are checked together, because some changes are announced and others
 * are silent. The last test instead expects the copy to end with an error.
 */
#include "EDatabaseError.h"
#include "TEngineFixture.h"
#include "TestDatabases.h"

#include <QtTest>

// The value fix-up rules as a copy applies them, on real databases.
class tst_TTableExportRules : public QObject {
    Q_OBJECT

    // 1 when the column of the single destination row is NULL, else 0.
    static int IsNull(TEngineFixture& f, const QString& table, const QString& column) {
        // The database evaluates IS NULL itself, so a driver that blurs NULL and the empty text
        // cannot sway the answer. An empty table gives value(0) an invalid variant and therefore
        // 0, the same as a filled column; a test expecting 0 needs other proof that the row
        // arrived.
        return testdb::Column(f.Dest, "SELECT " + column + " IS NULL FROM " + table).value(0).toInt();
    }

private slots:
    void ZeroLinkExceptions_data() {
        // The kind column comes first because KindRow fills it before the values streamed here;
        // the values must then follow in the order the columns are added.
        testdb::AddKindColumn();
        QTest::addColumn<QString>("table");   // as the plan names it
        QTest::addColumn<QString>("column");  // as the source declares it
        QTest::addColumn<bool>("keepsZero");
        struct TCase {
            const char* table;
            const char* column;
            bool keepsZero;
        };
        // The answer depends on table and column together: KodClient keeps its 0 in BasaZakazParts
        // but loses it in Basa and Client, while kodmaster keeps it in Basa and loses it in
        // BasaZakazParts. The mixed spellings, such as BASA.KodMaster2 and
        // basazakazparts.KODMASTER1, require a lookup that ignores letter case in both names.
        const TCase cases[] = {
            {"Basa", "KodPartsNaklad", true},
            {"Basa", "KODMASTER", true},
            {"Basa", "kodmaster1", true},
            {"BASA", "KodMaster2", true},
            {"Basa", "KodClient", false},
            {"Basa", "KodClientZakaz", false},
            {"BasaZakazParts", "KodClient", true},
            {"BasaZakazParts", "kodclientzakaz", true},
            {"basazakazparts", "KODMASTER1", true},
            {"BasaZakazParts", "KodMaster2", true},
            {"BasaZakazParts", "KodParts", false},
            {"BasaZakazParts", "kodmaster", false},
            {"BasaKvitan", "KodPartsNaklad", false},
            {"Client", "KodClient", false},
        };
        for (testdb::TBackendKind kind : testdb::BackendKinds())
            for (const TCase& c : cases)
                testdb::KindRow(kind, QString(c.table) + "." + c.column) << c.table << c.column << c.keepsZero;
    }
    void ZeroLinkExceptions() {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(bool, keepsZero);
        QUARNEL_FIXTURE(f, "tst_ttableexportrules");
        const QString name = table.toLower();
        f.Both("CREATE TABLE " + name + " (" + f.AutoKey() + ", " + column + " INT)");
        f.Source.Execute("INSERT INTO " + name + " (kod, " + column + ") VALUES (1, 0)");
        // Naming a target table makes the column a link, which is what subjects its 0 to the rule.
        // Master is not created here, as the one value copied is 0.
        f.Copy(table, {{column, "Master"}});
        const QVariant value = testdb::Column(f.Dest, "SELECT " + column + " FROM " + name).value(0);
        if (keepsZero) {
            QCOMPARE(value.toInt(), 0);
            // toInt() turns NULL into 0 as well, so the comparison above passes for a cleared
            // value; only this line proves that the 0 was kept.
            QVERIFY(!value.isNull());
            QVERIFY(f.Errors.Lines().isEmpty());
        } else {
            QVERIFY(value.isNull());
            // Comparing the whole list demands exactly one notice. It has both names in lower
            // case: the case Basa.KodClient must report kodclient and basa. No row name follows,
            // as these tables have no name column.
            QCOMPARE(f.Errors.Lines(), QStringList{"Совместимость: Значение поля " + column.toLower() +
                                                   " для таблицы " + name + " равно 0 в базе источника, обнуляется"});
        }
    }

    // The zero-link notice names the row by the source's "name" column, in
    // whatever letter case the source spells it; NULL gives empty brackets.
    void ZeroLinkNoticeNamesTheRow_data() {
        testdb::AddKindColumn();
        QTest::addColumn<QString>("nameColumn");  // empty: the source has none
        QTest::addColumn<QString>("nameValue");   // SQL literal
        QTest::addColumn<QString>("suffix");
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            testdb::KindRow(kind, "name") << "NAME"
                                          << "'Иванов'"
                                          << " (Иванов)";
            testdb::KindRow(kind, "null name") << "name"
                                               << "NULL"
                                               << " ()";
            // An empty nameColumn makes the test leave the column out of both tables, so nameValue
            // goes unused and the notice has no brackets at all, unlike the empty ones for NULL.
            testdb::KindRow(kind, "no name column") << ""
                                                    << ""
                                                    << "";
        }
    }
    void ZeroLinkNoticeNamesTheRow() {
        QFETCH(QString, nameColumn);
        QFETCH(QString, nameValue);
        QFETCH(QString, suffix);
        QUARNEL_FIXTURE(f, "tst_ttableexportrules");
        const QString nameDefinition = nameColumn.isEmpty() ? "" : ", " + nameColumn + " VARCHAR(30)";
        f.Both("CREATE TABLE parts (" + f.AutoKey() + ", kodunits INT" + nameDefinition + ")");
        f.Source.Execute(nameColumn.isEmpty()
                             ? "INSERT INTO parts (kodunits) VALUES (0)"
                             : "INSERT INTO parts (kodunits, " + nameColumn + ") VALUES (0, " + nameValue + ")");
        f.Copy("Parts", {{"KodUnits", "Units"}});
        QCOMPARE(f.Errors.Lines(), QStringList{"Совместимость: Значение поля kodunits для таблицы parts равно 0 "
                                               "в базе источника, обнуляется" +
                                               suffix});
        QCOMPARE(IsNull(f, "parts", "kodunits"), 1);
    }

    // Only in basa, and only in ftString/ftWideString fields, does the empty
    // text become NULL; no notice either way.
    void EmptyTextBecomesNullInBasaOnly_data() {
        testdb::AddKindColumn();
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        // Held as a number to compare directly with IsNull. It describes the destination after the
        // copy, not whether the rule acted: a source NULL also expects 1.
        QTest::addColumn<int>("becomesNull");
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            testdb::KindRow(kind, "basa varchar") << "Basa"
                                                  << "VARCHAR(20)"
                                                  << "''" << 1;
            testdb::KindRow(kind, "basa nvarchar") << "Basa"
                                                   << "NVARCHAR(20)"
                                                   << "''" << 1;
            testdb::KindRow(kind, "basa varchar text") << "Basa"
                                                       << "VARCHAR(20)"
                                                       << "'x'" << 0;
            testdb::KindRow(kind, "basa varchar null") << "Basa"
                                                       << "VARCHAR(20)"
                                                       << "NULL" << 1;
            testdb::KindRow(kind, "basa char") << "Basa"
                                               << "CHAR(5)"
                                               << "''" << 0;
            testdb::KindRow(kind, "basa memo") << "Basa"
                                               << "TEXT"
                                               << "''" << 0;
            testdb::KindRow(kind, "other table varchar") << "Client"
                                                         << "VARCHAR(20)"
                                                         << "''" << 0;
        }
    }
    void EmptyTextBecomesNullInBasaOnly() {
        QFETCH(QString, table);
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(int, becomesNull);
        QUARNEL_FIXTURE(f, "tst_ttableexportrules");
        const QString name = table.toLower();
        f.Both("CREATE TABLE " + name + " (" + f.AutoKey() + ", problem " + type + ", other VARCHAR(20))");
        f.Source.Execute("INSERT INTO " + name + " (problem, other) VALUES (" + value + ", 'kept')");
        f.Copy(table);
        QCOMPARE(IsNull(f, name, "problem"), becomesNull);
        // Finding 'kept' proves that the row arrived, which a 0 from IsNull alone does not, and
        // that the neighbouring text was left as it was.
        QCOMPARE(testdb::Column(f.Dest, "SELECT other FROM " + name), QVariantList{"kept"});
        QVERIFY(f.Errors.Lines().isEmpty());
    }

    // DataGotovPre of basa: day 0 and earlier become NULL with their notices,
    // naming the field as the destination spells it; later dates, NULL, and
    // the same field in another table pass unchanged.
    void ZeroDateBecomesNull_data() {
        testdb::AddKindColumn();
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("destColumn");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("errors");
        for (testdb::TBackendKind kind : testdb::BackendKinds()) {
            testdb::KindRow(kind, "day 0")
                << "Basa"
                << "DataGotovPre"
                << "'1899-12-30 00:00:00'"
                << QStringList{
                       "Совместимость: Значение поля DataGotovPre равно нуля, обнуляется (kod=8, таблица basa)"};
            // The source table keeps the spelling DataGotovPre; only the destination differs here,
            // so the capitals in the notice can have come from nowhere else.
            testdb::KindRow(kind, "day 0, destination spelling")
                << "Basa"
                << "DATAGOTOVPRE"
                << "'1899-12-30 00:00:00'"
                << QStringList{
                       "Совместимость: Значение поля DATAGOTOVPRE равно нуля, обнуляется (kod=8, таблица basa)"};
            // Eighteen hours before day 0, less than a full day: the value must count as negative
            // and not be rounded to zero.
            testdb::KindRow(kind, "negative")
                << "Basa"
                << "DataGotovPre"
                << "'1899-12-29 06:00:00'"
                << QStringList{
                       "Совместимость: Значение поля DataGotovPre меньше нуля, обнуляется (kod=8, таблица basa)"};
            testdb::KindRow(kind, "long before")
                << "Basa"
                << "DataGotovPre"
                << "'1850-01-01 00:00:00'"
                << QStringList{
                       "Совместимость: Значение поля DataGotovPre меньше нуля, обнуляется (kod=8, таблица basa)"};
            // The nearest whole second above day 0. Its day part is zero, so a test of the date
            // alone would clear it by mistake.
            testdb::KindRow(kind, "one second after") << "Basa"
                                                      << "DataGotovPre"
                                                      << "'1899-12-30 00:00:01'" << QStringList();
            testdb::KindRow(kind, "positive") << "Basa"
                                              << "DataGotovPre"
                                              << "'2024-05-01 10:30:00'" << QStringList();
            testdb::KindRow(kind, "null") << "Basa"
                                          << "DataGotovPre"
                                          << "NULL" << QStringList();
            testdb::KindRow(kind, "other table") << "BasaKvitan"
                                                 << "DataGotovPre"
                                                 << "'1899-12-30 00:00:00'" << QStringList();
        }
    }
    void ZeroDateBecomesNull() {
        QFETCH(QString, table);
        QFETCH(QString, destColumn);
        QFETCH(QString, value);
        QFETCH(QStringList, errors);
        QUARNEL_FIXTURE(f, "tst_ttableexportrules");
        const QString name = table.toLower();
        f.Source.Execute("CREATE TABLE " + name + " (" + f.AutoKey() + ", DataGotovPre DATETIME)");
        f.Dest.Execute("CREATE TABLE " + name + " (" + f.AutoKey() + ", " + destColumn + " DATETIME)");
        // Without a column list the values go in by position, so kod must be the first column. The
        // fixed 8 is the kod the notices quote.
        f.Source.Execute("INSERT INTO " + name + " VALUES (8, " + value + ")");
        f.Copy(table);
        QCOMPARE(f.Errors.Lines(), errors);
        // NULL is expected in two cases: the rule acted and left a notice, or the source was NULL
        // already and no notice is due.
        const bool cleared = !errors.isEmpty() || value == "NULL";
        QCOMPARE(IsNull(f, name, destColumn), cleared ? 1 : 0);
        if (!cleared) {
            const QString text = testdb::Column(f.Dest, "SELECT " + destColumn + " FROM " + name)
                                     .value(0)
                                     .toDateTime()
                                     .toString("yyyy-MM-dd HH:mm:ss");
            // The case value is an SQL literal with its quotes, so the date read back is formatted
            // to the second and quoted the same way before comparing.
            QCOMPARE("'" + text + "'", value);
        }
    }

    // The zero-date notice takes the source's kod by name: without it the
    // data layer's error ends the copy.
    void ZeroDateWithoutSourceKeyEndsTheCopy_data() { testdb::AddKindRows(); }
    void ZeroDateWithoutSourceKeyEndsTheCopy() {
        QUARNEL_FIXTURE(f, "tst_ttableexportrules");
        f.Source.Execute("CREATE TABLE basa (DataGotovPre DATETIME)");
        f.Dest.Execute("CREATE TABLE basa (" + f.AutoKey() + ", DataGotovPre DATETIME)");
        f.Source.Execute("INSERT INTO basa VALUES ('1899-12-30 00:00:00')");
        QVERIFY_THROWS_EXCEPTION(db::EDatabaseError, f.Copy("basa"));
        // The copy ends through the exception, not through the engine's Aborted flag, and no
        // half-made notice is left in the log.
        QVERIFY(!f.Engine->Aborted);
        QVERIFY(f.Errors.Lines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_TTableExportRules)
#include "tst_TTableExportRules.moc"
