#include "TOdbcCursor.h"

#include "EDatabaseError.h"
#include "OleDate.h"
#include "TFieldValue.h"

#include <QDateTime>
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace db {

namespace {

// "HH:MM:SS" with an optional fraction, as a time of day; invalid when the
// text holds a sign or hours past 23.
QTime TimeOfDay(const QString& text) {
    const QStringList parts = text.split(':');
    if (parts.size() != 3 || parts[0].startsWith('-')) return QTime();
    bool hoursOk = false, minutesOk = false, secondsOk = false;
    const int hours = parts[0].toInt(&hoursOk), minutes = parts[1].toInt(&minutesOk);
    const double seconds = parts[2].toDouble(&secondsOk);
    if (!hoursOk || !minutesOk || !secondsOk || seconds < 0 || seconds >= 60) return QTime();
    const int msecs = int(std::floor(seconds * 1000 + 0.5));
    return QTime(hours, minutes, msecs / 1000, msecs % 1000);
}

// The rows of a result read in blocks: from the second row on, every column
// the driver can fill is bound, and when each binding holds the longest
// value its column can have, one fetch brings a block of rows. A binding
// that can fall short (long texts, bytes) keeps one row a fetch, so that the
// rest of a longer cell is read with SQLGetData. A reader of one row only is
// not worth the binding.
class TOdbcCursor : public TCursor {
public:
    TOdbcCursor(std::shared_ptr<TStmtHandle> stmt, TColumns columns)
        : stmt_(std::move(stmt)), columns_(std::move(columns)) {}
    ~TOdbcCursor() override { Release(); }
    const std::vector<TColumnInfo>& Columns() const override { return *columns_; }

    bool FetchRow(TRowWriter& row) override {
        if (!stmt_) return false;
        stmt_->CheckUsable();
        if (++blockRow_ >= blockRows_) {
            if (fetched_ == 1) BindColumns();
            const SQLRETURN rc = SQLFetch(stmt_->Get());
            if (rc == SQL_NO_DATA) {
                Release();
                return false;
            }
            stmt_->Check(rc);
            blockRows_ = rowArray_ ? qint64(rowsFetched_) : 1;
            blockRow_ = 0;
        }
        if (rowArray_ && rowStatus_[size_t(blockRow_)] == SQL_ROW_ERROR) stmt_->Check(SQL_ERROR);
        const std::vector<TColumnInfo>& columns = *columns_;
        for (size_t i = 0; i < columns.size(); ++i) AddColumn(row, SQLUSMALLINT(i + 1), columns[i]);
        ++fetched_;
        return true;
    }

private:
    static constexpr SQLULEN kBlockRows = 64;
    // Bytes a row for a text whose longest form is unknown or larger; a longer
    // cell is read on with SQLGetData.
    static constexpr SQLLEN kShortCellBytes = 1024;
    static constexpr SQLLEN kLongestWholeBytes = 16 * 1024;
    // "-838:59:59.999999" and its terminator, with room to spare.
    static constexpr SQLLEN kTimeTextBytes = 32;
    // A DECIMAL's 65 digits, its sign, point and terminator.
    static constexpr SQLLEN kNumberTextBytes = 72;

    // Column-wise buffers of one bound column: `Width` bytes and an indicator
    // a row of the block.
    struct TBoundColumn {
        SQLSMALLINT CType = 0;  // 0: not bound, read with SQLGetData
        SQLLEN Width = 0;
        bool Whole = false;  // no value of the column is longer than Width
        std::vector<char> Data;
        std::vector<SQLLEN> Indicators;
        const char* At(qint64 row) const { return Data.data() + row * Width; }
        void Set(SQLSMALLINT cType, SQLLEN width, bool whole) { CType = cType, Width = width, Whole = whole; }
    };

    // How the column is bound: its C type, bytes a row, and whether that
    // holds its every value. CType 0 leaves it to SQLGetData.
    TBoundColumn Layout(const TColumnInfo& column) const {
        const TFieldType type = column.Type;
        const bool utf8 = stmt_->Session().TalksUtf8();
        const bool readsBound = stmt_->Session().ReadsBoundColumns();
        TBoundColumn bound;
        if (IsIntegerKind(type) || type == ftBoolean) {
            bound.Set(SQL_C_SBIGINT, SQLLEN(sizeof(SQLBIGINT)), true);
        } else if (IsFloatKind(type)) {
            bound.Set(SQL_C_DOUBLE, SQLLEN(sizeof(double)), true);
        } else if (type == ftFMTBcd) {
            bound.Set(SQL_C_CHAR, kNumberTextBytes, true);
        } else if (type == ftTime) {
            if (utf8) bound.Set(SQL_C_CHAR, kTimeTextBytes, true);
        } else if (IsDateKind(type)) {
            bound.Set(SQL_C_TYPE_TIMESTAMP, SQLLEN(sizeof(SQL_TIMESTAMP_STRUCT)), true);
        } else if (type == ftBytes || type == ftVarBytes || type == ftBlob) {
            if (readsBound) bound.Set(SQL_C_BINARY, kShortCellBytes, false);
        } else if (utf8) {
            // A character takes at most four bytes of UTF-8.
            const SQLLEN longest = column.Size > 0 ? SQLLEN(column.Size) * 4 + 1 : 0;
            if (longest > 0 && longest <= kLongestWholeBytes)
                bound.Set(SQL_C_CHAR, longest, true);
            else if (readsBound)
                bound.Set(SQL_C_CHAR, kShortCellBytes, false);
        }
        return bound;
    }

    void BindColumns() {
        if (!stmt_->Session().ReadsBesideBoundColumns()) return;
        const std::vector<TColumnInfo>& columns = *columns_;
        bound_.clear();
        for (const TColumnInfo& column : columns) bound_.push_back(Layout(column));
        const bool whole = std::all_of(bound_.begin(), bound_.end(), [](const TBoundColumn& b) { return b.Whole; });
        const SQLULEN rows = whole ? kBlockRows : 1;
        boundColumns_ = true;
        if (rows > 1) {
            rowStatus_.assign(rows, SQL_ROW_SUCCESS);
            stmt_->Check(SQLSetStmtAttrW(stmt_->Get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0));
            rowArray_ = true;
            stmt_->Check(SQLSetStmtAttrW(stmt_->Get(), SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_, 0));
            stmt_->Check(SQLSetStmtAttrW(stmt_->Get(), SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data(), 0));
        }
        for (size_t i = 0; i < bound_.size(); ++i) {
            TBoundColumn& bound = bound_[i];
            if (bound.CType == 0) continue;
            bound.Data.assign(size_t(bound.Width) * rows, 0);  // never resized while bound
            bound.Indicators.assign(rows, 0);
            stmt_->Check(SQLBindCol(stmt_->Get(), SQLUSMALLINT(i + 1), bound.CType, bound.Data.data(), bound.Width,
                                    bound.Indicators.data()));
        }
    }

    const TBoundColumn* Bound(SQLUSMALLINT column) const {
        if (bound_.empty() || bound_[column - 1u].CType == 0) return nullptr;
        assert(blockRow_ >= 0 && blockRow_ < blockRows_ && "a row of the block the last fetch brought");
        return &bound_[column - 1u];
    }

    // ReadFixed, or the value the fetch put into the column's binding.
    template <typename T>
    bool Fixed(SQLUSMALLINT column, SQLSMALLINT cType, T& value) {
        const TBoundColumn* bound = Bound(column);
        if (!bound) return ReadFixed(*stmt_, column, cType, value);
        if (bound->Indicators[size_t(blockRow_)] == SQL_NULL_DATA) return false;
        std::memcpy(&value, bound->At(blockRow_), sizeof(value));
        return true;
    }

    // The bytes of a narrow text or binary cell: from its binding, or, when
    // unbound or longer than the binding, read whole with SQLGetData (which
    // starts again at the first byte). False for NULL.
    bool Narrow(SQLUSMALLINT column, SQLSMALLINT cType, const TColumnInfo& info, const char*& data, size_t& size) {
        const TBoundColumn* bound = Bound(column);
        if (bound) {
            const SQLLEN indicator = bound->Indicators[size_t(blockRow_)];
            if (indicator == SQL_NULL_DATA) return false;
            const SQLLEN room = bound->Width - (cType == SQL_C_BINARY ? 0 : 1);
            if (indicator != SQL_NO_TOTAL && indicator <= room) {
                data = bound->At(blockRow_);
                size = size_t(indicator);
                return true;
            }
            // A block's other rows are gone by now; its buffers hold any value.
            if (rowArray_)
                throw EDatabaseError(
                    QString("Значение поля %1 длиннее, чем позволяет его описание в драйвере ODBC.").arg(info.Name));
        }
        if (!ReadLong(*stmt_, column, cType, bytes_, length_)) return false;
        data = bytes_.data();
        size = length_;
        return true;
    }

    // A text cell as the row store keeps it.
    bool Text(SQLUSMALLINT column, const TColumnInfo& info, const char*& data, size_t& size) {
        if (stmt_->Session().TalksUtf8()) return Narrow(column, SQL_C_CHAR, info, data, size);
        if (!ReadLong(*stmt_, column, SQL_C_WCHAR, text_, length_)) return false;
        converted_ = QString::fromUtf16(text_.data(), qsizetype(length_)).toUtf8();
        data = converted_.constData();
        size = size_t(converted_.size());
        return true;
    }

    void AddColumn(TRowWriter& row, SQLUSMALLINT column, const TColumnInfo& info) {
        const TFieldType type = info.Type;
        if (IsIntegerKind(type) || type == ftBoolean) {
            SQLBIGINT value = 0;
            if (!Fixed(column, SQL_C_SBIGINT, value)) return row.AddNull();
            return row.AddInteger(type == ftBoolean ? value != 0 : value);
        }
        if (IsFloatKind(type)) {
            double value = 0;
            if (!Fixed(column, SQL_C_DOUBLE, value)) return row.AddNull();
            return row.AddFloat(value);
        }
        const char* data = nullptr;
        size_t size = 0;
        if (type == ftFMTBcd) {
            // Digits, sign and point are ASCII in every character set.
            if (!Narrow(column, SQL_C_CHAR, info, data, size)) return row.AddNull();
            return row.AddText(data, qsizetype(size));
        }
        if (type == ftTime) {
            // Read as text: a MySQL TIME spans ±838 hours, which no time of
            // day holds; such a value is kept as the server writes it.
            if (!Text(column, info, data, size)) return row.AddNull();
            const QString written = QString::fromUtf8(data, qsizetype(size));
            const QTime time = TimeOfDay(written);
            if (!time.isValid()) return row.AddText(written);
            return row.AddDateTime(DateTimeToMsecs(QDateTime(OleEpochDate(), time, Qt::UTC)));
        }
        if (IsDateKind(type)) {
            SQL_TIMESTAMP_STRUCT value{};
            if (!Fixed(column, SQL_C_TYPE_TIMESTAMP, value)) return row.AddNull();
            const QDate date(value.year, value.month, value.day);
            // MySQL's zero date "0000-00-00" is no date at all.
            if (!date.isValid()) return row.AddNull();
            const QTime time(value.hour, value.minute, value.second, int(value.fraction / 1000000));
            return row.AddDateTime(DateTimeToMsecs(QDateTime(date, time, Qt::UTC)));
        }
        if (type == ftBytes || type == ftVarBytes || type == ftBlob) {
            if (!Narrow(column, SQL_C_BINARY, info, data, size)) return row.AddNull();
            return row.AddBytes(data, qsizetype(size));
        }
        if (!Text(column, info, data, size)) return row.AddNull();
        row.AddText(data, qsizetype(size));
    }

    void Release() {
        if (!stmt_) return;
        SQLFreeStmt(stmt_->Get(), SQL_CLOSE);
        // A prepared query's handle outlives this cursor, its bindings and
        // its block.
        if (boundColumns_) SQLFreeStmt(stmt_->Get(), SQL_UNBIND);
        if (rowArray_) {
            SQLSetStmtAttrW(stmt_->Get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
            SQLSetStmtAttrW(stmt_->Get(), SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
            SQLSetStmtAttrW(stmt_->Get(), SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        }
        stmt_.reset();
    }

    std::shared_ptr<TStmtHandle> stmt_;
    TColumns columns_;
    qint64 fetched_ = 0;
    qint64 blockRow_ = -1;  // the current row within the block the last fetch brought
    qint64 blockRows_ = 0;
    bool boundColumns_ = false;
    bool rowArray_ = false;
    SQLULEN rowsFetched_ = 0;
    std::vector<SQLUSMALLINT> rowStatus_;
    std::vector<TBoundColumn> bound_;
    std::u16string text_;  // buffers of the cell read last, kept from cell to cell
    std::string bytes_;
    QByteArray converted_;
    size_t length_ = 0;
};

}  // namespace

std::unique_ptr<TCursor> NewOdbcCursor(std::shared_ptr<TStmtHandle> stmt, TColumns columns) {
    return std::make_unique<TOdbcCursor>(std::move(stmt), std::move(columns));
}

}  // namespace db
