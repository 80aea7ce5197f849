/*
 * Exports small in-memory sheets through TdxDBGridExportExcel::SaveToFile into a temporary folder,
 * then reads the files back to check the Excel 4.0 records in them. Each test fills a TFixedRows
 * with cells, points a TExcelSheet at it together with a fixed look and a list of columns, saves,
 * and picks records out by type or by cell position. One test pins the complete byte stream, so a
 * change in record order, fonts, formats or palette shows there first. The others vary one thing
 * at a time: field kind, font family, borders, column width, sheet size, or a failure while
 * writing. The test slots share only the folder, and those that write use a file name of their
 * own.
 */
#include "EDatabaseError.h"
#include "EExportError.h"
#include "TdxDBGridExportExcel.h"
#include "XlsTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace xlstest;

namespace {

// Gives each colour slot a distinct value, so a palette entry written in the wrong place shows in
// the bytes. Slot 0 is 10 20 30, slot 1 is 11 21 31, and so on. The three fonts differ in size and
// style for the same reason: 8 pt plain, 10 pt bold, 9 pt italic.
TExcelLook FixedLook() {
    TExcelLook look;
    for (int i = 0; i < xcColourCount; ++i) look.Colours[i] = QColor(0x10 + i, 0x20 + i, 0x30 + i);
    // An invalid QColor stands for a colour nobody chose. The byte test expects it as 00000000 in
    // the third palette entry, with the later entries keeping their places.
    look.Colours[xcGroupText] = QColor();  // not set
    look.GridFont = QFont(QStringLiteral("MS Sans Serif"), 8);
    look.HeaderFont = QFont(QStringLiteral("Arial"), 10, QFont::Bold);
    look.BandFont = QFont(QStringLiteral("Tahoma"), 9);
    look.BandFont.setItalic(true);
    look.GridLines = true;
    return look;
}

// Each string is one whole record in file order: two bytes of type, two of data length, then the
// data, with numbers low byte first. "4200 0200 E304" is type 0x0042, length 2, value 0x04E3,
// which is 1251. Spaces are only for reading and are dropped. Adjacent literals with no comma
// between them join into one record, as the palette does.
QByteArray Hex(std::initializer_list<const char*> records) {
    QByteArray bytes;
    for (const char* record : records) bytes += QByteArray::fromHex(QByteArray(record).replace(' ', ""));
    return bytes;
}

}  // namespace

// The checks rest on fixed numbering. Nine FONT records come before those of the columns, and
// because font number 4 does not exist in this format, column 0 gets font 10. Twenty-nine XF
// records, 0 to 28, come first, so column 0 gets XF 29. Sheet row 0 holds the captions, so data
// row 0 is sheet row 1. Adding a fixed font or XF to the writer shifts the numbers in several
// tests at once.
class TestTdxDBGridExportExcel : public QObject {
    Q_OBJECT

private:
    // Owns the files of the whole run and deletes them when the test object goes away.
    QTemporaryDir dir_;
    QString FilePath(const QString& name) const { return dir_.filePath(name); }

