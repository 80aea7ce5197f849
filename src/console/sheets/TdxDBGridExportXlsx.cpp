/*
 * Writes a TExcelSheet as an .xlsx workbook through libxlsxwriter. SaveToFile checks the limits,
 * tries whether the file can be written, fills the book through a TWriter and closes it, which is
 * when the library produces the file. A value goes as a typed cell where its type and range allow,
 * otherwise as the text the grid shows, and a NULL leaves no cell. Errors travel as exceptions, on
 * which two scope guards free the book and remove the file.
 */
#include "TdxDBGridExportXlsx.h"

#include "CNumericLocale.h"
#include "EExportError.h"
#include "ExactDouble.h"
#include "OleDate.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringEncoder>
#include <QTime>
#include <cassert>
#include <cmath>
#include <optional>
#include <vector>
#include <xlsxwriter.h>

namespace {

// How a column's cells are written.
enum TCellKind { ckNumber, ckExactNumber, ckDate, ckTime, ckDateTime, ckBoolean, ckHexBytes, ckText };

TCellKind CellKindOf(db::TFieldType kind) {
    switch (kind) {
    case db::ftSmallint:
    case db::ftInteger:
    case db::ftWord:
    case db::ftAutoInc:
    case db::ftLargeint:
    case db::ftFloat:
    case db::ftCurrency:
    case db::ftBCD: return ckNumber;
    case db::ftFMTBcd: return ckExactNumber;
    case db::ftDate: return ckDate;
    case db::ftTime: return ckTime;
    case db::ftDateTime: return ckDateTime;
    case db::ftBoolean: return ckBoolean;
    case db::ftBytes:
    case db::ftVarBytes: return ckHexBytes;
    default: return ckText;
    }
}

// A double holds every integer up to 2^53 exactly; a larger one goes as its digits.
constexpr qint64 ExactInDouble = qint64(1) << 53;

// The value as a number, or nothing when it is not one (or not exactly one).
std::optional<double> NumberOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int: return *static_cast<const int*>(value.constData());
    case QMetaType::Double: {
        const double number = *static_cast<const double*>(value.constData());
        // Infinity and NaN cannot stand in a number cell, so they go as the display text.
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (!ok || number > ExactInDouble || number < -ExactInDouble) return std::nullopt;
        return double(number);
    }
    default: return std::nullopt;
    }
}

// Excel's date serial: days since 30 December 1899, the time as the fraction.
std::optional<double> SerialOf(const QVariant& value, TCellKind kind) {
    QDate date;
    QTime time;
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime stamp = value.toDateTime();
        date = stamp.date();
        time = stamp.time();
        break;
    }
    case QMetaType::QDate:
        date = value.toDate();
        time = QTime(0, 0);
        break;
    case QMetaType::QTime:
        // A lone time is put on the epoch day. A time column uses its fraction alone; in a date or
        // date-and-time column the range check below turns it away and the display text is
        // written.
        date = db::OleEpochDate();
        time = value.toTime();
        break;
    default: return std::nullopt;
    }
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const double fraction = time.msecsSinceStartOfDay() / 86400000.0;
    // Returned before the range check, as a time column drops the date: noon of any day is
    // 43200000 / 86400000 = 0.5.
    if (kind == ckTime) return fraction;
    if (date < QDate(1900, 1, 1) || date > QDate(9999, 12, 31)) return std::nullopt;
    // 1 January 1900 lies 2 days after the epoch and becomes 1, 28 February 1900 becomes 59, and 1
    // March 1900 stays 61; 60, Excel's extra day, is not produced.
    qint64 days = db::OleEpochDate().daysTo(date);
    if (date < QDate(1900, 3, 1)) --days;  // Excel counts a 29 February 1900 that never was
    return double(days) + fraction;
}

// The workbook for the life of one save; freed unwritten unless closed.
class TWorkbook {
public:
    explicit TWorkbook(const QString& fileName) {
        // libxlsxwriter prints numbers, dates and widths with printf.
        assert(platform::NumericLocaleIsC());
        lxw_workbook_options options = {};
        // In this mode a row is written out once a later one begins, so cells have to come in
        // rising row order, as WriteHeader() and then WriteRows() supply them.
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;  // a sheet of a million rows may pass 4 GB of XML
        const QByteArray name = QFile::encodeName(fileName);
        book_ = workbook_new_opt(name.constData(), &options);
        if (!book_) throw EExportError(QStringLiteral("Не удалось создать книгу Excel \"%1\".").arg(fileName));
    }
    ~TWorkbook() {
        // Still set only when Close() was not reached, as after an exception while filling the
        // book.
        if (book_) lxw_workbook_free(book_);
    }
    // The pointer is owned, so a copy would free the same book twice.
    TWorkbook(const TWorkbook&) = delete;
    TWorkbook& operator=(const TWorkbook&) = delete;

