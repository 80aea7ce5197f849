// The XLS writer on the largest sheet the format holds, beside a plain
// buffered write of the same bytes to the same folder: the finished file's
// bytes handed to a buffered QFile, the file layer the writer uses, in
// 64 KiB pieces. For scale it also shows the same bytes handed over record
// by record, as a writer with nothing to work out would. Each is the best
// of several runs, each run writing a new file. This part ends with the line
// ratio=<writer/plain write> ours=<seconds> reference=<seconds>
// and the .xlsx lines follow (XlsxBench.h).
#include "TdxDBGridExportExcel.h"
#include "XlsxBench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rows = TdxDBGridExportExcel::MaxDataRows;
constexpr int Runs = 15;

const db::TFieldType Kinds[] = {
    db::ftAutoInc,  db::ftInteger,    db::ftSmallint, db::ftWord,      db::ftInteger,  // RK
    db::ftFloat,    db::ftCurrency,   db::ftBCD,      db::ftFloat,                     // NUMBER
    db::ftString,   db::ftWideString, db::ftString,   db::ftFixedChar, db::ftString,   // texts
    db::ftDateTime, db::ftDate,       db::ftBoolean,  db::ftLargeint,                  // display texts
    db::ftMemo,     db::ftMemo,
};
constexpr int Columns = int(std::size(Kinds));
static_assert(Columns == 20);

// A result held in memory, as a grid holds its fetched rows.
class TBenchRows : public TExcelRows {
public:
    TBenchRows() {
        const QStringList names = {QStringLiteral("Иванов Пётр Сергеевич"), QStringLiteral("ООО «Ремонт-Сервис»"),
                                   QStringLiteral("Samsung Galaxy A52"), QStringLiteral("замена дисплея")};
        const QChar zero('0');
        values_.reserve(size_t(Rows) * Columns);
        texts_.reserve(size_t(Rows) * Columns);
        for (int r = 0; r < Rows; ++r) {
            for (int c = 0; c < Columns; ++c) {
                QVariant value;
                QString text;
                switch (Kinds[c]) {
                case db::ftAutoInc: value = r + 1; break;
                case db::ftInteger: value = (r * 7919 + c) % 1000000 - (c == 4 ? 500000 : 0); break;
                case db::ftSmallint: value = r % 30000; break;
                case db::ftWord: value = (r * 13) % 65536; break;
                case db::ftFloat:
                case db::ftCurrency:
                case db::ftBCD: value = (r % 100000) * 0.25 + c; break;
                case db::ftDateTime:
                    text = QStringLiteral("%1.03.2024 12:%2:00").arg(r % 28 + 1, 2, 10, zero).arg(r % 60, 2, 10, zero);
                    break;
                case db::ftDate: text = QStringLiteral("%1.11.2023").arg(r % 28 + 1, 2, 10, zero); break;
                case db::ftBoolean: text = r % 2 ? QStringLiteral("True") : QStringLiteral("False"); break;
                case db::ftLargeint: text = QString::number(9000000000LL + r); break;
                case db::ftMemo:
                    text = names[(r + c) % 4].repeated(1 + r % 6) + QStringLiteral(": гарантия 6 месяцев");
                    break;
                default: text = names[(r + c) % 4] + QString::number(r); break;
                }
                if (r % 50 == 7 && c != 0) value = QVariant();  // some nulls
                values_.push_back(value);
                texts_.push_back(text);
            }
        }
    }
    int RowCount() const override { return Rows; }
    const QVariant& Value(int row, int column) const override { return values_[size_t(row) * Columns + column]; }
    QStringView DisplayText(int row, int column) const override { return texts_[size_t(row) * Columns + column]; }

private:
    std::vector<QVariant> values_;
    std::vector<QString> texts_;
};

// Pieces of a finished file: its records, or blocks of 64 KiB.
using TPieces = std::vector<std::pair<qsizetype, qsizetype>>;

TPieces Records(const QByteArray& bytes) {
    TPieces records;
    for (qsizetype at = 0; at + 4 <= bytes.size();) {
        const qsizetype length = 4 + (quint8(bytes[at + 2]) | (quint8(bytes[at + 3]) << 8));
        records.emplace_back(at, length);
        at += length;
    }
    return records;
}

TPieces Blocks(const QByteArray& bytes) {
    constexpr qsizetype Block = 1 << 16;
    TPieces blocks;
    for (qsizetype at = 0; at < bytes.size(); at += Block) blocks.emplace_back(at, std::min(Block, bytes.size() - at));
    return blocks;
}

// Hands the pieces of `bytes` to a buffered QFile, the file layer the writer uses.
void BufferedWrite(const QString& fileName, const QByteArray& bytes, const TPieces& pieces) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("%s", qPrintable(file.errorString()));
    for (const auto& [at, length] : pieces) file.write(bytes.constData() + at, length);
    file.close();
    if (file.error() != QFileDevice::NoError) qFatal("%s", qPrintable(file.errorString()));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const TBenchRows rows;
    TExcelSheet sheet;
    sheet.Look.GridFont = sheet.Look.HeaderFont = sheet.Look.BandFont = QFont(QStringLiteral("MS Sans Serif"), 8);
    for (int c = 0; c < Columns; ++c) {
        TExcelColumn column;
        column.Kind = Kinds[c];
        column.Header = QStringLiteral("Поле %1").arg(c);
        column.Font = sheet.Look.GridFont;
        sheet.Columns.append(column);
    }
    sheet.Rows = &rows;

    const QString ours = dir.filePath("ours.xls");
    TdxDBGridExportExcel::SaveToFile(ours, sheet);
    QFile written(ours);
    if (!written.open(QIODevice::ReadOnly)) qFatal("%s", qPrintable(written.errorString()));
    const QByteArray bytes = written.readAll();
    const TPieces blocks = Blocks(bytes);
    const TPieces records = Records(bytes);

    // Each run writes a new file and deletes it untimed, so no timing pays
    // for dropping the pages of a file written before.
    const auto timed = [&](const QString& name, auto&& write) {
        const double seconds = Seconds([&] { write(name); });
        QFile::remove(name);
        return seconds;
    };
    double best = 1e9;
    double bestBlocks = 1e9;
    double bestRecords = 1e9;
    for (int run = 0; run < Runs; ++run) {
        const QString tag = QString::number(run) + ".xls";
        best = std::min(best, timed(dir.filePath("ours" + tag),
                                    [&](const QString& name) { TdxDBGridExportExcel::SaveToFile(name, sheet); }));
        bestBlocks = std::min(bestBlocks, timed(dir.filePath("blocks" + tag),
                                                [&](const QString& name) { BufferedWrite(name, bytes, blocks); }));
        bestRecords = std::min(bestRecords, timed(dir.filePath("records" + tag),
                                                  [&](const QString& name) { BufferedWrite(name, bytes, records); }));
    }
    std::printf("rows=%d columns=%d bytes=%lld records=%zu runs=%d (best of each)\n", Rows, Columns,
                static_cast<long long>(bytes.size()), records.size(), Runs);
    std::printf("the same bytes record by record: %.6f s (writer/that=%.3f)\n", bestRecords, best / bestRecords);
    std::printf("ratio=%.3f ours=%.6f reference=%.6f\n", best / bestBlocks, best, bestBlocks);
    std::fflush(stdout);
    RunXlsxBench(dir.path());
    return 0;
}