    // One column of the given kind, one data row; returns the file's records.
    QList<TRecord> WriteOneCell(db::TFieldType kind, const QVariant& value, const QString& text) {
        TFixedRows rows;
        rows.Cells = {{{value, text}}};
        TExcelSheet sheet;
        sheet.Look = FixedLook();
        sheet.Columns = {Column(kind, QStringLiteral("Поле"))};
        // The sheet holds a plain pointer, so the rows must outlive the SaveToFile call; here both
        // are locals of the same function.
        sheet.Rows = &rows;
        TdxDBGridExportExcel::SaveToFile(FilePath("cell.xls"), sheet);
        return ReadRecords(FilePath("cell.xls"));
    }

private slots:
    // Qt Test runs this before the other slots and runs none of them if it fails, so they can use
    // dir_ unchecked.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Three columns (integer, text, float), a row of values and a row of nulls;
    // the expected bytes are written out record by record.
    void wholeFileByteForByte() {
        TFixedRows rows;
        rows.Cells = {
            {{1, "1"}, {QStringLiteral("Ав"), QStringLiteral("Ав")}, {12.5, "12.5"}},
            {{QVariant(), ""}, {QVariant(), ""}, {QVariant(), ""}},
        };
        TExcelSheet sheet;
        sheet.Look = FixedLook();
        sheet.Columns = {Column(db::ftInteger, "Kod", Qt::AlignRight, 50),
                         Column(db::ftString, QStringLiteral("Имя"), Qt::AlignLeft, 100),
                         Column(db::ftFloat, QStringLiteral("Сумма"), Qt::AlignRight, 80)};
        // A font of its own per column shows that column fonts are written separately from the
        // look's fonts. 12 pt becomes F000, which is 240 twentieths of a point, and the underline
        // becomes 0400 in the options.
        sheet.Columns[1].Font = QFont(QStringLiteral("Courier New"), 12);
        sheet.Columns[1].Font.setUnderline(true);
        // A font sized in pixels reports a point size of -1, so the writer has to work the height
        // out. At 96 dots an inch, 11 px is 8.25 pt, and the expected height is A000, or 160
        // twentieths: a whole 8 pt.
        sheet.Columns[2].Font = QFont(QStringLiteral("MS Sans Serif"));
        sheet.Columns[2].Font.setPixelSize(11);  // 8 pt, as the platform sizes it
        sheet.Rows = &rows;
        TdxDBGridExportExcel::SaveToFile(FilePath("exact.xls"), sheet);

        // Fonts name colours by palette position plus 8: the header font's 0800 is entry 0, and
        // 0A00 is entry 2, the unset one. Column widths are pixels times 36, so 50 px gives 1800,
        // or 0x0708, stored as 0807. A small integer is shifted left by two bits with 2 added: 1
        // becomes 6 and 0 becomes 2. DIMENSIONS holds the first index and one past the last, hence
        // 0300 for three rows and three columns.
        const QByteArray expected = Hex({
            "0904 0600  0000 1000 0000",       // BOF
            "4200 0200  E304",                 // CODEPAGE 1251
            "8000 0800  0000 0000 0000 0000",  // GUTS
            "9200 3600  0D00"                  // PALETTE
            "  10203000 11213100 00000000 13233300 14243400 15253500 16263600"
            "  17273700 18283800 19293900 1A2A3A00 1B2B3B00 1C2C3C00",
            "3102 0C00  C800 0000 FF7F 05 417269616C",  // FONT 0..3 Arial
            "3102 0C00  C800 0000 FF7F 05 417269616C",
            "3102 0C00  C800 0000 FF7F 05 417269616C",
            "3102 0C00  C800 0000 FF7F 05 417269616C",
            "3102 1000  A000 0000 0C00 09 417269616C20435952",              // 5 grid font, colour 12
            "3102 1000  C800 0100 0800 09 417269616C20435952",              // 6 header font, bold, colour 8
            "3102 1000  A000 0000 0A00 09 417269616C20435952",              // 7 grid font, colour 10
            "3102 1000  B400 0200 1000 09 417269616C20435952",              // 8 band font (Tahoma), italic, colour 16
            "3102 1000  A000 0000 1200 09 417269616C20435952",              // 9 grid font, colour 18
            "3102 1000  A000 0000 0C00 09 417269616C20435952",              // 10 column 0
            "3102 1600  F000 0400 0C00 0F 436F7572696572204E657720435952",  // 11 column 1, underlined
            "3102 1000  A000 0000 0C00 09 417269616C20435952",              // 12 column 2, 11 px
            "1E04 0A00  0000 07 47656E6572616C",                            // FORMAT "General"
            "4304 0C00  0000 F5FF 20 00 00CE 00000000",                     // XF 0
            "4304 0C00  0100 F5FF 20 F4 00CE 00000000",                     // XF 1, 2
            "4304 0C00  0100 F5FF 20 F4 00CE 00000000",
            "4304 0C00  0200 F5FF 20 F4 00CE 00000000",  // XF 3, 4
            "4304 0C00  0200 F5FF 20 F4 00CE 00000000",
            "4304 0C00  0000 F5FF 20 F4 00CE 00000000",  // XF 5 to 14
            "4304 0C00  0000 F5FF 20 F4 00CE 00000000",
            "4304 0C00  0000 F5FF 20 F4 00CE 00000000",
            "4304 0C00  0000 F5FF 20 F4 00CE 00000000",
            "4304 0C00  0000 F5FF 20 F4 00CE 00000000",
            "4304 0C00  0000 F5FF 20 F4 00CE 00000000",
            "4304 0C00  0000 F5FF 20 F4 00CE 00000000",
            "4304 0C00  0000 F5FF 20 F4 00CE 00000000",
            "4304 0C00  0000 F5FF 20 F4 00CE 00000000",
            "4304 0C00  0000 F5FF 20 F4 00CE 00000000",
            "4304 0C00  0000 0100 20 00 00CE 00000000",    // XF 15
            "4304 0C00  0121 F5FF 20 F8 00CE 00000000",    // XF 16
            "4304 0C00  011F F5FF 20 F8 00CE 00000000",    // XF 17
            "4304 0C00  0120 F5FF 20 F8 00CE 00000000",    // XF 18
            "4304 0C00  011E F5FF 20 F8 00CE 00000000",    // XF 19
            "4304 0C00  010D F5FF 20 F8 00CE 00000000",    // XF 20
            "4304 0C00  0500 0100 21 78 4103 A1A1A1A1",    // XF 21
            "4304 0C00  0600 0100 22 78 4102 71717171",    // XF 22
            "4304 0C00  0700 0100 21 78 C102 00000000",    // XF 23
            "4304 0C00  0500 0100 22 78 C102 B9B9B9B9",    // XF 24
            "4304 0C00  0500 0100 22 78 C102 B900B900",    // XF 25
            "4304 0C00  0800 0100 22 78 4102 71717100",    // XF 26
            "4304 0C00  0900 0100 21 78 C102 B9B9B9B9",    // XF 27
            "4304 0C00  0900 0100 21 78 C102 B900B900",    // XF 28
            "4304 0C00  0A00 0100 23 78 4103 A1A1A1A1",    // XF 29, column 0, right
            "4304 0C00  0B00 0100 21 78 4103 A1A1A1A1",    // XF 30, column 1, left
            "4304 0C00  0C00 0100 23 78 4103 A1A1A1A1",    // XF 31, column 2, right
            "7D00 0C00  0000 0000 0807 0F00 0000 0000",    // COLINFO 50 px × 36
            "7D00 0C00  0100 0100 100E 0F00 0000 0000",    // COLINFO 100 px × 36
            "7D00 0C00  0200 0200 400B 0F00 0000 0000",    // COLINFO 80 px × 36
            "0002 0A00  0000 0300 0000 0300 0000",         // DIMENSIONS rows 0-2, columns 0-2
            "0402 0B00  0000 0000 1600 0300 4B6F64",       // "Kod"
            "0402 0B00  0000 0100 1600 0300 C8ECFF",       // "Имя"
            "0402 0D00  0000 0200 1600 0500 D1F3ECECE0",   // "Сумма"
            "7E02 0A00  0100 0000 1D00 06000000",          // RK 1
            "0402 0A00  0100 0100 1E00 0200 C0E2",         // "Ав"
            "0302 0E00  0100 0200 1F00 0000000000002940",  // 12.5
            "7E02 0A00  0200 0000 1D00 02000000",          // null integer: 0
            "0402 0800  0200 0100 1E00 0000",              // null text: empty
            "0302 0E00  0200 0200 1F00 0000000000000000",  // null float: 0.0
            "0A00 0000",                                   // EOF
        });
        QFile file(FilePath("exact.xls"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray actual = file.readAll();
        // Comparing as spaced hex makes a mismatch readable in the test log; the raw bytes would
        // not be.
        QCOMPARE(actual.toHex(' '), expected.toHex(' '));
    }

    // What each field kind becomes in the file.
    void cellByKind_data() {
        // The kind travels as an int and is cast back to db::TFieldType in the test. The record
        // column tells the three cell forms apart: 0x027E for a packed integer, 0x0203 for an
        // eight-byte double, 0x0204 for text.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("record");
        QTest::addColumn<QVariant>("expected");  // a double for numbers, a QString for texts

        // Longer than the 255 characters a text cell takes, so the memo and string rows below must
        // come back cut to the first 255.
        const QString long300 = QString(300, QChar(u'ж'));
        QTest::newRow("smallint") << int(db::ftSmallint) << QVariant(-7) << "-7" << 0x027E << QVariant(-7.0);
        QTest::newRow("integer") << int(db::ftInteger) << QVariant(123456) << "123456" << 0x027E << QVariant(123456.0);
        QTest::newRow("word") << int(db::ftWord) << QVariant(65535) << "65535" << 0x027E << QVariant(65535.0);
        QTest::newRow("autoinc") << int(db::ftAutoInc) << QVariant(42) << "42" << 0x027E << QVariant(42.0);
        // Nulls in number columns are written as 0, not left blank; nulls in text columns become
        // empty texts.
        QTest::newRow("null integer") << int(db::ftInteger) << QVariant() << "" << 0x027E << QVariant(0.0);
        // The packed form keeps a signed 30-bit integer, so it reaches from -2^29 = -536870912 to
        // 2^29 - 1 = 536870911. The next two rows step just past the upper end and far below the
        // lower one, and there the writer must switch to a double.
        QTest::newRow("lowest RK") << int(db::ftInteger) << QVariant(-536870912) << "" << 0x027E
                                   << QVariant(-536870912.0);
        QTest::newRow("highest RK") << int(db::ftInteger) << QVariant(536870911) << "" << 0x027E
                                    << QVariant(536870911.0);
        QTest::newRow("above RK") << int(db::ftInteger) << QVariant(536870912) << "" << 0x0203 << QVariant(536870912.0);
        // Written as a subtraction because 2147483648 does not fit an int; a plain -2147483648
        // would have a wider type and the QVariant would no longer hold an int.
        QTest::newRow("below RK") << int(db::ftInteger) << QVariant(-2147483647 - 1) << "" << 0x0203
                                  << QVariant(-2147483648.0);
        QTest::newRow("float") << int(db::ftFloat) << QVariant(-0.125) << "-0.125" << 0x0203 << QVariant(-0.125);
        QTest::newRow("currency") << int(db::ftCurrency) << QVariant(1234.56) << "1234.56" << 0x0203
                                  << QVariant(1234.56);
        // A whole number in a float-like column still becomes a double: the field kind picks the
        // record, not the value.
        QTest::newRow("bcd") << int(db::ftBCD) << QVariant(12.0) << "12" << 0x0203 << QVariant(12.0);
        QTest::newRow("null float") << int(db::ftFloat) << QVariant() << "" << 0x0203 << QVariant(0.0);
        QTest::newRow("string") << int(db::ftString) << QVariant(QStringLiteral("Ёлка")) << QStringLiteral("Ёлка")
                                << 0x0204 << QVariant(QStringLiteral("Ёлка"));
        // Ё, ё, « and » inside and at the edges of runs of 16 and 8, beside a sign the code page holds elsewhere.
        const QString marks = QStringLiteral("«Ёжик» и ёлка: ЁЁёё«»«» abcdefЯяЁё № 5, «ё»");
        QTest::newRow("Russian marks") << int(db::ftString) << QVariant(marks) << marks << 0x0204 << QVariant(marks);
        QTest::newRow("null string") << int(db::ftString) << QVariant() << "" << 0x0204 << QVariant(QString());
        QTest::newRow("memo 300") << int(db::ftMemo) << QVariant(long300) << long300 << 0x0204
                                  << QVariant(long300.left(255));
        QTest::newRow("string 300") << int(db::ftWideString) << QVariant(long300) << long300 << 0x0204
                                    << QVariant(long300.left(255));
        // Dates are stored as the display text of the cell, not as a serial number, so the text
        // column is what must come back.
        QTest::newRow("date") << int(db::ftDateTime) << QVariant(QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC))
                              << "01.03.2024 9:30:00" << 0x0204 << QVariant("01.03.2024 9:30:00");
        QTest::newRow("null date") << int(db::ftDateTime) << QVariant() << "" << 0x0204 << QVariant(QString());
        QTest::newRow("boolean") << int(db::ftBoolean) << QVariant(true) << "True" << 0x0204 << QVariant("True");
        // Nine thousand million is beyond 32 bits; this kind goes out as text, which keeps every
        // digit.
        QTest::newRow("largeint") << int(db::ftLargeint) << QVariant(qlonglong(9000000000LL)) << "9000000000" << 0x0204
                                  << QVariant("9000000000");
        // The display text is empty here, so the expected hex digits can only come from the value.
        // The explicit length 4 is needed because the third byte is zero and would otherwise end
        // the string early.
        QTest::newRow("bytes") << int(db::ftBytes) << QVariant(QByteArray("\x01\xAB\x00\xFF", 4)) << "" << 0x0204
                               << QVariant("01AB00FF");
        QString alphabet = QStringLiteral("Ёё Hello, World 0123456789 ");
        // Covers the 64 letters from А to я, which are contiguous in Unicode. Ё and ё lie outside
        // that range and are therefore in the starting string.
        for (char16_t c = u'А'; c <= u'я'; ++c) alphabet += QChar(c);
        alphabet += QStringLiteral("№€«»—");
        // The value is null while the text is not, which shows that a string cell is filled from
        // its display text.
        QTest::newRow("alphabet") << int(db::ftString) << QVariant() << alphabet << 0x0204 << QVariant(alphabet);
        // Characters the code page lacks turn into one question mark each. The emoji is two UTF-16
        // units yet must give a single mark, while the euro sign exists in 1251 and stays.
        QTest::newRow("not in 1251") << int(db::ftString) << QVariant() << QStringLiteral("a中€😀b") << 0x0204
                                     << QVariant(QStringLiteral("a?€?b"));
    }

    void cellByKind() {
        QFETCH(int, kind);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(int, record);
        QFETCH(QVariant, expected);

        const QList<TRecord> records = WriteOneCell(db::TFieldType(kind), value, text);
        // Row 1 is the first data row, below the caption in row 0.
        const TRecord cell = CellAt(records, 1, 0);
        QCOMPARE(cell.Type, quint16(record));
        // The first column's own format, whatever the field kind or record type.
        QCOMPARE(CellXf(cell), quint16(29));
        if (record == 0x0204)
            QCOMPARE(LabelText(cell), expected.toString());
        else
            QCOMPARE(CellNumber(cell), expected.toDouble());
    }

    // The face name of a column's font, the one Gnumeric takes the code page from.
    void cyrillicFace_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("face");
        // This name contains "Serif" but must still map to the Arial face, so a bare search for
        // that word would be wrong. "DejaVu Sans Mono" below is a similar trap: it contains "Sans"
        // but belongs with Courier.
        QTest::newRow("sans") << "MS Sans Serif"
                              << "Arial CYR";
        QTest::newRow("other") << "Tahoma"
                               << "Arial CYR";
        QTest::newRow("times") << "Times New Roman"
                               << "Times New Roman CYR";
        QTest::newRow("serif") << "DejaVu Serif"
                               << "Times New Roman CYR";
        QTest::newRow("courier") << "Courier New"
                                 << "Courier New CYR";
        QTest::newRow("mono") << "DejaVu Sans Mono"
                              << "Courier New CYR";
    }

