#pragma once

#include "TExcelSheet.h"

#include <QByteArray>
#include <QList>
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
QString LabelText(const TRecord& label);    // decoded from Windows-1251
double CellNumber(const TRecord& cell);     // RK or NUMBER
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
    std::function<void(int row)> BeforeRow;   // may raise, to fail part-way

    int RowCount() const override { return int(Cells.size()); }
    const QVariant& Value(int row, int column) const override;
    QStringView DisplayText(int row, int column) const override;
};

TExcelColumn Column(db::TFieldType kind, const QString& header, Qt::Alignment alignment = Qt::AlignLeft,
                    int width = 64);

}  // namespace xlstest
