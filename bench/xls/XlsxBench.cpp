/*
 * Measures the grid's xlsx export for memory and speed. Rows are computed on demand by a generator
 * and described by a sheet that points at it, so the export under test does nearly all the work.
 * Memory comes first, as the growth of the process's peak over one shared baseline after ever
 * larger exports. Then the million-row export and a hand-written libxlsxwriter loop over matching
 * columns take turns, and the better time of each gives the ratio. The column kinds and sample
 * texts are shared by both sides, so a change to them changes both workloads.
 */
#include "XlsxBench.h"

#include "TdxDBGridExportXlsx.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <array>
#include <cstdio>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace {

// With the header this makes 1,000,001 rows, which still fits the 1,048,576 rows of an xlsx sheet.
constexpr int Rows = 1000000;
constexpr int Columns = 10;
constexpr int Stamps = 1000;

// One kind for each column, read by the generator, the plain loop and SheetOf. A kind added here
// needs a case in both switches, or it falls to default and is written as text.
const db::TFieldType Kinds[Columns] = {
    db::ftAutoInc, db::ftInteger,  db::ftFloat, db::ftCurrency, db::ftString,
    db::ftString,  db::ftDateTime, db::ftDate,  db::ftBoolean,  db::ftMemo,
};

// Chosen by (row + column) modulo the eight entries: row 3, column 5 gives 8 % 8 = 0, the first
// text. Value, DisplayText and PlainLoop share this rule.
const QStringList Texts = {
    QStringLiteral("Иванов Пётр Сергеевич"),
    QStringLiteral("ООО «Ремонт-Сервис»"),
    QStringLiteral("Samsung Galaxy A52"),
    QStringLiteral("замена дисплея, гарантия 6 месяцев"),
    QStringLiteral("Петрова Анна"),
    QStringLiteral("iPhone 12, не включается"),
    QStringLiteral("Сидоров"),
    QStringLiteral("ноутбук Lenovo IdeaPad 3"),
};

// A result made up cell by cell from its place, so the rows take no memory
// of their own and the figures are the writer's. Every value is one of a few
// kept ones, handed over by reference as a grid hands over what it holds.
class TGeneratedRows : public TExcelRows {
public:
    // Entry i is day i after 1 January 2020 at hour i % 24 and minute i % 60, so i = 61 gives 2
    // March 2020, 13:01. UTC keeps local clock changes out of the values.
    explicit TGeneratedRows(int rows) : rows_(rows) {
        for (int i = 0; i < Stamps; ++i) {
            const QDateTime stamp(QDate(2020, 1, 1).addDays(i), QTime(i % 24, i % 60, 0), Qt::UTC);
            stamps_.push_back(stamp);
            dates_.push_back(QDateTime(stamp.date(), QTime(0, 0), Qt::UTC));
        }
        for (const QString& text : Texts) texts_.push_back(text);
    }
    int RowCount() const override { return rows_; }
    // Dates and texts come back as references to kept entries that live as long as the object.
    // Numbers and booleans all go through value_, so such a reference shows its value only until
    // the next call that fills value_.
    const QVariant& Value(int row, int column) const override {
        switch (Kinds[column]) {
        case db::ftAutoInc: value_ = row + 1; break;
        case db::ftInteger: value_ = (row * 7919) % 1000000; break;
        case db::ftFloat:
        // Steps of 0.25 are exact in binary. Row 100001 in column 2 gives 1 * 0.25 + 2 = 2.25.
        case db::ftCurrency: value_ = (row % 100000) * 0.25 + column; break;
        case db::ftDateTime: return stamps_[row % Stamps];
        case db::ftDate: return dates_[row % Stamps];
        case db::ftBoolean: value_ = row % 2 == 0; break;
        default: return texts_[(row + column) % texts_.size()];
        }
        return value_;
    }
    QStringView DisplayText(int row, int column) const override { return Texts[(row + column) % Texts.size()]; }

private:
    int rows_;
    // Filled in the constructor and not resized afterwards, which keeps the references from Value
    // valid.
    std::vector<QVariant> stamps_, dates_, texts_;
    // Mutable because Value is const yet has to store the number it returns by reference.
    mutable QVariant value_;
};

