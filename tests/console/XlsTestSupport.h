#pragma once

#include "TExcelSheet.h"

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QVariant>
#include <functional>

// Helpers shared by the tests of the XLS writer and of the export window.
namespace xlstest {

// One BIFF record as it stands in a file.
struct TRecord {
    quint16 Type = 0;
    QByteArray Data;
};

// Splits a BIFF file into its records; fails the test on a torn record.
QList<TRecord> ReadRecords(const QString& fileName);
QList<TRecord> SplitRecords(const QByteArray& bytes);

quint16 U16(const QByteArray& data, int at);

// A cell record (LABEL, RK, NUMBER) of `records` at row and column, or an empty record.
TRecord CellAt(const QList<TRecord>& records, int row, int column);
QString LabelText(const TRecord& label);  // decoded from Windows-1251
double CellNumber(const TRecord& cell);   // RK or NUMBER
quint16 CellXf(const TRecord& cell);
// The alignment byte of the XF that a cell refers to.
quint8 XfAlignment(const QList<TRecord>& records, quint16 xf);

// Fixed rows for the writer: each row a list of (value, display text).
class TFixedRows : public TExcelRows {
public:
    struct TCell {
        QVariant Value;
        QString Text;
    };
    QList<QList<TCell>> Cells;
    std::function<void(int row)> BeforeRow;  // may raise, to fail part-way

    int RowCount() const override { return int(Cells.size()); }
    const QVariant& Value(int row, int column) const override;
    QStringView DisplayText(int row, int column) const override;
};

TExcelColumn Column(db::TFieldType kind, const QString& header, Qt::Alignment alignment = Qt::AlignLeft,
                    int width = 64);

// One cell as a reader returns it; Text is the field as the reader wrote it.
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

// Skipped when the reader is absent, failed when CI=true.
bool RequireReader(bool present, const char* what);
// Runs a reader; its standard output, or a failed test with its errors.
bool Run(const QString& program, const QStringList& arguments, QByteArray& output,
         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
// A reader's CSV: quoted fields are texts when `quotedIsText`; the rest are numbers when they parse as one.
TReadSheet ParseCsv(const QByteArray& bytes, bool quotedIsText);
// Rows of JSON values: numbers, texts, booleans as TRUE/FALSE, null as an empty text.
TReadSheet ParseJson(const QByteArray& bytes);

// The first sheet of a file as gnumeric's ssconvert and as LibreOffice
// headless read it, through CSV written into workDir; false when the reader
// is missing or failed (the test is then skipped or failed).
bool ReadWithGnumeric(const QString& fileName, const QString& workDir, TReadSheet& sheet);
bool ReadWithLibreOffice(const QString& fileName, const QString& workDir, TReadSheet& sheet);
// Runs a SheetJS script on the file with node; its standard output and errors.
bool RunSheetJs(const QString& script, const QString& fileName, QByteArray& output, QByteArray& errors);

// Whether the reader tells a text that looks like a number from a number;
// gnumeric's CSV does not.
enum TTypes { tyKnown, tyNumbersOnly };
void CompareSheet(const TReadSheet& actual, const QList<QList<TExpectedCell>>& expected, TTypes types = tyKnown);

}  // namespace xlstest
