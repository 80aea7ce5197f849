#include "TdxDBGridExportExcel.h"
#include "XlsTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Files of the writer read back by four independent readers: xlrd,
// gnumeric's ssconvert, LibreOffice and SheetJS. A reader that is not
// installed skips its test, except under CI=true, where it fails.

using namespace xlstest;

namespace {

const QString Memo300 = QString(150, QChar(u'ю')) + QString(150, QChar(u'Ж'));

// The sheet every reader must give back: headers, numbers of each kind,
// nulls, empty texts, Cyrillic texts, a memo cut to 255 characters.
const QList<QList<TExpectedCell>> Expected = {
    {{false, 0, "Kod"}, {false, 0, "Клиент"}, {false, 0, "Сумма"}, {false, 0, "Дата"}, {false, 0, "Примечание"}},
    {{true, 1, {}},
     {false, 0, "Иванов Пётр"},
     {true, 1234.5, {}},
     {false, 0, "01.03.2024 9:30:00"},
     {false, 0, "Ёлка «зелёная»"}},
    {{true, 0, {}}, {false, 0, ""}, {true, 0, {}}, {false, 0, ""}, {false, 0, ""}},
    {{true, 700000000, {}}, {false, 0, "abc"}, {true, -0.25, {}}, {false, 0, ""}, {false, 0, Memo300.left(255)}},
    {{true, -536870912, {}}, {false, 0, "Щука"}, {true, 0.001, {}}, {false, 0, "31.12.1999"}, {false, 0, "x"}},
};

}  // namespace

class TestTdxDBGridExportExcelReaders : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString file_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        TFixedRows rows;
        rows.Cells = {
            {{1, "1"}, {{}, "Иванов Пётр"}, {1234.5, "1234.5"}, {{}, "01.03.2024 9:30:00"}, {{}, "Ёлка «зелёная»"}},
            {{{}, ""}, {{}, ""}, {{}, ""}, {{}, ""}, {{}, ""}},
            {{700000000, ""}, {{}, "abc"}, {-0.25, ""}, {{}, ""}, {{}, Memo300}},
            {{-536870912, ""}, {{}, "Щука"}, {0.001, ""}, {{}, "31.12.1999"}, {{}, "x"}},
        };
        TExcelSheet sheet;
        sheet.Look.GridFont = sheet.Look.HeaderFont = sheet.Look.BandFont = QFont("MS Sans Serif", 8);
        sheet.Columns = {Column(db::ftInteger, "Kod", Qt::AlignRight), Column(db::ftString, "Клиент"),
                         Column(db::ftCurrency, "Сумма", Qt::AlignRight), Column(db::ftDateTime, "Дата"),
                         Column(db::ftMemo, "Примечание")};
        sheet.Rows = &rows;
        file_ = dir_.filePath("readers.xls");
        TdxDBGridExportExcel::SaveToFile(file_, sheet);
    }

    void xlrd() {
        const QString python = "/usr/bin/python3";  // Debian's own, where python3-xlrd lives
        const bool present = QFile::exists(python) && QProcess::execute(python, {"-c", "import xlrd"}) == 0;
        if (!RequireReader(present, "python3-xlrd")) return;
        const char* script = "import json, sys, xlrd\n"
                             "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                             "print(json.dumps([[s.cell_value(r, c) if s.cell_type(r, c) == xlrd.XL_CELL_NUMBER else\n"
                             "  str(s.cell_value(r, c)) for c in range(s.ncols)] for r in range(s.nrows)]))\n";
        QByteArray output;
        if (!Run(python, {"-c", script, file_}, output)) return;
        CompareSheet(ParseJson(output), Expected);
    }

    // gnumeric takes a text's code page from its font's face name, not from
    // CODEPAGE. A known limit of that reader: it skips PALETTE inside an
    // Excel 4.0 worksheet and colours the cells from its own default palette.
    void gnumeric() {
        TReadSheet sheet;
        if (!ReadWithGnumeric(file_, dir_.path(), sheet)) return;
        CompareSheet(sheet, Expected);
    }

    void libreOffice() {
        TReadSheet sheet;
        if (!ReadWithLibreOffice(file_, dir_.path(), sheet)) return;
        CompareSheet(sheet, Expected);
    }

    // SheetJS also tells the used range, which it takes from DIMENSIONS.
    void sheetJs() {
        const char* script =
            "const X = require('xlsx');\n"
            "const wb = X.readFile(process.argv[1]);\n"
            "const ws = wb.Sheets[wb.SheetNames[0]];\n"
            "console.error(ws['!ref']);\n"
            "console.log(JSON.stringify(X.utils.sheet_to_json(ws, {header: 1, raw: true, defval: null})));\n";
        QByteArray output, errors;
        if (!RunSheetJs(script, file_, output, errors)) return;
        QCOMPARE(QString::fromUtf8(errors).trimmed(), QString("A1:E5"));
        CompareSheet(ParseJson(output), Expected);
    }
};

QTEST_GUILESS_MAIN(TestTdxDBGridExportExcelReaders)
#include "tst_TdxDBGridExportExcelReaders.moc"