    lxw_workbook* Book() const { return book_; }

    void Close() {
        // The pointer is cleared before the error is looked at: with the throw below, the
        // destructor would otherwise free the book a second time.
        const lxw_error error = workbook_close(book_);
        book_ = nullptr;  // workbook_close frees it, whatever it returns
        if (error != LXW_NO_ERROR)
            throw EExportError(QStringLiteral("Не удалось записать файл Excel: %1").arg(lxw_strerror(error)));
    }

private:
    lxw_workbook* book_ = nullptr;
};

// Fills one worksheet of a book it does not own. The worksheet and the formats belong to the book,
// so nothing may be written once the book is closed; the header goes before the rows.
class TWriter {
public:
    TWriter(lxw_workbook* book, const TExcelSheet& sheet) : sheet_(sheet) {
        worksheet_ = workbook_add_worksheet(book, nullptr);
        bold_ = workbook_add_format(book);
        format_set_bold(bold_);
        // The dots escaped: some readers take a bare "." after a day for a decimal point.
        date_ = NumberFormat(book, R"(dd\.mm\.yyyy)");
        time_ = NumberFormat(book, "hh:mm:ss");
        dateTime_ = NumberFormat(book, R"(dd\.mm\.yyyy hh:mm:ss)");
        for (const TExcelColumn& column : sheet.Columns) kinds_.push_back(CellKindOf(column.Kind));
    }

    void WriteHeader() {
        worksheet_freeze_panes(worksheet_, 1, 0);
        for (int c = 0; c < sheet_.Columns.size(); ++c) {
            const TExcelColumn& column = sheet_.Columns[c];
            // A negative width is raised to 0 first, as the unsigned cast would turn -1 into
            // 4294967295.
            Check(worksheet_set_column_pixels(worksheet_, lxw_col_t(c), lxw_col_t(c),
                                              uint32_t(std::max(column.WidthPixels, 0)), nullptr),
                  0, c);
            Text(0, c, column.Header, bold_);
        }
    }

    void WriteRows(const TdxDBGridExportXlsx::TProgress& progress) {
        const TExcelRows& rows = *sheet_.Rows;
        const int rowCount = rows.RowCount();
        const int columnCount = int(kinds_.size());
        for (int r = 0; r < rowCount; ++r) {
            const auto row = lxw_row_t(r + 1);
            for (int c = 0; c < columnCount; ++c) Cell(row, c, rows, r);
            if (progress && (r + 1) % TdxDBGridExportXlsx::ProgressStep == 0) progress(r + 1);
        }
        // Gives the final count even when it is no multiple of the step; when it is one, the same
        // number is reported twice. An empty sheet reports 0.
        if (progress) progress(rowCount);
    }

private:
    static lxw_format* NumberFormat(lxw_workbook* book, const char* pattern) {
        lxw_format* format = workbook_add_format(book);
        format_set_num_format(format, pattern);
        return format;
    }

    void Cell(lxw_row_t row, int c, const TExcelRows& rows, int r) {
        const QVariant& value = rows.Value(r, c);
        if (value.isNull()) return;  // NULL: no cell
        const auto column = lxw_col_t(c);
        // A case returns once it has written its cell and breaks when the value does not suit the
        // column's kind; the last line of the method then writes the display text.
        switch (kinds_[c]) {
        case ckNumber:
            if (const std::optional<double> number = NumberOf(value))
                return Check(worksheet_write_number(worksheet_, row, column, *number, nullptr), row, c);
            break;
        case ckExactNumber:
            if (const std::optional<double> number = ExactDouble(value))
                return Check(worksheet_write_number(worksheet_, row, column, *number, nullptr), row, c);
            break;
        case ckDate:
        case ckTime:
        case ckDateTime:
            if (const std::optional<double> serial = SerialOf(value, kinds_[c]))
                return Check(worksheet_write_number(worksheet_, row, column, *serial, DateFormat(kinds_[c])), row, c);
            break;
        case ckBoolean:
            if (value.typeId() == QMetaType::Bool)
                return Check(worksheet_write_boolean(worksheet_, row, column, value.toBool(), nullptr), row, c);
            break;
        case ckHexBytes:
            if (value.typeId() == QMetaType::QByteArray)
                return Text(row, c, QString::fromLatin1(value.toByteArray().toHex().toUpper()), nullptr);
            break;
        case ckText: break;
        }
        // value is not used beyond this point, since by the rule of TExcelRows the next call on
        // the rows may end its validity.
        Text(row, c, rows.DisplayText(r, c), nullptr);
    }