// The same cells written straight with libxlsxwriter: numbers, serials and
// UTF-8 texts worked out beforehand.
void PlainLoop(const QString& fileName, int rows) {
    std::vector<std::string> texts;
    for (const QString& text : Texts) texts.push_back(text.toStdString());
    std::vector<double> stamps, dates;
    for (int i = 0; i < Stamps; ++i) {
        // Excel counts days from 30 December 1899, so 1 January 2020 is 43831. The time is a
        // fraction of a day: 13:01 is 46860 / 86400, about 0.5424.
        const double day = QDate(1899, 12, 30).daysTo(QDate(2020, 1, 1).addDays(i));
        dates.push_back(day);
        stamps.push_back(day + ((i % 24) * 3600 + (i % 60) * 60) / 86400.0);
    }
    lxw_workbook_options options = {};
    // In this mode libxlsxwriter keeps only the current row in memory, so cells must be written
    // row by row from the top, as the loops below do.
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    const QByteArray name = QFile::encodeName(fileName);
    lxw_workbook* book = workbook_new_opt(name.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* dateTime = workbook_add_format(book);
    // A date is stored as a bare number, and without this format the cell would show the serial.
    format_set_num_format(dateTime, R"(dd\.mm\.yyyy hh:mm:ss)");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, R"(dd\.mm\.yyyy)");
    worksheet_freeze_panes(sheet, 1, 0);
    for (int c = 0; c < Columns; ++c) {
        worksheet_set_column_pixels(sheet, lxw_col_t(c), lxw_col_t(c), 100, nullptr);
        worksheet_write_string(sheet, 0, lxw_col_t(c), ("Поле " + std::to_string(c)).c_str(), bold);
    }
    for (int r = 0; r < rows; ++r) {
        // Row 0 holds the header, so data row r goes to sheet row r + 1.
        const auto row = lxw_row_t(r + 1);
        for (int c = 0; c < Columns; ++c) {
            const auto col = lxw_col_t(c);
            switch (Kinds[c]) {
            case db::ftAutoInc: worksheet_write_number(sheet, row, col, r + 1, nullptr); break;
            case db::ftInteger: worksheet_write_number(sheet, row, col, (r * 7919) % 1000000, nullptr); break;
            case db::ftFloat:
            case db::ftCurrency: worksheet_write_number(sheet, row, col, (r % 100000) * 0.25 + c, nullptr); break;
            case db::ftDateTime: worksheet_write_number(sheet, row, col, stamps[r % Stamps], dateTime); break;
            case db::ftDate: worksheet_write_number(sheet, row, col, dates[r % Stamps], date); break;
            case db::ftBoolean: worksheet_write_boolean(sheet, row, col, r % 2 == 0, nullptr); break;
            default: worksheet_write_string(sheet, row, col, texts[(r + c) % texts.size()].c_str(), nullptr); break;
            }
        }
    }
    // Closing is what assembles and writes the file, so it belongs in the timed work. A failure
    // aborts the process rather than yield a false reference time.
    if (workbook_close(book) != LXW_NO_ERROR) qFatal("libxlsxwriter could not write %s", name.constData());
}

// The sheet keeps only a pointer to rows, so the generator must outlive it.
TExcelSheet SheetOf(const TGeneratedRows& rows) {
    TExcelSheet sheet;
    for (int c = 0; c < Columns; ++c) {
        TExcelColumn column;
        column.Kind = Kinds[c];
        column.Header = QStringLiteral("Поле %1").arg(c);
        column.WidthPixels = 100;
        sheet.Columns.append(column);
    }
    sheet.Rows = &rows;
    return sheet;
}

// The process's resident memory and its peak since the last reset, in MB.
double StatusMb(const char* key) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // The kernel reports kilobytes, so a line with 51200 kB gives 50. The key includes its colon,
    // and -1 means that the file or the key was not found.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

// Resets the peak to the present (Linux's clear_refs 5).
void ResetPeak() {
    QFile refs("/proc/self/clear_refs");
    // QFile buffers the write, so the reset takes effect when refs is closed on return. If the
    // file cannot be opened, the old peak stays.
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// The peak so far over `baseline`, after an export of `rows` rows.
double PeakAfterExportMb(const QString& fileName, int rows, double baseline) {
    const TGeneratedRows source(rows);
    const TExcelSheet sheet = SheetOf(source);
    TdxDBGridExportXlsx::SaveToFile(fileName, sheet);
    QFile::remove(fileName);
    // The high-water mark does not fall when the export frees its memory, so reading it afterwards
    // still catches the peak.
    return StatusMb("VmHWM:") - baseline;
}

}  // namespace

void RunXlsxBench(const QString& folder) {
    // Memory first, smallest first, before the timed runs have grown the
    // heap; each figure is the peak since the start of the first export.
    ResetPeak();
    // Taken once and shared by the three exports. The peak is not reset between them, so a later
    // figure differs from an earlier one only by what the larger export needed on top.
    const double baseline = StatusMb("VmRSS:");
    const double peak10k = PeakAfterExportMb(folder + "/peak10k.xlsx", 10000, baseline);
    const double peak100k = PeakAfterExportMb(folder + "/peak100k.xlsx", 100000, baseline);
    const double peak1m = PeakAfterExportMb(folder + "/peak1m.xlsx", Rows, baseline);
    std::printf("xlsx peak over the memory before the first export: after 10,000 rows %.1f MB, after 100,000 rows "
                "%.1f MB, after 1,000,000 rows %.1f MB (the generated rows hold none of their own)\n",
                peak10k, peak100k, peak1m);
    std::printf("xlsx_flat_memory=%s (100,000 rows need at most 10 MB more than 10,000 rows)\n",
                peak100k - peak10k <= 10 ? "yes" : "no");

    const TGeneratedRows rows(Rows);
    const TExcelSheet sheet = SheetOf(rows);
    // Larger than any real time, so the first run replaces it.
    double ours = 1e9;
    double reference = 1e9;
    for (int run = 0; run < 2; ++run) {
        const QString mine = folder + "/ours" + QString::number(run) + ".xlsx";
        const QString plain = folder + "/plain" + QString::number(run) + ".xlsx";
        // Only the writing is timed; both files are removed outside the measured calls.
        ours = std::min(ours, Seconds([&] { TdxDBGridExportXlsx::SaveToFile(mine, sheet); }));
        reference = std::min(reference, Seconds([&] { PlainLoop(plain, Rows); }));
        QFile::remove(mine);
        QFile::remove(plain);
    }
    // A ratio above 1 means the export is slower than the plain loop: 12 s against 10 s prints
    // 1.200.
    std::printf("xlsx_ratio=%.3f ours=%.3f reference=%.3f (rows=%d columns=%d, best of 2)\n", ours / reference, ours,
                reference, Rows, Columns);
    std::printf("xlsx_peak_mb=%.1f (goal: at most the rows' own 0 MB + 50 MB)\n", peak1m);
}
