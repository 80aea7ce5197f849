/*
 * Calls the ValueRules functions directly with hand-picked names, types and numbers and compares
 * the answers; no database is opened. The tests come in pairs: a slot ending in _data fills a
 * table of rows, and Qt Test runs the slot of the same name without that ending once per row.
 * Columns are matched by name and type, so an addColumn and its QFETCH have to change together.
 * Several rows are near misses, there to catch a rule that has grown too wide.
 */
#include "TValueRules.h"

#include <QtTest>
#include <optional>

// Lets the verdict travel through QVariant, which is how a data column stores its values and
// QFETCH reads them back. The macro has to stand outside any namespace and before the type is
// first used in a column.
Q_DECLARE_METATYPE(ValueRules::TOleDateVerdict)

// The rules as pure decisions over plain names, types and values: which
// names they cover, in any letter case, which field types the empty-text
// rule looks at, how dates around day 0 are judged, and the notices' texts.
class tst_TValueRules : public QObject {
    Q_OBJECT

private slots:
    // Mixed letter case in the rows shows that neither name is compared exactly. The later rows
    // cross the two tables' lists: a field that is an exception in one table must not become one
    // in the other.
    void ZeroLinkExceptions_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("exception");
        QTest::newRow("basa KodPartsNaklad") << "basa"
                                             << "KodPartsNaklad" << true;
        QTest::newRow("basa kodmaster, upper case") << "BASA"
                                                    << "KODMASTER" << true;
        QTest::newRow("basa kodmaster2") << "Basa"
                                         << "kodmaster2" << true;
        QTest::newRow("basa KodClient is not one") << "basa"
                                                   << "KodClient" << false;
        QTest::newRow("basa kodmaster3 is not one") << "basa"
                                                    << "kodmaster3" << false;
        QTest::newRow("basazakazparts KodClientZakaz") << "BasaZakazParts"
                                                       << "KodClientZakaz" << true;
        QTest::newRow("basazakazparts kodclient") << "basazakazparts"
                                                  << "kodclient" << true;
        QTest::newRow("basazakazparts kodmaster1") << "basazakazparts"
                                                   << "KodMaster1" << true;
        QTest::newRow("basazakazparts KodParts is not one") << "basazakazparts"
                                                            << "KodParts" << false;
        QTest::newRow("basazakazparts KodPartsNaklad is basa's only") << "basazakazparts"
                                                                      << "KodPartsNaklad" << false;
        QTest::newRow("basazakazparts kodmaster is basa's only") << "basazakazparts"
                                                                 << "kodmaster" << false;
        QTest::newRow("basa KodClientZakaz is basazakazparts' only") << "basa"
                                                                     << "KodClientZakaz" << false;
        QTest::newRow("another table") << "parts"
                                       << "kodmaster" << false;
        // Guards against matching by prefix: basazakaz begins with basa but is a different table,
        // so its kodmaster gets no exception.
        QTest::newRow("a table that only starts like basa") << "basazakaz"
                                                            << "kodmaster" << false;
    }

    // Ties the exception list to the rule that uses it. At 0 the two answers must be opposite:
    // basa with KodClient is no exception, so its 0 becomes NULL, while basa with KodPartsNaklad
    // keeps its 0. A value that is already NULL, or a real key such as 5, is left alone whatever
    // the pair.
    void ZeroLinkExceptions() {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(bool, exception);
        QCOMPARE(ValueRules::IsZeroLinkException(table, field), exception);
        QCOMPARE(ValueRules::ZeroLinkBecomesNull(table, field, false, 0), !exception);
        QVERIFY(!ValueRules::ZeroLinkBecomesNull(table, field, true, 0));
        QVERIFY(!ValueRules::ZeroLinkBecomesNull(table, field, false, 5));
    }

    void ZeroLinkValues_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("becomesNull");
        QTest::newRow("0") << "kassa"
                           << "KodClient" << false << 0 << true;
        QTest::newRow("a key") << "kassa"
                               << "KodClient" << false << 17 << false;
        // Exactly 0 means no link; a rule written as value <= 0 would fail on this row.
        QTest::newRow("a negative key") << "kassa"
                                        << "KodClient" << false << -1 << false;
        // The number beside the NULL is 0, so this row fails if the rule looks at the number
        // without the flag.
        QTest::newRow("NULL") << "kassa"
                              << "KodClient" << true << 0 << false;
        QTest::newRow("basa's other link at 0") << "basa"
                                                << "KodClient" << false << 0 << true;
        QTest::newRow("basa's exception at 0") << "basa"
                                               << "KodPartsNaklad" << false << 0 << false;
        QTest::newRow("basa's exception holding a key") << "basa"
                                                        << "kodmaster1" << false << 4 << false;
        QTest::newRow("basazakazparts' other link at 0") << "basazakazparts"
                                                         << "KodParts" << false << 0 << true;
    }

    void ZeroLinkValues() {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(bool, isNull);
        QFETCH(int, value);
        QFETCH(bool, becomesNull);
        QCOMPARE(ValueRules::ZeroLinkBecomesNull(table, field, isNull, value), becomesNull);
    }

    // hasName is a column of its own because a QString alone does not show whether the table lacks
    // a name column or the name is NULL. In the first case the notice has no brackets, in the
    // second it ends with empty ones.
    void ZeroLinkNotice_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("hasName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no name column")
            << "kodclient"
            << "kassa" << false << QString()
            << "Значение поля kodclient для таблицы kassa равно 0 в базе источника, обнуляется";
        QTest::newRow("a name")
            << "kodgrup"
            << "client" << true << "Иванов Пётр"
            << "Значение поля kodgrup для таблицы client равно 0 в базе источника, обнуляется (Иванов Пётр)";
        QTest::newRow("a NULL name")
            << "kodunits"
            << "parts" << true << QString()
            << "Значение поля kodunits для таблицы parts равно 0 в базе источника, обнуляется ()";
    }

    void ZeroLinkNotice() {
        QFETCH(QString, field);
        QFETCH(QString, table);
        QFETCH(bool, hasName);
        QFETCH(QString, name);
        QFETCH(QString, notice);
        // The explicit std::optional gives both branches of the conditional a common type; a bare
        // QString and std::nullopt have none.
        QCOMPARE(ValueRules::ZeroLinkNotice(field, table, hasName ? std::optional<QString>(name) : std::nullopt),
                 notice);
    }

    // The field type is stored as an int and cast back in the test. Table, type and text must all
    // fit before a value is cleared, and each row expecting false breaks one of the three.
    void EmptyStrings_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("basa string") << "basa" << int(db::ftString) << "" << true;
        QTest::newRow("Basa wide string") << "Basa" << int(db::ftWideString) << "" << true;
        QTest::newRow("basa fixed char") << "basa" << int(db::ftFixedChar) << "" << false;
        QTest::newRow("basa memo") << "basa" << int(db::ftMemo) << "" << false;
        // One blank is a text: the rule must not trim before it tests for emptiness.
        QTest::newRow("basa blank text") << "basa" << int(db::ftString) << " " << false;
        QTest::newRow("another table") << "parts" << int(db::ftString) << "" << false;
    }

    void EmptyStrings() {
        QFETCH(QString, table);
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(bool, cleared);
        QCOMPARE(ValueRules::EmptyStringBecomesNull(table, db::TFieldType(type), text), cleared);
    }

    // A list kept by hand: a type new to db::TFieldType is checked only once it is added here. The
    // text beside each type becomes the row's name in the test output.
    void EmptiableTypes_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("emptiable");
        const QList<QPair<const char*, db::TFieldType>> types = {
            {"ftUnknown", db::ftUnknown},
            {"ftString", db::ftString},
            {"ftSmallint", db::ftSmallint},
            {"ftInteger", db::ftInteger},
            {"ftWord", db::ftWord},
            {"ftBoolean", db::ftBoolean},
            {"ftFloat", db::ftFloat},
            {"ftCurrency", db::ftCurrency},
            {"ftBCD", db::ftBCD},
            {"ftDate", db::ftDate},
            {"ftTime", db::ftTime},
            {"ftDateTime", db::ftDateTime},
            {"ftBytes", db::ftBytes},
            {"ftVarBytes", db::ftVarBytes},
            {"ftAutoInc", db::ftAutoInc},
            {"ftBlob", db::ftBlob},
            {"ftMemo", db::ftMemo},
            {"ftFixedChar", db::ftFixedChar},
            {"ftWideString", db::ftWideString},
            {"ftLargeint", db::ftLargeint},
        };
        // The expected answer is worked out from the two accepted types, so 18 of the 20 rows
        // expect false, ftMemo and ftFixedChar among them although they hold text too.
        for (const auto& [name, type] : types)
            QTest::newRow(name) << int(type) << (type == db::ftString || type == db::ftWideString);
    }

    void EmptiableTypes() {
        QFETCH(int, type);
        QFETCH(bool, emptiable);
        QCOMPARE(ValueRules::IsEmptiableStringType(db::TFieldType(type)), emptiable);
        // QString() is a null string, where the EmptyStrings rows pass an empty but non-null one;
        // both have to count as empty. With the table fixed to basa, the type alone decides the
        // result.
        QCOMPARE(ValueRules::EmptyStringBecomesNull("basa", db::TFieldType(type), QString()), emptiable);
    }

    void TablesThatEmptyStrings_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("empties");
        QTest::newRow("basa") << "basa" << true;
        QTest::newRow("Basa as the plan spells it") << "Basa" << true;
        // This name and the next begin with basa, so a comparison by prefix would fail on them.
        QTest::newRow("basazakazparts") << "basazakazparts" << false;
        QTest::newRow("basakvitan") << "basakvitan" << false;
        QTest::newRow("client") << "client" << false;
    }

    void TablesThatEmptyStrings() {
        QFETCH(QString, table);
        QFETCH(bool, empties);
        QCOMPARE(ValueRules::EmptiesStrings(table), empties);
    }

    // Both names have to fit: one row changes only the field, another only the table. DataGotov is
    // also the beginning of the judged name, so a prefix match would be caught.
    void ZeroDateField_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("judged");
        QTest::newRow("basa DataGotovPre") << "basa"
                                           << "DataGotovPre" << true;
        QTest::newRow("upper case") << "BASA"
                                    << "DATAGOTOVPRE" << true;
        QTest::newRow("another field") << "basa"
                                       << "DataGotov" << false;
        QTest::newRow("another table") << "parts"
                                       << "DataGotovPre" << false;
    }

    void ZeroDateField() {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(bool, judged);
        QCOMPARE(ValueRules::IsZeroDateField(table, field), judged);
    }

    // An OLE date counts days from 30.12.1899 in its whole part and holds the time of day in its
    // fraction, so 0.5 is noon of day 0 and 45351.5 is noon of 29.02.2024.
    void OleDates_data() {
        using V = ValueRules::TOleDateVerdict;
        QTest::addColumn<double>("ole");
        QTest::addColumn<V>("verdict");
        const double second = 1.0 / 86400;
        QTest::newRow("day 0, 30.12.1899 00:00") << 0.0 << V::Zero;
        // -0.0 compares equal to 0.0, so a plain comparison gives Zero; a test of the sign bit
        // would call it Negative.
        QTest::newRow("negative zero") << -0.0 << V::Zero;
        // Zero is the midnight of day 0 alone and not the whole day, so rounding the value down to
        // days before judging it would fail here.
        QTest::newRow("one second after day 0") << second << V::Keep;
        QTest::newRow("noon of day 0") << 0.5 << V::Keep;
        QTest::newRow("one second before day 0") << -second << V::Negative;
        // Below zero the fraction still counts forward within its day: -1 is 29.12.1899 and .25
        // adds six hours.
        QTest::newRow("29.12.1899 06:00") << -1.25 << V::Negative;
        QTest::newRow("01.01.1850") << -18260.0 << V::Negative;
        QTest::newRow("29.02.2024 12:00") << 45351.5 << V::Keep;
    }

    void OleDates() {
        QFETCH(double, ole);
        QFETCH(ValueRules::TOleDateVerdict, verdict);
        QCOMPARE(ValueRules::JudgeOleDate(ole), verdict);
    }

    void ZeroDateNotice_data() {
        using V = ValueRules::TOleDateVerdict;
        QTest::addColumn<V>("verdict");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("notice");
        QTest::newRow("day 0") << V::Zero << "DataGotovPre"
                               << "Значение поля DataGotovPre равно нуля, обнуляется (kod=8, таблица basa)";
        // The field's name is printed as the caller spells it, not brought to one letter case.
        QTest::newRow("negative, the destination's spelling")
            << V::Negative << "DATAGOTOVPRE"
            << "Значение поля DATAGOTOVPRE меньше нуля, обнуляется (kod=8, таблица basa)";
        // A date that is kept has nothing to report, so its notice is an empty text.
        QTest::newRow("a later date") << V::Keep << "DataGotovPre"
                                      << "";
    }

    // The key "8" and the table "basa" are fixed in the call, which is why the non-empty notices
    // end with the same brackets.
    void ZeroDateNotice() {
        QFETCH(ValueRules::TOleDateVerdict, verdict);
        QFETCH(QString, field);
        QFETCH(QString, notice);
        QCOMPARE(ValueRules::ZeroDateNotice(verdict, field, "8", "basa"), notice);
    }
};

// This main creates no application object, so a test added here can't use anything that needs one.
QTEST_APPLESS_MAIN(tst_TValueRules)
#include "tst_TValueRules.moc"