    lxw_format* DateFormat(TCellKind kind) const { return kind == ckDate ? date_ : kind == ckTime ? time_ : dateTime_; }

    // The text as UTF-8 through one buffer, so a cell costs no allocation.
    void Text(lxw_row_t row, int c, QStringView text, lxw_format* format) {
        // requiredSpace() is an upper bound, and one byte is added for the terminator. The buffer
        // only grows, so it settles at the largest size asked for.
        const qsizetype need = encoder_.requiredSpace(text.size()) + 1;
        if (qsizetype(utf8_.size()) < need) utf8_.resize(size_t(need));
        char* end = encoder_.appendToBuffer(utf8_.data(), text);
        *end = '\0';
        // The length error gets a message of its own. The header is row 0, so the number in it
        // counts data rows from 1.
        const lxw_error error = worksheet_write_string(worksheet_, row, lxw_col_t(c), utf8_.data(), format);
        if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            throw EExportError(QStringLiteral("Текст в строке %1, столбце \"%2\" длиннее 32767 символов, "
                                              "которые вмещает ячейка Excel.")
                                   .arg(row)
                                   .arg(sheet_.Columns[c].Header));
        Check(error, row, c);
    }

    void Check(lxw_error error, lxw_row_t row, int c) const {
        // Header and library message go in by one arg() call, so a header that itself contains
        // "%3" is not filled in.
        if (error != LXW_NO_ERROR)
            throw EExportError(QStringLiteral("Не удалось записать ячейку в строке %1, столбце \"%2\": %3")
                                   .arg(row)
                                   .arg(sheet_.Columns[c].Header, QString::fromUtf8(lxw_strerror(error))));
    }

    const TExcelSheet& sheet_;
    lxw_worksheet* worksheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    lxw_format* date_ = nullptr;
    lxw_format* time_ = nullptr;
    lxw_format* dateTime_ = nullptr;
    std::vector<TCellKind> kinds_;
    QStringEncoder encoder_{QStringEncoder::Utf8};
    std::vector<char> utf8_;
};

// Removes the file unless the save got to its end.
class TRemoveUnlessKept {
public:
    explicit TRemoveUnlessKept(const QString& fileName) : fileName_(fileName) {}
    // Also runs when an exception unwinds the save, so no empty or partial file is left under the
    // chosen name.
    ~TRemoveUnlessKept() {
        if (!kept_) QFile::remove(fileName_);
    }
    void Keep() { kept_ = true; }

private:
    QString fileName_;
    bool kept_ = false;
};

}  // namespace

// Rows are checked before columns, so a sheet too large both ways is refused for its rows.
QString TdxDBGridExportXlsx::LimitError(int rowCount, int columnCount) {
    return SheetLimitError(QStringLiteral("Книга Excel"), MaxDataRows, MaxColumns, rowCount, columnCount);
}

void TdxDBGridExportXlsx::SaveToFile(const QString& fileName, const TExcelSheet& sheet, const TProgress& progress) {
    assert(sheet.Rows);
    const QString refusal = LimitError(sheet.Rows->RowCount(), int(sheet.Columns.size()));
    if (!refusal.isEmpty()) throw EExportError(refusal);

    {
        // The library opens the file only at the end: find out now whether it can be written.
        QFile file(fileName);
        // A file that cannot be opened is left alone, as the guard that removes it does not exist
        // yet. The block's end closes the file before the library opens it.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw EExportError(file.errorString());
    }
    // Declared before the workbook and so destroyed after it: on failure the book is freed first,
    // then the file is removed.
    TRemoveUnlessKept removal(fileName);
    TWorkbook workbook(fileName);
    TWriter writer(workbook.Book(), sheet);
    writer.WriteHeader();
    writer.WriteRows(progress);
    // From here on the writer's pointers into the book are stale; its destructor does not touch
    // them.
    workbook.Close();
    // Reached only when Close() did not throw, that is, when the library reported the file as
    // written.
    removal.Keep();
}
