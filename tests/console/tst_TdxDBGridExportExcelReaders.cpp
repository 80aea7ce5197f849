#include "TdxDBGridExportExcel.h"
#include "XlsTestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Files of the writer read back by four independent readers: xlrd,
// gnumeric's ssconvert, LibreOffice and SheetJS. A reader that is not
// installed skips its test, except under CI=true, where it fails.

using namespace xlstest;

namespace {

// One cell as a reader returns it.
struct TReadCell {
    bool Number = false;
    double Value = 0;
    QString Text;
};
using TReadSheet = QList<QList<TReadCell>>;

struct TExpectedCell {
    bool Number;
    double Value;
    QString Text;
};

const QString Memo300 = QString(150, QChar(u'ю')) + QString(150, QChar(u'Ж'));

// The sheet every reader must give back: headers, numbers of each kind,
// nulls, empty texts, Cyrillic texts, a memo cut to 255 characters.
const QList<QList<TExpectedCell>> Expected = {
    {{false, 0, "Kod"}, {false, 0, "Клиент"}, {false, 0, "Сумма"}, {false, 0, "Дата"}, {false, 0, "Примечание"}},
    {{true, 1, {}}, {false, 0, "Иванов Пётр"}, {true, 1234.5, {}}, {false, 0, "01.03.2024 9:30:00"},
     {false, 0, "Ёлка «зелёная»"}},
    {{true, 0, {}}, {false, 0, ""}, {true, 0, {}}, {false, 0, ""}, {false, 0, ""}},
    {{true, 700000000, {}}, {false, 0, "abc"}, {true, -0.25, {}}, {false, 0, ""}, {false, 0, Memo300.left(255)}},
    {{true, -536870912, {}}, {false, 0, "Щука"}, {true, 0.001, {}}, {false, 0, "31.12.1999"}, {false, 0, "x"}},
};

// Skipped when the reader is absent, failed when CI=true.
bool RequireReader(bool present, const char* what) {
    if (present) return true;
    const QByteArray message = QByteArray(what) + " is not installed";
    if (qEnvironmentVariable("CI") == "true")
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    else
        QTest::qSkip(message.constData(), __FILE__, __LINE__);
    return false;
}

// Runs a reader; its standard output, or a failed test with its errors.
bool Run(const QString& program, const QStringList& arguments, QByteArray& output,
         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QTest::qFail(qPrintable(program + " failed: " + QString::fromLocal8Bit(process.readAllStandardError())),
                     __FILE__, __LINE__);
        return false;
    }
    output = process.readAllStandardOutput();
    return true;
}

// A CSV line of ssconvert or LibreOffice. Quoted fields are texts when
// `quotedIsText`; the rest are numbers when they parse as one.
QList<TReadCell> ParseCsvLine(const QString& line, bool quotedIsText) {
    QList<TReadCell> cells;
    int i = 0;
    while (i <= line.size()) {
        QString field;
        bool quoted = false;
        if (i < line.size() && line[i] == '"') {
            quoted = true;
            ++i;
            while (i < line.size()) {
                if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    i += 2;
                } else if (line[i] == '"') {
                    ++i;
                    break;
                } else {
                    field += line[i++];
                }
            }
        }
        while (i < line.size() && line[i] != ',')
            field += line[i++];
        ++i;
        TReadCell cell;
        bool ok = false;
        const double value = field.toDouble(&ok);
        if (ok && !(quoted && quotedIsText)) {
            cell.Number = true;
            cell.Value = value;
        } else {
            cell.Text = field;
        }
        cells.append(cell);
    }
    return cells;
}

TReadSheet ParseCsv(const QByteArray& bytes, bool quotedIsText) {
    TReadSheet sheet;
    for (const QString& line : QString::fromUtf8(bytes).split('\n', Qt::SkipEmptyParts))
        sheet.append(ParseCsvLine(QString(line).remove('\r'), quotedIsText));
    return sheet;
}

TReadSheet ParseJson(const QByteArray& bytes) {
    TReadSheet sheet;
    for (const QJsonValue& row : QJsonDocument::fromJson(bytes).array()) {
        QList<TReadCell> cells;
        for (const QJsonValue& value : row.toArray()) {
            TReadCell cell;
            if (value.isDouble()) {
                cell.Number = true;
                cell.Value = value.toDouble();
            } else {
                cell.Text = value.toString();   // null (a blank cell) reads as an empty text
            }
            cells.append(cell);
        }
        sheet.append(cells);
    }
    return sheet;
}

