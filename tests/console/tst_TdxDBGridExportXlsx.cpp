/*
 * Saves small sheets through TdxDBGridExportXlsx::SaveToFile and checks both what other programs
 * read back and how a save refuses or fails. initTestCase must run first: it writes the one
 * workbook, readers_, that the four reader tests share. Each of those turns its program's output
 * into a TReadSheet and gives it to CompareSheet with Expected, so the rows built in initTestCase
 * and Expected have to change together. The remaining tests build their own sheet and, where they
 * save, use a file name of their own in dir_. Typed cells, formats and widths are checked through
 * openpyxl alone, by short Python scripts that print JSON.
 */
#include "EDatabaseError.h"
#include "EExportError.h"
#include "TdxDBGridExportXlsx.h"
#include "XlsTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The .xlsx writer: its files read back by openpyxl, gnumeric's ssconvert,
// LibreOffice and SheetJS. A reader that is not installed skips its test,
// except under CI=true, where it fails.

using namespace xlstest;

namespace {

const QString Python = "/usr/bin/python3";  // Debian's own, where python3-openpyxl lives

// Each cell of the first sheet as [kind, value, number format]: kind n
// (number), s (text), b (boolean), d (date or time, value in ISO form) or
// none (no cell).
const char* OpenpyxlCells = "import datetime, json, sys, openpyxl\n"
                            "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                            "def cell(c):\n"
                            "    v = c.value\n"
                            "    if v is None: return ['none', '', c.number_format]\n"
                            "    if isinstance(v, bool): return ['b', str(v), c.number_format]\n"
                            "    if isinstance(v, (int, float)): return ['n', repr(float(v)), c.number_format]\n"
                            "    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):\n"
                            "        return ['d', v.isoformat(), c.number_format]\n"
                            "    return ['s', v, c.number_format]\n"
                            "print(json.dumps([[cell(c) for c in row] for row in ws.iter_rows()]))\n";

// The import is really run, so an interpreter without the module counts as absent. The file check
// comes first and spares starting a program that is not there. On false the caller has to return
// at once.
bool RequireOpenpyxl() {
    const bool present = QFile::exists(Python) && QProcess::execute(Python, {"-c", "import openpyxl"}) == 0;
    return RequireReader(present, "python3-openpyxl");
}

// UTC keeps the clock time the same whatever time zone or summer time the machine has.
const QDateTime Stamp(QDate(2024, 3, 1), QTime(9, 30, 0), Qt::UTC);
// The letter takes two bytes in UTF-8, so this is 65,534 bytes in the file: a limit counted in
// bytes instead of characters would refuse it.
const QString Longest = QString(32767, QChar(u'ж'));  // the most a cell holds

// Rows of a given count whose cells are never read: for the limits.
class TCountOnly : public TExcelRows {
public:
    explicit TCountOnly(int rows) : rows_(rows) {}
    int RowCount() const override { return rows_; }
    // The result is a reference, so the null value is a member and outlives the call.
    const QVariant& Value(int, int) const override { return none_; }
    QStringView DisplayText(int, int) const override { return {}; }

private:
    int rows_;
    QVariant none_;
};

}  // namespace