    void cyrillicFace() {
        QFETCH(QString, family);
        QFETCH(QString, face);
        // No data rows are needed, since the fonts are written for the columns even when the sheet
        // is empty.
        TFixedRows rows;
        TExcelSheet sheet;
        sheet.Look = FixedLook();
        sheet.Columns = {Column(db::ftString, QStringLiteral("Имя"))};
        sheet.Columns[0].Font = QFont(family, 9);
        sheet.Rows = &rows;
        TdxDBGridExportExcel::SaveToFile(FilePath("face.xls"), sheet);
        QList<TRecord> fonts;
        for (const TRecord& record : ReadRecords(FilePath("face.xls")))
            if (record.Type == 0x0231) fonts.append(record);
        // Nine fixed fonts and one for the single column. The list position is 9 while the font
        // number is 10, because number 4 is skipped.
        QCOMPARE(fonts.size(), 10);
        const QByteArray& column = fonts[9].Data;  // font index 10: column 0
        // The record holds height, options and colour in two bytes each, so the name's length is
        // byte 6 and the name starts at byte 7.
        QCOMPARE(QString::fromLatin1(column.mid(7, quint8(column[6]))), face);
    }

    void noGridLinesNoBorders() {
        TFixedRows rows;
        TExcelSheet sheet;
        sheet.Look = FixedLook();
        sheet.Look.GridLines = false;
        sheet.Columns = {Column(db::ftString, "a", Qt::AlignHCenter)};
        sheet.Rows = &rows;
        TdxDBGridExportExcel::SaveToFile(FilePath("flat.xls"), sheet);
        QList<TRecord> xfs;
        for (const TRecord& record : ReadRecords(FilePath("flat.xls")))
            if (record.Type == 0x0443) xfs.append(record);
        // The 29 fixed formats plus one for the single column.
        QCOMPARE(xfs.size(), 30);
        // The last four bytes are the borders. With grid lines on, this format ends in A1A1A1A1;
        // here they must be zero and the rest unchanged.
        QCOMPARE(xfs[21].Data.toHex(), QByteArray("050001002178410300000000"));
        // Byte 4 carries the alignment: 22 is centred, where the byte test has 21 for left and 23
        // for right.
        QCOMPARE(xfs[29].Data.toHex(), QByteArray("0a0001002278410300000000"));
    }

