#include "XlsTestSupport.h"

#include <QFile>
#include <QtTest>
#include <cstring>
#include <iconv.h>

namespace xlstest {

QList<TRecord> SplitRecords(const QByteArray& bytes) {
    QList<TRecord> records;
    int at = 0;
    while (at + 4 <= bytes.size()) {
        TRecord record;
        record.Type = U16(bytes, at);
        const int length = U16(bytes, at + 2);
        if (at + 4 + length > bytes.size()) {
            QTest::qFail("torn BIFF record", __FILE__, __LINE__);
            return records;
        }
        record.Data = bytes.mid(at + 4, length);
        records.append(record);
        at += 4 + length;
    }
    if (at != bytes.size())
        QTest::qFail("bytes after the last BIFF record", __FILE__, __LINE__);
    return records;
}

QList<TRecord> ReadRecords(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        QTest::qFail(qPrintable("cannot read " + fileName), __FILE__, __LINE__);
        return {};
    }
    return SplitRecords(file.readAll());
}

quint16 U16(const QByteArray& data, int at) {
    return quint16(quint8(data[at])) | quint16(quint8(data[at + 1]) << 8);
}

TRecord CellAt(const QList<TRecord>& records, int row, int column) {
    for (const TRecord& record : records) {
        if (record.Type != 0x0204 && record.Type != 0x027E && record.Type != 0x0203)
            continue;
        if (U16(record.Data, 0) == row && U16(record.Data, 2) == column)
            return record;
    }
    return {};
}

QString LabelText(const TRecord& label) {
    const QByteArray bytes = label.Data.mid(8, U16(label.Data, 6));
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1251");
    QByteArray out(bytes.size() * 3, '\0');
    char* in = const_cast<char*>(bytes.constData());
    char* dest = out.data();
    size_t inLeft = bytes.size();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &dest, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return QString::fromUtf8(out);
}

double CellNumber(const TRecord& cell) {
    if (cell.Type == 0x027E) {
        const qint32 rk = qint32(quint32(U16(cell.Data, 6)) | (quint32(U16(cell.Data, 8)) << 16));
        return rk >> 2;   // the writer gives only the integer form
    }
    double value = 0;
    std::memcpy(&value, cell.Data.constData() + 6, 8);
    return value;
}

quint16 CellXf(const TRecord& cell) { return U16(cell.Data, 4); }

quint8 XfAlignment(const QList<TRecord>& records, quint16 xf) {
    int index = 0;
    for (const TRecord& record : records) {
        if (record.Type != 0x0443)
            continue;
        if (index++ == xf)
            return quint8(record.Data[4]);
    }
    return 0;
}

const QVariant& TFixedRows::Value(int row, int column) const {
    if (BeforeRow && column == 0)
        BeforeRow(row);
    return Cells.at(row).at(column).Value;
}

QStringView TFixedRows::DisplayText(int row, int column) const {
    if (BeforeRow && column == 0)
        BeforeRow(row);
    return Cells.at(row).at(column).Text;
}

TExcelColumn Column(db::TFieldType kind, const QString& header, Qt::Alignment alignment, int width) {
    TExcelColumn column;
    column.Kind = kind;
    column.Header = header;
    column.Alignment = alignment;
    column.WidthPixels = width;
    column.Font = QFont(QStringLiteral("MS Sans Serif"), 8);
    return column;
}

}  // namespace xlstest