class TestTdxDBGridExportXlsx : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString readers_;  // the file every reader reads

    // QTemporaryDir deletes the folder with all its files when the test object goes, so the tests
    // leave their files where they are.
    QString FilePath(const QString& name) const { return dir_.filePath(name); }

    // openpyxl's view of a file: rows of [kind, value, number format].
    QJsonArray Openpyxl(const QString& fileName) {
        // A failed run and output that is not a JSON array both give an empty array. Callers must
        // check the size, or compare the whole sheet, before they index into it.
        QByteArray output;
        if (!Run(Python, {"-c", OpenpyxlCells, fileName}, output)) return {};
        return QJsonDocument::fromJson(output).array();
    }

    // The sheet every reader must give back: headers, numbers, Cyrillic,
    // dates and times in their Russian format, booleans, empty cells and
    // the longest text a cell holds.
    const QList<QList<TExpectedCell>> Expected = {
        {{false, 0, "Kod"},
         {false, 0, "Клиент"},
         {false, 0, "Сумма"},
         {false, 0, "Дата"},
         {false, 0, "День"},
         {false, 0, "Время"},
         {false, 0, "Готов"},
         {false, 0, "Примечание"}},
        {{true, 1, {}},
         {false, 0, "Иванов Пётр"},
         {true, 1234.5, {}},
         {false, 0, "01.03.2024 09:30:00"},
         {false, 0, "05.11.2023"},
         {false, 0, "14:05:09"},
         {false, 0, "TRUE"},
         {false, 0, Longest}},
        {{false, 0, ""},
         {false, 0, ""},
         {false, 0, ""},
         {false, 0, ""},
         {false, 0, ""},
         {false, 0, ""},
         {false, 0, ""},
         {false, 0, ""}},
        {{true, -536870913, {}},
         {false, 0, "Ёлка «зелёная»"},
         {true, 0.001, {}},
         {false, 0, "31.12.1999 00:00:00"},
         {false, 0, "29.02.2000"},
         {false, 0, "00:00:00"},
         {false, 0, "FALSE"},
         {false, 0, "x"}},
    };

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        static TFixedRows rows;
        // Several display texts differ on purpose from what the readers must show: the stamp's
        // text has "9:30:00" where Expected has "09:30:00", and -536870913 has no text at all. A
        // writer that stored the text in place of the typed value would fail. The row of nulls
        // sits in the middle, so a reader that gets no row there would shift the last one.
        rows.Cells = {
            {{1, "1"},
             {"Иванов Пётр", "Иванов Пётр"},
             {1234.5, "1234.5"},
             {Stamp, "01.03.2024 9:30:00"},
             {QDateTime(QDate(2023, 11, 5), QTime(0, 0), Qt::UTC), "05.11.2023"},
             {QDateTime(QDate(1899, 12, 30), QTime(14, 5, 9), Qt::UTC), "14:05:09"},
             {true, "True"},
             {Longest, Longest}},
            {{{}, ""}, {{}, ""}, {{}, ""}, {{}, ""}, {{}, ""}, {{}, ""}, {{}, ""}, {{}, ""}},
            {{-536870913, ""},
             {"Ёлка «зелёная»", "Ёлка «зелёная»"},
             {0.001, ""},
             {QDateTime(QDate(1999, 12, 31), QTime(0, 0), Qt::UTC), "31.12.1999"},
             {QDateTime(QDate(2000, 2, 29), QTime(0, 0), Qt::UTC), "29.02.2000"},
             {QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC), "0:00:00"},
             {false, "False"},
             {"x", "x"}},
        };
        TExcelSheet sheet;
        sheet.Columns = {Column(db::ftInteger, "Kod"),    Column(db::ftString, "Клиент"),
                         Column(db::ftCurrency, "Сумма"), Column(db::ftDateTime, "Дата"),
                         Column(db::ftDate, "День"),      Column(db::ftTime, "Время"),
                         Column(db::ftBoolean, "Готов"),  Column(db::ftMemo, "Примечание")};
        // Rows is a plain pointer, so the row source has to live until SaveToFile returns.
        sheet.Rows = &rows;
        readers_ = FilePath("readers.xlsx");
        TdxDBGridExportXlsx::SaveToFile(readers_, sheet);
    }

    // Which cell each field kind gives, as openpyxl reads it.
    void typeMapping_data() {
        // The field type travels as an int, and typeMapping casts it back to db::TFieldType.
        QTest::addColumn<int>("kind");
        // QTest wants the streamed type to be exactly the column's type, which is why each value
        // below is wrapped in QVariant: a bare 42 would be an int and be rejected.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cellKind");
        QTest::addColumn<QString>("cellValue");
        QTest::addColumn<QString>("format");
        // Gives a QVariant ready for the value column; a date alone is midnight of that day.
        const auto at = [](int y, int m, int d, int h = 0, int min = 0, int s = 0) {
            return QVariant(QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC));
        };
        // The script prints numbers as repr(float(v)), so a cell holding 42 is expected as "42.0".
        QTest::newRow("integer") << int(db::ftInteger) << QVariant(42) << "42"
                                 << "n"
                                 << "42.0"
                                 << "General";
        QTest::newRow("auto-increment") << int(db::ftAutoInc) << QVariant(7) << "7"
                                        << "n"
                                        << "7.0"
                                        << "General";
        // A null leaves no cell, and so no number format other than the default either.
        QTest::newRow("null integer") << int(db::ftInteger) << QVariant() << ""
                                      << "none"
                                      << ""
                                      << "General";
        // Past the 32-bit range, whose top is 2,147,483,647, yet exact as a double, so it stays a
        // number.
        QTest::newRow("64-bit") << int(db::ftLargeint) << QVariant(qlonglong(9000000000LL)) << "9000000000"
                                << "n"
                                << "9000000000.0"
                                << "General";
        // This is 2^53 + 1. The nearest double is 9007199254740992, so a numeric cell would change
        // the last digit; text keeps it.
        QTest::newRow("64-bit beyond a double")
            << int(db::ftLargeint) << QVariant(qlonglong(9007199254740993LL)) << "9007199254740993"
            << "s"
            << "9007199254740993"
            << "General";
        QTest::newRow("float") << int(db::ftFloat) << QVariant(-0.25) << "-0.25"
                               << "n"
                               << "-0.25"
                               << "General";
        QTest::newRow("currency") << int(db::ftCurrency) << QVariant(1234.5) << "1234.5"
                                  << "n"
                                  << "1234.5"
                                  << "General";
        QTest::newRow("decimal") << int(db::ftBCD) << QVariant(0.001) << "0.001"
                                 << "n"
                                 << "0.001"
                                 << "General";
        QTest::newRow("text") << int(db::ftString) << QVariant("Иванов") << "Иванов"
                              << "s"
                              << "Иванов"
                              << "General";
        QTest::newRow("memo, whole") << int(db::ftMemo) << QVariant(QString(300, u'м')) << QString(300, u'м') << "s"
                                     << QString(300, u'м') << "General";
        // An empty text is expected to look just like a null: no cell.
        QTest::newRow("empty text") << int(db::ftString) << QVariant("") << ""
                                    << "none"
                                    << ""
                                    << "General";
        // The backslashes make the dots literal characters of the number format.
        QTest::newRow("date and time") << int(db::ftDateTime) << at(2024, 3, 1, 9, 30) << "01.03.2024 9:30:00"
                                       << "d"
                                       << "2024-03-01T09:30:00"
                                       << R"(dd\.mm\.yyyy hh:mm:ss)";
        QTest::newRow("date") << int(db::ftDate) << at(2023, 11, 5) << "05.11.2023"
                              << "d"
                              << "2023-11-05T00:00:00"
                              << R"(dd\.mm\.yyyy)";
        // Excel counts a 29 February 1900 that did not exist, so serials before 1 March 1900 are
        // one lower than the days since 30 December 1899. 15 January is 16 days after that date
        // but has serial 15; without the correction it would read back as the 16th.
        QTest::newRow("before March 1900") << int(db::ftDate) << at(1900, 1, 15) << "15.01.1900"
                                           << "d"
                                           << "1900-01-15T00:00:00"
                                           << R"(dd\.mm\.yyyy)";
        // 30 December 1899 is day zero, so only the fraction of a day is left: 14:05:09 is 50,709
        // of 86,400 seconds, about 0.587. openpyxl gives such a value back as a time without a
        // date.
        QTest::newRow("time") << int(db::ftTime) << at(1899, 12, 30, 14, 5, 9) << "14:05:09"
                              << "d"
                              << "14:05:09"
                              << "hh:mm:ss";
        // Excel's serial dates start in 1900, so this date has no number and its display text is
        // expected instead.
        QTest::newRow("date Excel cannot hold") << int(db::ftDate) << at(1812, 9, 7) << "07.09.1812"
                                                << "s"
                                                << "07.09.1812"
                                                << "General";
        QTest::newRow("true") << int(db::ftBoolean) << QVariant(true) << "True"
                              << "b"
                              << "True"
                              << "General";
        QTest::newRow("false") << int(db::ftBoolean) << QVariant(false) << "False"
                               << "b"
                               << "False"
                               << "General";
        // The display text is empty, so the expected "01AB" can come from the value alone, two
        // upper-case hex digits for each byte.
        QTest::newRow("bytes") << int(db::ftBytes) << QVariant(QByteArray("\x01\xAB", 2)) << ""
                               << "s"
                               << "01AB"
                               << "General";
        // The column's type does not force a number: a value that is not one is kept as text.
        QTest::newRow("text in an integer column") << int(db::ftInteger) << QVariant("abc") << "abc"
                                                   << "s"
                                                   << "abc"
                                                   << "General";
    }

    void typeMapping() {
        QFETCH(int, kind);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(QString, cellKind);
        QFETCH(QString, cellValue);
        QFETCH(QString, format);
        if (!RequireOpenpyxl()) return;
        TFixedRows rows;
        rows.Cells = {{{value, text}, {1, "1"}}};  // a second column, so the row exists even without a cell
        TExcelSheet sheet;
        sheet.Columns = {Column(db::TFieldType(kind), "Поле"), Column(db::ftInteger, "Kod")};
        sheet.Rows = &rows;
        // Each data row saves over the file of the one before, so this also runs SaveToFile on a
        // name that already exists.
        const QString file = FilePath("type.xlsx");
        TdxDBGridExportXlsx::SaveToFile(file, sheet);
        const QJsonArray cells = Openpyxl(file);
        // The header row and one data row. Stopping here on any other count keeps the indexing
        // below within the array.
        QCOMPARE(cells.size(), 2);
        const QJsonArray cell = cells[1].toArray()[0].toArray();
        QCOMPARE(cell[0].toString(), cellKind);
        QCOMPARE(cell[1].toString(), cellValue);
        QCOMPARE(cell[2].toString(), format);
    }

    // The header row: bold, frozen; the columns as wide as on screen.
    void headerAndWidths() {
        if (!RequireOpenpyxl()) return;
        TFixedRows rows;
        rows.Cells = {{{1, "1"}, {"a", "a"}}};
        TExcelSheet sheet;
        // Screen widths of 50 and 200 pixels, far enough apart for their ratio to be checked
        // below.
        sheet.Columns = {Column(db::ftInteger, "Kod", Qt::AlignRight, 50), Column(db::ftString, "Имя", {}, 200)};
        sheet.Rows = &rows;
        const QString file = FilePath("header.xlsx");
        TdxDBGridExportXlsx::SaveToFile(file, sheet);
        const char* script = "import json, sys, openpyxl\n"
                             "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                             "print(json.dumps({'freeze': ws.freeze_panes, 'bold': [c.font.b for c in ws[1]],\n"
                             "  'data bold': [bool(c.font.b) for c in ws[2]],\n"
                             "  'widths': [ws.column_dimensions[k].width for k in ('A', 'B')]}))\n";
        QByteArray output;
        if (!Run(Python, {"-c", script, file}, output)) return;
        const QJsonObject read = QJsonDocument::fromJson(output).object();
        // openpyxl names the top left cell of the part that scrolls: A2 means row 1 is frozen and
        // no column is.
        QCOMPARE(read["freeze"].toString(), QString("A2"));
        QCOMPARE(read["bold"].toArray(), QJsonArray({true, true}));
        QCOMPARE(read["data bold"].toArray(), QJsonArray({false, false}));
        // Only the ratio is checked, not the unit: 200 / 50 is 4, and anything between 3.5 and 4.5
        // passes, which leaves room for rounding and padding.
        const QJsonArray widths = read["widths"].toArray();
        QCOMPARE(widths.size(), 2);
        // Widths in characters, in proportion to the pixels.
        QVERIFY2(qAbs(widths[1].toDouble() / widths[0].toDouble() - 200.0 / 50.0) < 0.5, output.constData());
    }

    // Rebuilds from the typed cells what a user would see, so that the same Expected serves here
    // as for the other readers.
    void openpyxl() {
        if (!RequireOpenpyxl()) return;
        TReadSheet sheet;
        for (const QJsonValue& row : Openpyxl(readers_)) {
            QList<TReadCell> cells;
            for (const QJsonValue& value : row.toArray()) {
                const QJsonArray cell = value.toArray();
                TReadCell read;
                const QString kind = cell[0].toString();
                read.Number = kind == "n";
                read.Value = cell[1].toString().toDouble();
                read.Text = cell[1].toString();
                // Python writes True and False, while Expected has TRUE and FALSE.
                if (kind == "b") read.Text = read.Text.toUpper();
                if (kind == "d") {  // shown in the cell's format
                    const QString iso = read.Text;
                    const QString format = cell[2].toString();
                    // A pure time such as "14:05:09" has no dash and is put on day zero, since a
                    // QDateTime needs a valid date before it can be formatted.
                    const QDateTime stamp = iso.contains('-') ? QDateTime::fromString(iso, Qt::ISODate)
                                                              : QDateTime(QDate(1899, 12, 30), QTime::fromString(iso));
                    read.Text = format == R"(dd\.mm\.yyyy)" ? stamp.toString("dd.MM.yyyy")
                                : format == "hh:mm:ss"      ? stamp.toString("HH:mm:ss")
                                                            : stamp.toString("dd.MM.yyyy HH:mm:ss");
                }
                cells.append(read);
            }
            sheet.append(cells);
        }
        CompareSheet(sheet, Expected);
    }

    // ssconvert's CSV does not tell a text that looks like a number from a
    // number, and writes a date cell as year/month/day whatever its format,
    // leaving out a midnight.
    void gnumeric() {
        TReadSheet sheet;
        if (!ReadWithGnumeric(readers_, dir_.path(), sheet)) return;
        // Turns a text such as "2024/03/01 09:30:00" into "01.03.2024 09:30:00". The fourth group
        // takes the space along with the time, and is empty for a date alone, so the parts join
        // without a stray space.
        static const QRegularExpression date(R"(^(\d{4})/(\d\d)/(\d\d)( .*)?$)");
        for (QList<TReadCell>& row : sheet)
            for (TReadCell& cell : row)
                if (const QRegularExpressionMatch m = date.match(cell.Text); m.hasMatch())
                    cell.Text = m.captured(3) + "." + m.captured(2) + "." + m.captured(1) + m.captured(4);
        // A changed copy, because Expected is shared with the other readers. Row 3, column 3 is
        // the stamp at midnight, which arrives here without its time.
        QList<QList<TExpectedCell>> expected = Expected;
        expected[3][3].Text = "31.12.1999";
        CompareSheet(sheet, expected, tyNumbersOnly);
    }

    // Expected is used as it stands, so the dates must come back already in the cells' own
    // formats.
    void libreOffice() {
        TReadSheet sheet;
        if (!ReadWithLibreOffice(readers_, dir_.path(), sheet)) return;
        CompareSheet(sheet, Expected);
    }

    // Numbers and booleans as values, dates as shown.
    void sheetJs() {
        // cellNF keeps each cell's number format in cell.z, which is_date needs to tell a date
        // from a plain number. Dates give their formatted text, cell.w, and everything else its
        // raw value. Walking the whole range and pushing null for a missing cell keeps the empty
        // row and the column positions. The sheet is looked up by name, so the writer has to call
        // it Sheet1.
        const char* script = "const X = require('xlsx');\n"
                             "const ws = X.readFile(process.argv[1], {cellNF: true}).Sheets['Sheet1'];\n"
                             "const range = X.utils.decode_range(ws['!ref']);\n"
                             "const rows = [];\n"
                             "for (let r = range.s.r; r <= range.e.r; ++r) {\n"
                             "  const row = [];\n"
                             "  for (let c = range.s.c; c <= range.e.c; ++c) {\n"
                             "    const cell = ws[X.utils.encode_cell({r, c})];\n"
                             "    if (!cell) row.push(null);\n"
                             "    else if (cell.t === 'n' && cell.z && X.SSF.is_date(cell.z)) row.push(cell.w);\n"
                             "    else row.push(cell.v);\n"
                             "  }\n"
                             "  rows.push(row);\n"
                             "}\n"
                             "console.log(JSON.stringify(rows));\n";
        QByteArray output, errors;
        if (!RunSheetJs(script, readers_, output, errors)) return;
        CompareSheet(ParseJson(output), Expected);
    }

    void limits_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("refusal");
        // An empty refusal means the size is accepted; otherwise it is a number the message must
        // contain. An Excel sheet has 16,384 columns, hence 16385 for one too many.
        QTest::newRow("largest") << TdxDBGridExportXlsx::MaxDataRows << TdxDBGridExportXlsx::MaxColumns << "";
        QTest::newRow("one row more") << TdxDBGridExportXlsx::MaxDataRows + 1 << 1 << "1048576";
        QTest::newRow("one column more") << 1 << TdxDBGridExportXlsx::MaxColumns + 1 << "16385";
    }

    // Too large a result is refused before the file is touched.
    void limits() {
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(QString, refusal);
        const QString message = TdxDBGridExportXlsx::LimitError(rows, columns);
        // The largest size is put to LimitError alone; no file of that size is written.
        if (refusal.isEmpty()) {
            QVERIFY2(message.isEmpty(), qPrintable(message));
            return;
        }
        QVERIFY2(message.contains(refusal), qPrintable(message));
        // An older file is planted under the target name, so a save that truncated or deleted it
        // before checking the size would show when it is read back. It is closed first so that its
        // text is on disk.
        const QString file = FilePath("refused.xlsx");
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old file");
        old.close();
        // Claims over a million rows without holding any in memory.
        TCountOnly count(rows);
        TExcelSheet sheet;
        for (int c = 0; c < columns; ++c) sheet.Columns.append(Column(db::ftInteger, "c"));
        sheet.Rows = &count;
        try {
            TdxDBGridExportXlsx::SaveToFile(file, sheet);
            QFAIL("no refusal");
        } catch (const EExportError& error) {
            // SaveToFile has to refuse with the very message LimitError gives for the same counts.
            QCOMPARE(error.Message(), message);
        }
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old file"));
    }

    // A text longer than a cell holds is refused with its place, not cut; no file stays.
    void textLongerThanACell() {
        TFixedRows rows;
        rows.Cells = {{{1, "1"}, {"a", "a"}}, {{2, "2"}, {QVariant(), QString(40000, u'ж')}}};
        TExcelSheet sheet;
        sheet.Columns = {Column(db::ftInteger, "Kod"), Column(db::ftMemo, "Примечание")};
        sheet.Rows = &rows;
        const QString file = FilePath("long.xlsx");
        // Value and text now hold the same 40,000 characters, so the length is over the limit
        // whichever of them the writer takes.
        rows.Cells[1][1].Value = rows.Cells[1][1].Text;
        try {
            TdxDBGridExportXlsx::SaveToFile(file, sheet);
            QFAIL("a 40,000-character text was written");
        } catch (const EExportError& error) {
            // The message counts data rows from 1 without the header: index 1 in Cells is row 2.
            // It also names the column by its title and states the limit.
            QVERIFY2(error.Message().contains("строке 2") && error.Message().contains("Примечание") &&
                         error.Message().contains("32767"),
                     qPrintable(error.Message()));
        }
        QVERIFY(!QFile::exists(file));
    }

    void fileThatCannotBeCreated() {
        // There are no rows, so reading data cannot be what fails. Opening a file for writing does
        // not create its missing folder.
        TFixedRows rows;
        TExcelSheet sheet;
        sheet.Columns = {Column(db::ftInteger, "Kod")};
        sheet.Rows = &rows;
        try {
            TdxDBGridExportXlsx::SaveToFile(FilePath("no-such-folder/out.xlsx"), sheet);
            QFAIL("no error");
        } catch (const EExportError& error) {
            QVERIFY(!error.Message().isEmpty());
        }
    }

    // The rows' own error passes through; the unfinished file does not stay.
    void failedRowPassesItsError() {
        TFixedRows rows;
        rows.Cells = {{{1, "1"}}, {{2, "2"}}};
        // Row 0 passes and row 1 throws, so the error comes with the save already under way and a
        // file possibly begun.
        rows.BeforeRow = [](int row) {
            if (row == 1) throw db::EDatabaseError("строка не прочитана");
        };
        TExcelSheet sheet;
        sheet.Columns = {Column(db::ftInteger, "Kod")};
        sheet.Rows = &rows;
        const QString file = FilePath("failed.xlsx");
        // The expected type is the row source's own, so a caller can tell a database error from a
        // failed export.
        QVERIFY_THROWS_EXCEPTION(db::EDatabaseError, TdxDBGridExportXlsx::SaveToFile(file, sheet));
        QVERIFY(!QFile::exists(file));
    }

    void progress() {
        TFixedRows rows;
        for (int r = 0; r < 10000; ++r) rows.Cells.append(QList<TFixedRows::TCell>{{r, {}}});
        TExcelSheet sheet;
        sheet.Columns = {Column(db::ftInteger, "Kod")};
        sheet.Rows = &rows;
        QList<int> reported;
        TdxDBGridExportXlsx::SaveToFile(FilePath("progress.xlsx"), sheet,
                                        [&](int written) { reported.append(written); });
        // The numbers are running totals, not block sizes: a report after each 4,096 rows, then a
        // last one for the remaining 1,808.
        QCOMPARE(reported, QList<int>({4096, 8192, 10000}));
    }
};

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestTdxDBGridExportXlsx)
#include "tst_TdxDBGridExportXlsx.moc"
