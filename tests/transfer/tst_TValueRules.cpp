#include "TValueRules.h"

#include <QtTest>

// The rules as pure decisions: which names they cover, in any letter case,
// and which field types the empty-text rule looks at.
class tst_TValueRules : public QObject {
    Q_OBJECT

private slots:
    void ZeroLinkExceptions_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("exception");
        QTest::newRow("basa KodPartsNaklad") << "basa" << "KodPartsNaklad" << true;
        QTest::newRow("basa kodmaster, upper case") << "BASA" << "KODMASTER" << true;
        QTest::newRow("basa kodmaster2") << "Basa" << "kodmaster2" << true;
        QTest::newRow("basa KodClient is not one") << "basa" << "KodClient" << false;
        QTest::newRow("basa kodmaster3 is not one") << "basa" << "kodmaster3" << false;
        QTest::newRow("basazakazparts KodClientZakaz") << "BasaZakazParts" << "KodClientZakaz" << true;
        QTest::newRow("basazakazparts kodclient") << "basazakazparts" << "kodclient" << true;
        QTest::newRow("basazakazparts kodmaster1") << "basazakazparts" << "KodMaster1" << true;
        QTest::newRow("basazakazparts KodParts is not one") << "basazakazparts" << "KodParts" << false;
        QTest::newRow("basazakazparts KodPartsNaklad is basa's only") << "basazakazparts" << "KodPartsNaklad" << false;
        QTest::newRow("another table") << "parts" << "kodmaster" << false;
        QTest::newRow("a table that only starts like basa") << "basazakaz" << "kodmaster" << false;
    }

    void ZeroLinkExceptions()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(bool, exception);
        QCOMPARE(ValueRules::IsZeroLinkException(table, field), exception);
        QCOMPARE(ValueRules::ZeroLinkBecomesNull(table, field, false, 0), !exception);
        QVERIFY(!ValueRules::ZeroLinkBecomesNull(table, field, true, 0));
        QVERIFY(!ValueRules::ZeroLinkBecomesNull(table, field, false, 5));
    }

    void EmptyStrings_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("basa string") << "basa" << int(db::ftString) << "" << true;
        QTest::newRow("Basa wide string") << "Basa" << int(db::ftWideString) << "" << true;
        QTest::newRow("basa fixed char") << "basa" << int(db::ftFixedChar) << "" << false;
        QTest::newRow("basa memo") << "basa" << int(db::ftMemo) << "" << false;
        QTest::newRow("basa blank text") << "basa" << int(db::ftString) << " " << false;
        QTest::newRow("another table") << "parts" << int(db::ftString) << "" << false;
    }

    void EmptyStrings()
    {
        QFETCH(QString, table);
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(bool, cleared);
        QCOMPARE(ValueRules::EmptyStringBecomesNull(table, db::TFieldType(type), text), cleared);
    }

    void ZeroDateField_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("judged");
        QTest::newRow("basa DataGotovPre") << "basa" << "DataGotovPre" << true;
        QTest::newRow("upper case") << "BASA" << "DATAGOTOVPRE" << true;
        QTest::newRow("another field") << "basa" << "DataGotov" << false;
        QTest::newRow("another table") << "parts" << "DataGotovPre" << false;
    }

    void ZeroDateField()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(bool, judged);
        QCOMPARE(ValueRules::IsZeroDateField(table, field), judged);
    }
};

QTEST_APPLESS_MAIN(tst_TValueRules)
#include "tst_TValueRules.moc"
