#include "EDatabaseError.h"
#include "TEngineFixture.h"
#include "TestDatabases.h"

#include <QtTest>

// The value fix-up rules as a copy applies them, on real databases.
class tst_TTableExportRules : public QObject {
    Q_OBJECT

    // 1 when the column of the single destination row is NULL, else 0.
    static int IsNull(TEngineFixture& f, const QString& table, const QString& column)
    {
        return f.Column(f.Dest, "SELECT " + column + " IS NULL FROM " + table).value(0).toInt();
    }

private slots:
    void ZeroLinkExceptions_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("table");    // as the plan names it
        QTest::addColumn<QString>("column");   // as the source declares it
        QTest::addColumn<bool>("keepsZero");
        struct TCase { const char* table; const char* column; bool keepsZero; };
        const TCase cases[] = {
            {"Basa", "KodPartsNaklad", true},   {"Basa", "KODMASTER", true},
            {"Basa", "kodmaster1", true},       {"BASA", "KodMaster2", true},
            {"Basa", "KodClient", false},       {"Basa", "KodClientZakaz", false},
            {"BasaZakazParts", "KodClient", true}, {"BasaZakazParts", "kodclientzakaz", true},
            {"basazakazparts", "KODMASTER1", true}, {"BasaZakazParts", "KodMaster2", true},
            {"BasaZakazParts", "KodParts", false},  {"BasaZakazParts", "kodmaster", false},
            {"BasaKvitan", "KodPartsNaklad", false}, {"Client", "KodClient", false},
        };
        for (const QString& backend : Backends())
            for (const TCase& c : cases)
                QTest::addRow("%s/%s.%s", qPrintable(backend), c.table, c.column)
                    << backend << c.table << c.column << c.keepsZero;
    }
    void ZeroLinkExceptions()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(bool, keepsZero);
        QUARNEL_FIXTURE(f, "tst_ttableexportrules");
        const QString name = table.toLower();
        f.Both("CREATE TABLE " + name + " (" + f.AutoKey() + ", " + column + " INT)");
        f.Exec(f.Source, "INSERT INTO " + name + " (kod, " + column + ") VALUES (1, 0)");
        f.Copy(table, {{column, "Master"}});
        const QVariant value = f.Column(f.Dest, "SELECT " + column + " FROM " + name).value(0);
        if (keepsZero) {
            QCOMPARE(value.toInt(), 0);
            QVERIFY(!value.isNull());
            QVERIFY(f.Errors.Lines().isEmpty());
        } else {
            QVERIFY(value.isNull());
            QCOMPARE(f.Errors.Lines(), QStringList{"Совместимость: Значение поля " + column.toLower() +
                                                   " для таблицы " + name +
                                                   " равно 0 в базе источника, обнуляется"});
        }
    }

    // The zero-link notice names the row by the source's "name" column, in
    // whatever letter case the source spells it; NULL gives empty brackets.
    void ZeroLinkNoticeNamesTheRow_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("nameColumn");  // empty: the source has none
        QTest::addColumn<QString>("nameValue");   // SQL literal
        QTest::addColumn<QString>("suffix");
        for (const QString& backend : Backends()) {
            QTest::addRow("%s/name", qPrintable(backend)) << backend << "NAME" << "'Иванов'" << " (Иванов)";
            QTest::addRow("%s/null name", qPrintable(backend)) << backend << "name" << "NULL" << " ()";
            QTest::addRow("%s/no name column", qPrintable(backend)) << backend << "" << "" << "";
        }
    }
    void ZeroLinkNoticeNamesTheRow()
    {
        QFETCH(QString, nameColumn);
        QFETCH(QString, nameValue);
        QFETCH(QString, suffix);
        QUARNEL_FIXTURE(f, "tst_ttableexportrules");
        const QString nameDefinition = nameColumn.isEmpty() ? "" : ", " + nameColumn + " VARCHAR(30)";
        f.Both("CREATE TABLE parts (" + f.AutoKey() + ", kodunits INT" + nameDefinition + ")");
        f.Exec(f.Source, nameColumn.isEmpty() ? "INSERT INTO parts (kodunits) VALUES (0)"
                                              : "INSERT INTO parts (kodunits, " + nameColumn + ") VALUES (0, " + nameValue + ")");
        f.Copy("Parts", {{"KodUnits", "Units"}});
        QCOMPARE(f.Errors.Lines(), QStringList{"Совместимость: Значение поля kodunits для таблицы parts равно 0 "
                                               "в базе источника, обнуляется" + suffix});
        QCOMPARE(IsNull(f, "parts", "kodunits"), 1);
    }

    // Only in basa, and only in ftString/ftWideString fields, does the empty
    // text become NULL; no notice either way.
    void EmptyTextBecomesNullInBasaOnly_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("becomesNull");
        for (const QString& backend : Backends()) {
            const QByteArray tag = backend.toUtf8();
            const char* b = tag.constData();
            QTest::addRow("%s/basa varchar", b) << backend << "Basa" << "VARCHAR(20)" << "''" << 1;
            QTest::addRow("%s/basa nvarchar", b) << backend << "Basa" << "NVARCHAR(20)" << "''" << 1;
            QTest::addRow("%s/basa varchar text", b) << backend << "Basa" << "VARCHAR(20)" << "'x'" << 0;
            QTest::addRow("%s/basa varchar null", b) << backend << "Basa" << "VARCHAR(20)" << "NULL" << 1;
            QTest::addRow("%s/basa char", b) << backend << "Basa" << "CHAR(5)" << "''" << 0;
            QTest::addRow("%s/basa memo", b) << backend << "Basa" << "TEXT" << "''" << 0;
            QTest::addRow("%s/other table varchar", b) << backend << "Client" << "VARCHAR(20)" << "''" << 0;
        }
    }
    void EmptyTextBecomesNullInBasaOnly()
    {
        QFETCH(QString, table);
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(int, becomesNull);
        QUARNEL_FIXTURE(f, "tst_ttableexportrules");
        const QString name = table.toLower();
        f.Both("CREATE TABLE " + name + " (" + f.AutoKey() + ", problem " + type + ", other VARCHAR(20))");
        f.Exec(f.Source, "INSERT INTO " + name + " (problem, other) VALUES (" + value + ", 'kept')");
        f.Copy(table);
        QCOMPARE(IsNull(f, name, "problem"), becomesNull);
        QCOMPARE(f.Column(f.Dest, "SELECT other FROM " + name), QVariantList{"kept"});
        QVERIFY(f.Errors.Lines().isEmpty());
    }

    // DataGotovPre of basa: day 0 and earlier become NULL with their notices,
    // naming the field as the destination spells it; later dates, NULL, and
    // the same field in another table pass unchanged.
    void ZeroDateBecomesNull_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("destColumn");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("errors");
        for (const QString& backend : Backends()) {
            const QByteArray tag = backend.toUtf8();
            const char* b = tag.constData();
            QTest::addRow("%s/day 0", b) << backend << "Basa" << "DataGotovPre" << "'1899-12-30 00:00:00'"
                << QStringList{"Совместимость: Значение поля DataGotovPre равно нуля, обнуляется (kod=8, таблица basa)"};
            QTest::addRow("%s/day 0, destination spelling", b) << backend << "Basa" << "DATAGOTOVPRE" << "'1899-12-30 00:00:00'"
                << QStringList{"Совместимость: Значение поля DATAGOTOVPRE равно нуля, обнуляется (kod=8, таблица basa)"};
            QTest::addRow("%s/negative", b) << backend << "Basa" << "DataGotovPre" << "'1899-12-29 06:00:00'"
                << QStringList{"Совместимость: Значение поля DataGotovPre меньше нуля, обнуляется (kod=8, таблица basa)"};
            QTest::addRow("%s/long before", b) << backend << "Basa" << "DataGotovPre" << "'1850-01-01 00:00:00'"
                << QStringList{"Совместимость: Значение поля DataGotovPre меньше нуля, обнуляется (kod=8, таблица basa)"};
            QTest::addRow("%s/one second after", b) << backend << "Basa" << "DataGotovPre" << "'1899-12-30 00:00:01'" << QStringList();
            QTest::addRow("%s/positive", b) << backend << "Basa" << "DataGotovPre" << "'2024-05-01 10:30:00'" << QStringList();
            QTest::addRow("%s/null", b) << backend << "Basa" << "DataGotovPre" << "NULL" << QStringList();
            QTest::addRow("%s/other table", b) << backend << "BasaKvitan" << "DataGotovPre" << "'1899-12-30 00:00:00'" << QStringList();
        }
    }
    void ZeroDateBecomesNull()
    {
        QFETCH(QString, table);
        QFETCH(QString, destColumn);
        QFETCH(QString, value);
        QFETCH(QStringList, errors);
        QUARNEL_FIXTURE(f, "tst_ttableexportrules");
        const QString name = table.toLower();
        f.Exec(f.Source, "CREATE TABLE " + name + " (" + f.AutoKey() + ", DataGotovPre DATETIME)");
        f.Exec(f.Dest, "CREATE TABLE " + name + " (" + f.AutoKey() + ", " + destColumn + " DATETIME)");
        f.Exec(f.Source, "INSERT INTO " + name + " VALUES (8, " + value + ")");
        f.Copy(table);
        QCOMPARE(f.Errors.Lines(), errors);
        const bool cleared = !errors.isEmpty() || value == "NULL";
        QCOMPARE(IsNull(f, name, destColumn), cleared ? 1 : 0);
        if (!cleared) {
            const QString text = f.Column(f.Dest, "SELECT " + destColumn + " FROM " + name).value(0).toDateTime()
                                     .toString("yyyy-MM-dd HH:mm:ss");
            QCOMPARE("'" + text + "'", value);
        }
    }

    // The zero-date notice takes the source's kod by name: without it the
    // data layer's error ends the copy.
    void ZeroDateWithoutSourceKeyEndsTheCopy_data()
    {
        QTest::addColumn<QString>("backend");
        for (const QString& backend : Backends()) QTest::newRow(qPrintable(backend)) << backend;
    }
    void ZeroDateWithoutSourceKeyEndsTheCopy()
    {
        QUARNEL_FIXTURE(f, "tst_ttableexportrules");
        f.Exec(f.Source, "CREATE TABLE basa (DataGotovPre DATETIME)");
        f.Exec(f.Dest, "CREATE TABLE basa (" + f.AutoKey() + ", DataGotovPre DATETIME)");
        f.Exec(f.Source, "INSERT INTO basa VALUES ('1899-12-30 00:00:00')");
        QVERIFY_THROWS_EXCEPTION(db::EDatabaseError, f.Copy("basa"));
        QVERIFY(!f.Engine->Aborted);
        QVERIFY(f.Errors.Lines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_TTableExportRules)
#include "tst_TTableExportRules.moc"
