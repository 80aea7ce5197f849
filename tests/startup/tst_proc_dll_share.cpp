#include "proc_dll_share.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

namespace {

QByteArray RawBytes(const TDllString& record) {
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

qint32 LengthAt(const QByteArray& raw, int offset) {
    qint32 value = 0;
    std::memcpy(&value, raw.constData() + offset, 4);
    return value;
}

}  // namespace

class TestProcDllShare : public QObject {
    Q_OBJECT
private slots:
    void NewRecordIsZero() {
        const TDllString record;
        QCOMPARE(RawBytes(record), QByteArray(1564, '\0'));
        for (int n = 1; n <= 6; ++n) QCOMPARE(record.GetSlot(n), QString());
    }

    // Slot n at byte 4 + (n - 1) * 256, its length at byte 1536 + 4 * n, as the library reads them.
    void SlotsLieWhereTheLibraryReadsThem() {
        TDllString record;
        for (int n = 1; n <= 6; ++n) record.SetSlot(n, QString(n, QChar('a' + n)));
        const QByteArray raw = RawBytes(record);
        for (int n = 1; n <= 6; ++n) {
            QCOMPARE(raw.mid(4 + (n - 1) * 256, n), QByteArray(n, char('a' + n)));
            QCOMPARE(raw.at(4 + (n - 1) * 256 + n), '\0');
            QCOMPARE(LengthAt(raw, 1536 + 4 * n), n);
        }
        QCOMPARE(raw.left(4), QByteArray(4, '\0'));
    }

    void RoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("path") << QString("/opt/vostrel/bin/quarnel") << 24;
        QTest::newRow("256 ASCII bytes") << QString(256, 'x') << 256;
        QTest::newRow("128 Cyrillic letters, 256 bytes") << QString(128, QChar(0x0416)) << 256;
        QTest::newRow("zero byte inside") << QString::fromUtf8("ab\0cd", 5) << 5;
        QTest::newRow("mixed") << QString("База ;PWD=\"x\";") << 18;
    }
    void RoundTrip() {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        for (int n = 1; n <= 6; ++n) {
            TDllString record;
            record.SetSlot(n, text);
            QCOMPARE(record.Lengths[n - 1], bytes);
            QCOMPARE(record.GetSlot(n), text);
        }
    }

    // A shorter text leaves the earlier text's bytes behind it; they are not read.
    void StaleBytesBeyondTheLengthAreNotRead() {
        TDllString record;
        record.SetSlot(3, QString(256, 'L'));
        record.SetSlot(3, "short");
        QCOMPARE(record.GetSlot(3), QString("short"));
        QCOMPARE(record.Slots[2][5], std::uint8_t('L'));
        QCOMPARE(record.Slots[2][255], std::uint8_t('L'));
    }

    void LengthsOutsideTheSlot_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0 << QString();
        QTest::newRow("minus one") << -1 << QString();
        QTest::newRow("most negative") << int(INT32_MIN) << QString();
        QTest::newRow("beyond the slot reads the slot only") << 300 << QString(256, 'q');
    }
    void LengthsOutsideTheSlot() {
        QFETCH(int, length);
        QFETCH(QString, expected);
        TDllString record;
        record.SetSlot(6, QString(256, 'q'));
        record.Lengths[5] = length;
        QCOMPARE(record.GetSlot(6), expected);
    }

    void TooLongTextIsRefusedAndTheRecordKept() {
        TDllString record;
        record.SetSlot(2, "kept");
        const QByteArray before = RawBytes(record);
        QVERIFY(!FitsSlot(QString(257, 'x')));
        QVERIFY(!FitsSlot(QString(129, QChar(0x0416))));  // 258 bytes
        QVERIFY(FitsSlot(QString(128, QChar(0x0416))));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, record.SetSlot(2, QString(257, 'x')));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, record.SetSlot(2, QString(129, QChar(0x0416))));
        QCOMPARE(RawBytes(record), before);
    }

    void SlotNumbersOutsideOneToSixAreRefused() {
        TDllString record;
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, record.SetSlot(0, "x"));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, record.SetSlot(7, "x"));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, record.GetSlot(0));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, record.GetSlot(7));
        QCOMPARE(RawBytes(record), QByteArray(1564, '\0'));
    }

    void LoginFormByVersion_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("parameters");
        QTest::newRow("0") << 0 << 8;
        QTest::newRow("negative") << -5 << 8;
        QTest::newRow("1011799") << 1011799 << 8;
        QTest::newRow("1011800") << 1011800 << 9;
        QTest::newRow("1012599") << 1012599 << 9;
        QTest::newRow("1012600") << 1012600 << 10;
        QTest::newRow("largest") << int(INT32_MAX) << 10;
    }
    void LoginFormByVersion() {
        QFETCH(int, version);
        QFETCH(int, parameters);
        QCOMPARE(LoginParameterCount(version), parameters);
    }

    void MissingLibraryNamesTheFile() {
        QTemporaryDir empty;
        try {
            LoadPortvane(empty.path());
            QFAIL("an empty folder gave a library");
        } catch (const std::runtime_error& error) {
            QVERIFY2(QString(error.what()).contains(empty.path() + "/libPortvane.so"), error.what());
        }
    }
};

QTEST_APPLESS_MAIN(TestProcDllShare)
#include "tst_proc_dll_share.moc"