    void columnWidthKeptToSixteenBits() {
        TFixedRows rows;
        TExcelSheet sheet;
        sheet.Look = FixedLook();
        // 2000 px times 36 is 72000, more than the 65535 a two-byte width can hold. The expected
        // result is the cap 0xFFFF; keeping only the low 16 bits would give 6464, a much narrower
        // column.
        sheet.Columns = {Column(db::ftString, "a", Qt::AlignLeft, 2000)};
        sheet.Rows = &rows;
        TdxDBGridExportExcel::SaveToFile(FilePath("wide.xls"), sheet);
        for (const TRecord& record : ReadRecords(FilePath("wide.xls")))
            if (record.Type == 0x007D) QCOMPARE(U16(record.Data, 4), quint16(0xFFFF));
    }

    // The largest sheets the format holds are written whole; one row or
    // column more is refused before the file is touched.
    void limits_data() {
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("columnCount");
        QTest::addColumn<bool>("refused");
        // The format has 16384 rows and the captions take one, which leaves 16383 for data.
        QTest::newRow("16383 rows") << 16383 << 1 << false;
        QTest::newRow("16384 rows") << 16384 << 1 << true;
        // Fonts set this limit, not the 256 columns of the format. An XF names its font in one
        // byte and column c uses font 10 + c, so column 245 takes the last number, 255.
        QTest::newRow("246 columns") << 1 << 246 << false;
        QTest::newRow("247 columns") << 1 << 247 << true;
    }