void CompareSheet(const TReadSheet& actual) {
    QCOMPARE(actual.size(), Expected.size());
    for (int r = 0; r < Expected.size(); ++r) {
        QCOMPARE(actual[r].size(), Expected[r].size());
        for (int c = 0; c < Expected[r].size(); ++c) {
            const TExpectedCell& want = Expected[r][c];
            const TReadCell& got = actual[r][c];
            const QByteArray where = QByteArray("row ") + QByteArray::number(r) + " column " + QByteArray::number(c);
            QVERIFY2(got.Number == want.Number, where.constData());
            if (want.Number)
                QVERIFY2(got.Value == want.Value, (where + ": " + QByteArray::number(got.Value)).constData());
            else
                QVERIFY2(got.Text == want.Text, (where + ": " + got.Text.toUtf8()).constData());
        }
    }
}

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
        const QString python = "/usr/bin/python3";   // Debian's own, where python3-xlrd lives
        const bool present = QFile::exists(python) && QProcess::execute(python, {"-c", "import xlrd"}) == 0;
        if (!RequireReader(present, "python3-xlrd")) return;
        const char* script =
            "import json, sys, xlrd\n"
            "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
            "print(json.dumps([[s.cell_value(r, c) if s.cell_type(r, c) == xlrd.XL_CELL_NUMBER else\n"
            "  str(s.cell_value(r, c)) for c in range(s.ncols)] for r in range(s.nrows)]))\n";
        QByteArray output;
        if (!Run(python, {"-c", script, file_}, output)) return;
        CompareSheet(ParseJson(output));
    }

    // gnumeric takes a text's code page from its font's face name, not from
    // CODEPAGE. A known limit of that reader: it skips PALETTE inside an
    // Excel 4.0 worksheet and colours the cells from its own default palette.
    void gnumeric() {
        const QString ssconvert = QStandardPaths::findExecutable("ssconvert");
        if (!RequireReader(!ssconvert.isEmpty(), "gnumeric (ssconvert)")) return;
        const QString csv = dir_.filePath("gnumeric.csv");
        QByteArray output;
        if (!Run(ssconvert, {"--export-type=Gnumeric_stf:stf_csv", file_, csv}, output)) return;
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        CompareSheet(ParseCsv(file.readAll(), false));
    }

    // One start of LibreOffice, with a profile of its own, for all its checks.
    void libreOffice() {
        const QString soffice = QStandardPaths::findExecutable("soffice");
        if (!RequireReader(!soffice.isEmpty(), "LibreOffice (soffice)")) return;
        const QString home = dir_.filePath("lo-home");
        QVERIFY(QDir().mkpath(home));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home);
        QByteArray output;
        if (!Run(soffice,
                 {"-env:UserInstallation=" + QUrl::fromLocalFile(dir_.filePath("lo-profile")).toString(),
                  "--headless", "--norestore", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76",
                  "--outdir", dir_.filePath("lo-out"), file_},
                 output, environment))
            return;
        QFile file(dir_.filePath("lo-out/readers.csv"));
        QVERIFY2(file.open(QIODevice::ReadOnly), output.constData());
        CompareSheet(ParseCsv(file.readAll(), true));
    }

    // SheetJS also tells the used range, which it takes from DIMENSIONS.
    void sheetJs() {
        const QString node = QStandardPaths::findExecutable("node");
        const QString modules = qEnvironmentVariable("QUARNEL_BUILD_DIR") + "/sheetjs/node_modules";
        if (!RequireReader(!node.isEmpty() && QFile::exists(modules + "/xlsx/package.json"),
                           "SheetJS (npm install --prefix <build>/sheetjs xlsx)"))
            return;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("NODE_PATH", modules);
        const char* script =
            "const X = require('xlsx');\n"
            "const wb = X.readFile(process.argv[1]);\n"
            "const ws = wb.Sheets[wb.SheetNames[0]];\n"
            "console.error(ws['!ref']);\n"
            "console.log(JSON.stringify(X.utils.sheet_to_json(ws, {header: 1, raw: true, defval: null})));\n";
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(node, {"-e", script, file_});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()).trimmed(), QString("A1:E5"));
        CompareSheet(ParseJson(process.readAllStandardOutput()));
    }
};

QTEST_GUILESS_MAIN(TestTdxDBGridExportExcelReaders)
#include "tst_TdxDBGridExportExcelReaders.moc"
