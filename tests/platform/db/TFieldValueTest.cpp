/*
 * Checks how database values convert between QVariant forms, texts, UTF-8 bytes, millisecond
 * counts and packed row cells. Most tests are table driven: a slot ending in _data fills the
 * columns, and the slot it is named after fetches them once for each row, so a new case is usually
 * just a new row. The calendar and UTF-8 tests compare against Qt's own answers instead, with
 * fixed random seeds so that a failure repeats. The last two tests go the storage way: a
 * TRowWriter collects the cells, a TRowStore takes the row, and the cells are read back from
 * there.
 */
#include "TFieldValue.h"
#include "EDatabaseError.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace db;

// Lets test tables carry the enum in a QVariant. The macro specializes a Qt template, so it has to
// stand at global scope with the qualified name.
Q_DECLARE_METATYPE(db::TFieldType)

namespace {
// Builds in UTC, so the machine's time zone and its daylight saving gaps cannot shift or
// invalidate an expected value. Left-out time parts mean midnight.
QDateTime At(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC);
}
}  // namespace

class TFieldValueTest : public QObject {
    Q_OBJECT

private slots:
    // The type inside "expected" counts as much as its value: a smallint or integer field yields
    // an int, a largeint field a qlonglong.
    void assignmentConvertsToTheFieldType_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<TFieldType>("type");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("text to integer") << QVariant(" 42 ") << ftInteger << QVariant(42);
        // A tie goes to the even neighbour, so 12.5 falls to 12 while 13.5 in the next row rises
        // to 14.
        QTest::newRow("float text rounds half to even") << QVariant("12.5") << ftInteger << QVariant(12);
        QTest::newRow("float rounds half to even") << QVariant(13.5) << ftInteger << QVariant(14);
        QTest::newRow("comma decimal") << QVariant("3,25") << ftFloat << QVariant(3.25);
        QTest::newRow("true to integer") << QVariant(true) << ftSmallint << QVariant(1);
        QTest::newRow("large") << QVariant(9000000000.0) << ftLargeint << QVariant(qlonglong(9000000000));
        // Day numbers count from 30 December 1899, and the fraction runs forward even below zero:
        // -1.25 is one day back, 29 December, plus a quarter of a day, 6:00, not 30 hours before
        // day zero.
        QTest::newRow("date to float") << QVariant(At(1899, 12, 29, 6)) << ftFloat << QVariant(-1.25);
        QTest::newRow("float to date") << QVariant(-1.25) << ftDateTime << QVariant(At(1899, 12, 29, 6));
        QTest::newRow("zero to date") << QVariant(0) << ftDateTime << QVariant(At(1899, 12, 30));
        QTest::newRow("dotted text to date")
            << QVariant("29.02.2024 13:45:06") << ftDateTime << QVariant(At(2024, 2, 29, 13, 45, 6));
        QTest::newRow("iso text to date")
            << QVariant("2024-02-29T13:45") << ftDateTime << QVariant(At(2024, 2, 29, 13, 45));
        QTest::newRow("date drops the time")
            << QVariant(At(2024, 2, 29, 13, 45)) << ftDate << QVariant(At(2024, 2, 29));
        // A bare time is kept as a moment of day zero, 30 December 1899.
        QTest::newRow("time drops the date")
            << QVariant(At(2024, 2, 29, 13, 45)) << ftTime << QVariant(At(1899, 12, 30, 13, 45));
        QTest::newRow("QDate") << QVariant(QDate(2024, 1, 2)) << ftDateTime << QVariant(At(2024, 1, 2));
        QTest::newRow("integer to text") << QVariant(42) << ftString << QVariant("42");
        QTest::newRow("float to text") << QVariant(0.1) << ftWideString << QVariant("0.1");
        QTest::newRow("boolean to text") << QVariant(false) << ftMemo << QVariant("False");
        // The hour has no leading zero, while minutes and seconds keep two digits.
        QTest::newRow("date to text") << QVariant(At(2024, 2, 29, 9, 5)) << ftString << QVariant("29.02.2024 9:05:00");
        QTest::newRow("text to boolean") << QVariant("TRUE") << ftBoolean << QVariant(true);
        QTest::newRow("zero text to boolean") << QVariant("0") << ftBoolean << QVariant(false);
        QTest::newRow("number to boolean") << QVariant(5) << ftBoolean << QVariant(true);
        QTest::newRow("text to bytes") << QVariant(QString::fromUtf8("Ж")) << ftBlob
                                       << QVariant(QByteArray("\xd0\x96"));
        QTest::newRow("null stays null") << QVariant() << ftInteger << QVariant();
        QTest::newRow("integer widens to large") << QVariant(5) << ftLargeint << QVariant(qlonglong(5));
        QTest::newRow("integer in smallint range") << QVariant(-70) << ftSmallint << QVariant(-70);
        // The clock reading is kept and the offset dropped: 3:04 at +3 hours stays 3:04 and does
        // not become 0:04.
        QTest::newRow("offset time to wall clock")
            << QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::OffsetFromUTC, 3 * 3600)) << ftDateTime
            << QVariant(At(2024, 1, 2, 3, 4));
    }
    void assignmentConvertsToTheFieldType() {
        QFETCH(QVariant, value);
        QFETCH(TFieldType, type);
        QFETCH(QVariant, expected);
        const QVariant converted = ConvertToFieldType(value, type);
        // Comparing the values alone would not do, as QVariant treats equal numbers of different
        // types as equal: an int 5 would pass for the qlonglong 5 of a largeint field.
        QCOMPARE(converted.typeId(), expected.typeId());
        QCOMPARE(converted, expected);
    }

    // Values that cannot be held are refused rather than wrapped or clipped: 70000 is above the
    // smallint limit of 32767, and 3e9 above the integer limit of 2147483647.
    void unconvertibleValuesAreRefused_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<TFieldType>("type");
        QTest::newRow("word to integer") << QVariant("abc") << ftInteger;
        QTest::newRow("empty to float") << QVariant("") << ftFloat;
        QTest::newRow("smallint range") << QVariant(70000) << ftSmallint;
        QTest::newRow("integer range") << QVariant(3e9) << ftInteger;
        QTest::newRow("word range") << QVariant(-1) << ftWord;
        // The layout is one that is read elsewhere; the refusal comes from February having no day
        // 31.
        QTest::newRow("bad date") << QVariant("31.02.2024") << ftDateTime;
        QTest::newRow("yes to boolean") << QVariant("yes") << ftBoolean;
    }
    void unconvertibleValuesAreRefused() {
        QFETCH(QVariant, value);
        QFETCH(TFieldType, type);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ConvertToFieldType(value, type));
    }

    // Both readers of date texts, the one of QString text and the one of the
    // UTF-8 bytes a database hands over, give the same dates.
    void dateTextsParse_data() {
        // An invalid QDateTime in "expected" marks a text that has to be refused.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("iso") << "2024-02-29 13:45:06" << At(2024, 2, 29, 13, 45, 6);
        QTest::newRow("iso minutes") << "2024-02-29T13:45" << At(2024, 2, 29, 13, 45);
        QTest::newRow("iso date") << "2024-02-29" << At(2024, 2, 29);
        // Digits past the milliseconds are cut, not rounded: .1239 gives 123, not 124.
        QTest::newRow("fraction") << "2024-02-29 13:45:06.1239"
                                  << QDateTime(QDate(2024, 2, 29), QTime(13, 45, 6, 123), Qt::UTC);
        // The fraction is read by place value, so .5 means 500 milliseconds, not 5.
        QTest::newRow("short fraction") << "2024-02-29 13:45:06.5"
                                        << QDateTime(QDate(2024, 2, 29), QTime(13, 45, 6, 500), Qt::UTC);
        QTest::newRow("dotted") << "29.02.2024 7:05" << At(2024, 2, 29, 7, 5);
        QTest::newRow("time alone") << "6:00:00" << At(1899, 12, 30, 6);
        // Each of these digits takes two bytes in UTF-8, so a byte reader that knows only ASCII
        // digits would fail here while the QString one passed.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("٢٠٢٤-٠١-٠٢") << At(2024, 1, 2);
        QTest::newRow("milliseconds") << "2024-02-29 13:45:06.123"
                                      << QDateTime(QDate(2024, 2, 29), QTime(13, 45, 6, 123), Qt::UTC);
        // 2000 divides by 400 and has a 29 February; 1900, further down, divides by 100 only and
        // has none.
        QTest::newRow("leap century") << "2000-02-29" << At(2000, 2, 29);
        QTest::newRow("year one") << "0001-01-01 00:00:00" << At(1, 1, 1);
        QTest::newRow("last millisecond")
            << "9999-12-31 23:59:59.999" << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
        QTest::newRow("before 1970") << "1899-12-30T06:00:00" << At(1899, 12, 30, 6);
        QTest::newRow("no such day") << "2023-02-29" << QDateTime();
        QTest::newRow("no leap century") << "1900-02-29 00:00:00" << QDateTime();
        QTest::newRow("hour 24") << "2024-01-01 24:00:00" << QDateTime();
        QTest::newRow("minute 60") << "2024-01-01 23:60:00.000" << QDateTime();
        QTest::newRow("year zero") << "0000-01-01" << QDateTime();
        QTest::newRow("month 13") << "2024-13-01" << QDateTime();
        QTest::newRow("trailing text") << "2024-02-29 13:45:06 x" << QDateTime();
        QTest::newRow("word") << QString::fromUtf8("дата") << QDateTime();
    }
    void dateTextsParse() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QCOMPARE(ParseDateTimeText(QStringView(text)), expected);
        const QByteArray utf8 = text.toUtf8();
        QCOMPARE(ParseDateTimeText(QByteArrayView(utf8)), expected);
        // The millisecond form must refuse the same texts, with nullopt rather than a number,
        // since zero and negative counts are dates too.
        const std::optional<qint64> msecs = ParseDateTimeMsecs(QByteArrayView(utf8));
        QCOMPARE(msecs, expected.isValid() ? std::optional<qint64>(DateTimeToMsecs(expected)) : std::nullopt);
    }

    // The calendar arithmetic against QDate's, both ways, from year 1 to 9999.
    void civilDatesAgreeWithQDate() {
        QRandomGenerator random(1899);
        const qint64 first = DateTimeToMsecs(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
        const qint64 last = DateTimeToMsecs(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
        // Both ends of the range and the counts around zero and one day, 86400000 ms, either way.
        // Division that truncates toward zero goes wrong below zero: -1 / 86400000 gives 0 with
        // remainder -1, which is no time of day.
        QList<qint64> samples = {first, last, 0, -1, 86399999, 86400000, -86400000, -86400001};
        // The bound of bounded() is exclusive, so the + 1 lets "last" itself be drawn.
        for (int i = 0; i < 20000; ++i) samples << first + qint64(random.bounded(quint64(last - first + 1)));
        for (const qint64 msecs : samples) {
            int year = 0, month = 0, day = 0, time = 0;
            MsecsToCivil(msecs, year, month, day, time);
            const QDateTime expected = MsecsToDateTime(msecs);
            QCOMPARE(QDate(year, month, day), expected.date());
            QCOMPARE(time, expected.time().msecsSinceStartOfDay());
            // Going back from the parts must give the very same count, so the two directions
            // cannot drift apart.
            QCOMPARE(CivilToMsecs(year, month, day, time), msecs);
        }
    }

    void displayText_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<TFieldType>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("date and time") << QVariant(At(2024, 3, 1, 7, 8, 9)) << ftDateTime << "01.03.2024 7:08:09";
        // A date and time field at exactly midnight shows the date alone.
        QTest::newRow("midnight") << QVariant(At(2024, 3, 1)) << ftDateTime << "01.03.2024";
        QTest::newRow("date field") << QVariant(At(2024, 3, 1, 7)) << ftDate << "01.03.2024";
        QTest::newRow("time field") << QVariant(At(1899, 12, 30, 6)) << ftTime << "6:00:00";
        // The fewest digits that still read back as the same double.
        QTest::newRow("shortest float") << QVariant(1.0 / 3) << ftFloat << "0.3333333333333333";
        QTest::newRow("whole float") << QVariant(12.0) << ftBCD << "12";
        QTest::newRow("boolean") << QVariant(true) << ftBoolean << "True";
        QTest::newRow("integer") << QVariant(-7) << ftInteger << "-7";
        QTest::newRow("null") << QVariant() << ftString << "";
    }
    void displayText() {
        QFETCH(QVariant, value);
        QFETCH(TFieldType, type);
        QFETCH(QString, text);
        QCOMPARE(FieldValueText(value, type), text);
    }

    // The UTF-8 check that decides whether a text is copied as stored must
    // answer as Qt does, which is also whether the text survives QString.
    void utf8CheckAnswersAsQt() {
        // True when both checks give the same verdict, be it valid or not. The bytes are logged in
        // hex here because the QFAIL texts name only the group of cases.
        const auto agrees = [](const QByteArray& bytes) {
            const bool ours = IsWellFormedUtf8(bytes.constData(), bytes.size());
            const bool qt = QByteArrayView(bytes).isValidUtf8();
            if (ours != qt) qWarning("bytes %s: ours %d, Qt %d", bytes.toHex(' ').constData(), ours, qt);
            if (qt && QString::fromUtf8(bytes).toUtf8() != bytes)
                qWarning("bytes %s do not survive QString", bytes.toHex(' ').constData());
            return ours == qt;
        };
        // Every sequence of one and two bytes, behind ASCII of each length up
        // to a word so that the word-wide stride meets it at every offset.
        for (int pad = 0; pad <= 9; ++pad) {
            for (int first = 0; first < 256; ++first) {
                for (int second = 0; second < 256; ++second) {
                    if (!agrees(QByteArray(pad, 'a') + char(first) + char(second))) QFAIL("a two-byte sequence");
                    // A single byte does not depend on "second", so it is checked once for each
                    // "first".
                    if (second == 0 && !agrees(QByteArray(pad, 'a') + char(first))) QFAIL("a single byte");
                }
            }
        }
        // Three and four bytes around every boundary of the ranges.
        const QList<int> edges{0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                               0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};
        // The 21 edge values give 9261 triples and 194481 quadruples. They include the lead bytes
        // that narrow the second byte: E0 needs at least A0, ED at most 9F, F0 at least 90 and F4
        // at most 8F.
        for (int a : edges)
            for (int b : edges)
                for (int c : edges) {
                    if (!agrees(QByteArray() + char(a) + char(b) + char(c))) QFAIL("a three-byte sequence");
                    for (int d : edges)
                        if (!agrees(QByteArray() + char(a) + char(b) + char(c) + char(d)))
                            QFAIL("a four-byte sequence");
                }
        // Texts of a shop's rows, cut anywhere, every other one with a byte changed.
        QRandomGenerator random(20261221);
        // Mixes characters of one, two, three and four bytes, so a cut can fall inside any of
        // these lengths.
        const QByteArray words = QString("Иванов Пётр: ремонт ноутбука, 2026 — ok € 𝄞 ").toUtf8();
        for (int round = 0; round < 20000; ++round) {
            // Takes up to 39 bytes, fewer near the end of the text and possibly none.
            QByteArray bytes = words.mid(random.bounded(words.size()), random.bounded(40));
            // Only odd rounds change a byte; an empty piece has none to index.
            if (round % 2 && !bytes.isEmpty()) bytes[random.bounded(bytes.size())] = char(random.bounded(256));
            if (!agrees(bytes)) QFAIL("a text of a row");
        }
    }

    void storedCellsReadInTheFieldForm() {
        TRowWriter writer;
        writer.AddInteger(1);
        // The length is passed apart from the text and leaves out the terminating zero.
        writer.AddText("2024-01-02 03:04:05", 19);
        writer.AddInteger(12);
        writer.AddText("not a date", 10);
        TRowStore store;
        store.Append(writer);
        QCOMPARE(CellToVariant(store.Cell(0, 0), ftBoolean), QVariant(true));
        QCOMPARE(CellToVariant(store.Cell(0, 1), ftDateTime), QVariant(At(2024, 1, 2, 3, 4, 5)));
        QCOMPARE(CellToVariant(store.Cell(0, 2), ftBCD), QVariant(12.0));
        // Reading a stored cell is more lenient than ConvertToFieldType: a text that is no date
        // comes back as it is instead of raising EDatabaseError.
        QCOMPARE(CellToVariant(store.Cell(0, 3), ftDateTime), QVariant("not a date"));
    }

    // Rows of every size, one larger than any chunk among them, land in the
    // store's chunks and read back whole; a decoded row copies cell by cell.
    void storedRowsSpanChunks() {
        TRowStore store;
        TRowWriter writer;
        // Length and letter both follow from the row number, so a cell read from the wrong row
        // shows. Row 0 is empty, row 7 is 49 times 'h', and row 715 starts over at 5 bytes.
        const auto text = [](int row) { return QByteArray(row * 7 % 5000, char('a' + row % 26)); };
        for (int row = 0; row < 3000; ++row) {
            // One writer serves all the rows, so it is reset before the cells of each.
            writer.Reset();
            writer.AddInteger(-row);
            // Row 1500 gets 3 MiB, 3145728 bytes, in the midst of rows below 5000 bytes.
            const QByteArray t = row == 1500 ? QByteArray(3 << 20, 'z') : text(row);
            writer.AddText(t.constData(), t.size());
            store.Append(writer);
        }
        // Reading starts only after the last append, so it also shows that later rows left the
        // earlier ones intact.
        for (int row = 0; row < 3000; ++row) {
            QCOMPARE(store.Cell(row, 0).Integer, qint64(-row));
            const TCell cell = store.Cell(row, 1);
            const QByteArray t = row == 1500 ? QByteArray(3 << 20, 'z') : text(row);
            QCOMPARE(QByteArray(cell.Data, cell.Size), t);
        }
        std::vector<TCell> cells;
        DecodeRow(store.Row(7), 2, cells);
        writer.Reset();
        for (const TCell& cell : cells) writer.AddCell(cell);
        // The new row differs in size from the one it replaces: row 8 held 56 bytes of text and
        // now takes the 49 of row 7.
        store.Replace(8, writer);
        QCOMPARE(store.Cell(8, 0).Integer, qint64(-7));
        QCOMPARE(QByteArray(store.Cell(8, 1).Data, store.Cell(8, 1).Size), text(7));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TFieldValueTest)
#include "TFieldValueTest.moc"