    void limits() {
        QFETCH(int, rowCount);
        QFETCH(int, columnCount);
        QFETCH(bool, refused);

        TFixedRows rows;
        // One row is built once and appended repeatedly; QList shares its data between copies, so
        // thousands of rows stay cheap.
        const QList<TFixedRows::TCell> row(columnCount, TFixedRows::TCell{7, "7"});
        for (int r = 0; r < rowCount; ++r) rows.Cells.append(row);
        TExcelSheet sheet;
        sheet.Look = FixedLook();
        for (int c = 0; c < columnCount; ++c)
            sheet.Columns.append(Column(db::ftInteger, QString::number(c), Qt::AlignRight));
        sheet.Rows = &rows;

        const QString path = FilePath("limits.xls");
        QFile::remove(path);
        {
            // Leaves known content at the path, so a refused export can be shown not to have
            // touched it. The inner block closes the file, and so flushes it, before SaveToFile
            // opens the same path.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        QString message;
        try {
            TdxDBGridExportExcel::SaveToFile(path, sheet);
        } catch (const EExportError& error) {
            message = error.Message();
        }
        // An accepted size must give an empty LimitError and no exception; a refused one must
        // throw exactly the text LimitError returns. The next check ties that text to the expected
        // outcome, so the two cannot agree on a wrong answer.
        QCOMPARE(message, TdxDBGridExportExcel::LimitError(rowCount, columnCount));
        QCOMPARE(!message.isEmpty(), refused);
        if (refused) {
            // The message must name the count that is over the limit: 16384 for the rows case, 247
            // for the columns case.
            QVERIFY(message.contains(QString::number(refused && rowCount > 16383 ? rowCount : columnCount)));
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("old"));
            return;
        }
        const QList<TRecord> records = ReadRecords(path);
        // The captions push the data down by one, so the last data row is at sheet row rowCount,
        // not rowCount - 1.
        const TRecord last = CellAt(records, rowCount, columnCount - 1);
        QCOMPARE(last.Type, quint16(0x027E));
        // With 246 columns this is XF 274, which no longer fits in one byte; cells store the
        // format number in two.
        QCOMPARE(CellXf(last), quint16(29 + columnCount - 1));
        QCOMPARE(records.last().Type, quint16(0x000A));
        // The last column's XF names font 10 + 245 = 255 at most, the last one written.
        QList<TRecord> xfs;
        int fonts = 0;
        for (const TRecord& record : records) {
            if (record.Type == 0x0443) xfs.append(record);
            if (record.Type == 0x0231) ++fonts;
        }
        QCOMPARE(xfs.size(), 29 + columnCount);
        QCOMPARE(quint8(xfs.last().Data[0]), quint8(10 + columnCount - 1));
        // For 246 columns this is 255 records, although the last font number is also 255: the
        // skipped number 4 makes up for counting from zero.
        QCOMPARE(fonts, 9 + columnCount);
    }

    // A row that cannot be read ends the file with EOF after the rows
    // written so far, and its error reaches the caller.
    void failedRowStillEndsWithEof() {
        TFixedRows rows;
        rows.Cells = {{{1, "1"}}, {{2, "2"}}, {{3, "3"}}};
        // Row numbers here start at zero, so the error comes before the third data row, when sheet
        // rows 1 and 2 have been written.
        rows.BeforeRow = [](int row) {
            if (row == 2) throw db::EDatabaseError(QStringLiteral("connection lost"));
        };
        TExcelSheet sheet;
        sheet.Look = FixedLook();
        sheet.Columns = {Column(db::ftInteger, "Kod", Qt::AlignRight)};
        sheet.Rows = &rows;
        const QString path = FilePath("failed.xls");
        // The exception must arrive with its own type, not wrapped in an EExportError.
        QVERIFY_THROWS_EXCEPTION(db::EDatabaseError, TdxDBGridExportExcel::SaveToFile(path, sheet));
        const QList<TRecord> records = ReadRecords(path);
        QCOMPARE(records.last().Type, quint16(0x000A));
        QCOMPARE(CellNumber(CellAt(records, 2, 0)), 2.0);
        // Type 0 means that no cell was found there: nothing of the failed row reached the file.
        QCOMPARE(CellAt(records, 3, 0).Type, quint16(0));
    }

    void fileThatCannotBeCreated() {
        TFixedRows rows;
        TExcelSheet sheet;
        sheet.Look = FixedLook();
        sheet.Columns = {Column(db::ftInteger, "Kod")};
        sheet.Rows = &rows;
        // QFile does not create missing folders, so opening this path for writing fails.
        const QString path = FilePath("no-such-folder/out.xls");
        QString message;
        try {
            TdxDBGridExportExcel::SaveToFile(path, sheet);
        } catch (const EExportError& error) {
            message = error.Message();
        }
        // Opening the same path again obtains the system's own error text, so the test does not
        // depend on platform or language. If SaveToFile did not throw, the message would stay
        // empty and the comparison would fail.
        QFile probe(path);
        QVERIFY(!probe.open(QIODevice::WriteOnly));
        QCOMPARE(message, probe.errorString());
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTdxDBGridExportExcel)
#include "tst_TdxDBGridExportExcel.moc"
