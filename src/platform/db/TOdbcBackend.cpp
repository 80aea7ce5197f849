#include "TOdbcBackend.h"

#include "EDatabaseError.h"
#include "TConnectionString.h"
#include "TFieldValue.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sqlext.h>

namespace db {

namespace {

const SQLWCHAR* Wide(const QString& text) { return reinterpret_cast<const SQLWCHAR*>(text.utf16()); }

QString FromWide(const SQLWCHAR* text, qsizetype length) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

struct TDiagnostics {
    QString Text;      // the message of every record, one a line
    QString State;     // SQLSTATE of the first record
    SQLINTEGER Native = 0;
};

TDiagnostics Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    TDiagnostics result;
    QStringList messages;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6];
        SQLINTEGER native = 0;
        SQLWCHAR text[4096];
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native, text,
                                            SQLSMALLINT(std::size(text)), &length);
        if (!SQL_SUCCEEDED(rc)) break;
        if (record == 1) {
            result.State = FromWide(state, 5);
            result.Native = native;
        }
        messages << FromWide(text, std::min<qsizetype>(length, std::size(text) - 1));
    }
    result.Text = messages.isEmpty() ? QString("Вызов ODBC не удался, и драйвер не сообщил причину.") : messages.join('\n');
    return result;
}

// SQLSTATE class 08, or the client's own codes for a server gone away, lost
// or killed under it: the session, and any transaction in it, is gone.
bool ConnectionLost(const TDiagnostics& d) {
    return d.State.startsWith("08") || d.Native == 2006 || d.Native == 2013 || d.Native == 1927 ||
           d.Native == 4031;
}

// SQLSTATE class 40 (a deadlock among them): the server rolled the whole
// transaction back.
bool TransactionRolledBack(const TDiagnostics& d) { return d.State.startsWith("40") || d.Native == 1213; }

// A statement handle freed with its owner.
class TStmtHandle {
public:
    TStmtHandle(const TOdbcBackend& backend, SQLHDBC dbc) : backend_(backend) {
        backend.CheckUsable();
        backend.Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle_), SQL_HANDLE_DBC, dbc);
    }
    TStmtHandle(const TStmtHandle&) = delete;
    TStmtHandle& operator=(const TStmtHandle&) = delete;
    ~TStmtHandle() { SQLFreeHandle(SQL_HANDLE_STMT, handle_); }
    SQLHSTMT Get() const { return handle_; }
    void Check(SQLRETURN rc) const { backend_.Check(rc, SQL_HANDLE_STMT, handle_); }
    void CheckUsable() const { backend_.CheckUsable(); }
    const TOdbcBackend& Backend() const { return backend_; }

private:
    const TOdbcBackend& backend_;
    SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

QString StringAttribute(const TStmtHandle& stmt, SQLUSMALLINT column, SQLUSMALLINT field) {
    SQLWCHAR text[512];
    SQLSMALLINT bytes = 0;
    const SQLRETURN rc = SQLColAttributeW(stmt.Get(), column, field, text, sizeof(text), &bytes, nullptr);
    if (!SQL_SUCCEEDED(rc)) return QString();
    return FromWide(text, std::min<qsizetype>(bytes / qsizetype(sizeof(SQLWCHAR)), std::size(text) - 1));
}

SQLLEN NumericAttribute(const TStmtHandle& stmt, SQLUSMALLINT column, SQLUSMALLINT field) {
    SQLLEN value = 0;
    stmt.Check(SQLColAttributeW(stmt.Get(), column, field, nullptr, 0, nullptr, &value));
    return value;
}

// Drivers answer a wide-character application with wide types for every
// character column (MariaDB: VARCHAR as SQL_WVARCHAR). The column is wide
// only when its own type is a national one, as the narrow API reports it.
SQLSMALLINT NarrowUnlessNational(SQLSMALLINT sqlType, const QString& typeName) {
    const bool national = typeName.startsWith('N', Qt::CaseInsensitive);
    if (national) return sqlType;
    switch (sqlType) {
    case SQL_WCHAR:
        return SQL_CHAR;
    case SQL_WVARCHAR:
        return SQL_VARCHAR;
    case SQL_WLONGVARCHAR:
        return SQL_LONGVARCHAR;
    default:
        return sqlType;
    }
}

// What SQLDescribeColW tells of a column.
struct TColumnShape {
    QString Name;
    SQLSMALLINT SqlType = 0;
    SQLULEN Size = 0;
    bool operator==(const TColumnShape&) const = default;
};

std::vector<TColumnShape> ColumnShapes(const TStmtHandle& stmt, SQLSMALLINT count) {
    std::vector<TColumnShape> shapes;
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
        SQLWCHAR name[512];
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        stmt.Check(SQLDescribeColW(stmt.Get(), i, name, SQLSMALLINT(std::size(name)), &nameLength, &sqlType, &size,
                                   &digits, &nullable));
        shapes.push_back({FromWide(name, std::min<qsizetype>(nameLength, std::size(name) - 1)), sqlType, size});
    }
    return shapes;
}

std::vector<TColumnInfo> DescribeColumns(const TStmtHandle& stmt, const std::vector<TColumnShape>& shapes) {
    std::vector<TColumnInfo> columns;
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(shapes.size()); ++i) {
        const SQLSMALLINT sqlType = shapes[i - 1].SqlType;
        const SQLULEN size = shapes[i - 1].Size;
        TColumnInfo info;
        info.Name = shapes[i - 1].Name;
        const bool autoUnique = NumericAttribute(stmt, i, SQL_DESC_AUTO_UNIQUE_VALUE) == SQL_TRUE;
        const bool isUnsigned = NumericAttribute(stmt, i, SQL_DESC_UNSIGNED) == SQL_TRUE;
        info.Type = OdbcFieldType(NarrowUnlessNational(sqlType, StringAttribute(stmt, i, SQL_DESC_TYPE_NAME)), size,
                                  isUnsigned, autoUnique);
        if (IsTextKind(info.Type) && info.Type != ftMemo) info.Size = int(size);
        info.Table = StringAttribute(stmt, i, SQL_DESC_BASE_TABLE_NAME);
        info.Column = StringAttribute(stmt, i, SQL_DESC_BASE_COLUMN_NAME);
        if (info.Column.isEmpty()) info.Table.clear();
        info.AutoIncrement = autoUnique;
        columns.push_back(info);
    }
    return columns;
}

// Reads a character or binary column: a first piece, then all that the
// driver says is left in one more call. A driver may convert the whole rest
// of the value on every call, so many small pieces would cost time growing
// with the square of the length. A driver that cannot tell the length gets
// a buffer twice as large each time. The value is the first `length` units
// of `out`, which only grows, so that no call clears room it already has.
template <typename Unit>
bool ReadLong(const TStmtHandle& stmt, SQLUSMALLINT column, SQLSMALLINT cType, std::basic_string<Unit>& out,
              size_t& length) {
    const size_t terminator = cType == SQL_C_BINARY ? 0 : 1;
    size_t used = 0;
    size_t room = 4096;  // units offered to the next call, terminator included
    length = 0;
    for (;;) {
        if (out.size() < used + room) out.resize(used + room);
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(stmt.Get(), column, cType, out.data() + used, SQLLEN(room * sizeof(Unit)), &indicator);
        if (rc == SQL_NO_DATA) break;
        stmt.Check(rc);
        if (indicator == SQL_NULL_DATA) return false;
        const size_t filled = room - terminator;
        if (rc == SQL_SUCCESS) {
            const size_t units = indicator == SQL_NO_TOTAL ? filled : size_t(indicator) / sizeof(Unit);
            used += std::min(filled, units);
            break;
        }
        used += filled;
        const bool known = indicator != SQL_NO_TOTAL && size_t(indicator) / sizeof(Unit) > filled;
        room = known ? size_t(indicator) / sizeof(Unit) - filled + terminator : room * 2;
    }
    length = used;
    return true;
}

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

template <typename T>
bool ReadFixed(const TStmtHandle& stmt, SQLUSMALLINT column, SQLSMALLINT cType, T& value) {
    SQLLEN indicator = 0;
    stmt.Check(SQLGetData(stmt.Get(), column, cType, &value, sizeof(value), &indicator));
    return indicator != SQL_NULL_DATA;
}

// The rows of a statement that Run() executed for them, or of a prepared
// query's statement, whose cursor is closed (the statement kept prepared)
// when the rows end.
using TColumns = std::shared_ptr<const std::vector<TColumnInfo>>;

// The column descriptions of a prepared query, kept from run to run while
// the driver reports the same names, types and sizes: the attributes beyond
// those cost several driver calls a column on every run.
class TColumnCache {
public:
    TColumns Describe(const TStmtHandle& stmt, SQLSMALLINT count) {
        std::vector<TColumnShape> shapes = ColumnShapes(stmt, count);
        if (!columns_ || shapes != shapes_) {
            columns_ = std::make_shared<const std::vector<TColumnInfo>>(DescribeColumns(stmt, shapes));
            shapes_ = std::move(shapes);
        }
        return columns_;
    }

private:
    std::vector<TColumnShape> shapes_;
    TColumns columns_;
};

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

    // Column-wise buffers of one bound column: `Width` bytes and an indicator
    // a row of the block.
    struct TBoundColumn {
        SQLSMALLINT CType = 0;  // 0: not bound, read with SQLGetData
        SQLLEN Width = 0;
        bool Whole = false;     // no value of the column is longer than Width
        std::vector<char> Data;
        std::vector<SQLLEN> Indicators;
        const char* At(qint64 row) const { return Data.data() + row * Width; }
        void Set(SQLSMALLINT cType, SQLLEN width, bool whole) { CType = cType, Width = width, Whole = whole; }
    };

    // How the column is bound: its C type, bytes a row, and whether that
    // holds its every value. CType 0 leaves it to SQLGetData.
    TBoundColumn Layout(const TColumnInfo& column) const {
        const TFieldType type = column.Type;
        const bool utf8 = stmt_->Backend().TalksUtf8();
        const bool readsBound = stmt_->Backend().ReadsBoundColumns();
        TBoundColumn bound;
        if (IsIntegerKind(type) || type == ftBoolean) {
            bound.Set(SQL_C_SBIGINT, SQLLEN(sizeof(SQLBIGINT)), true);
        } else if (IsFloatKind(type)) {
            bound.Set(SQL_C_DOUBLE, SQLLEN(sizeof(double)), true);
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
        if (!stmt_->Backend().ReadsBesideBoundColumns()) return;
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
                throw EDatabaseError(QString("Значение поля %1 длиннее, чем позволяет его описание в драйвере ODBC.")
                                         .arg(info.Name));
        }
        if (!ReadLong(*stmt_, column, cType, bytes_, length_)) return false;
        data = bytes_.data();
        size = length_;
        return true;
    }

    // A text cell as the row store keeps it.
    bool Text(SQLUSMALLINT column, const TColumnInfo& info, const char*& data, size_t& size) {
        if (stmt_->Backend().TalksUtf8()) return Narrow(column, SQL_C_CHAR, info, data, size);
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
        if (type == ftTime) {
            // Read as text: a MySQL TIME spans ±838 hours, which no time of
            // day holds; such a value is kept as the server writes it.
            if (!Text(column, info, data, size)) return row.AddNull();
            const QString written = QString::fromUtf8(data, qsizetype(size));
            const QTime time = TimeOfDay(written);
            if (!time.isValid()) return row.AddText(written);
            return row.AddDateTime(DateTimeToMsecs(QDateTime(QDate(1899, 12, 30), time, Qt::UTC)));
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

// The arguments of one SQLBindParameter call.
struct TBinding {
    SQLSMALLINT CType = 0, SqlType = 0, Digits = 0;
    SQLULEN Size = 0;
    SQLPOINTER Data = nullptr;
    SQLLEN Length = 0;
    bool operator==(const TBinding&) const = default;
};

// Texts longer than this many UTF-16 units are sent as long texts.
constexpr qsizetype kLongTextUnits = 4000;

// Storage of one bound parameter; it must stay put while the statement runs.
struct TBoundParam {
    std::optional<TBinding> Bound;  // what the driver holds for it
    SQLLEN Indicator = 0;
    SQLBIGINT Integer = 0;
    double Float = 0;
    SQL_TIMESTAMP_STRUCT Timestamp{};
    SQL_DATE_STRUCT Date{};
    SQL_TIME_STRUCT Time{};
    QString Text;
    std::string Bytes;  // only grows, so the driver keeps one address from row to row
};

// Binds `params`; bytes are bound where the caller holds them, which is
// valid while the statement runs. The driver reads the bound buffers at each
// execute, so a parameter is bound again only when its binding changes.
void BindParams(const TStmtHandle& stmt, const std::vector<TParam>& params, std::vector<TBoundParam>& storage) {
    const bool utf8 = stmt.Backend().TalksUtf8();
    if (storage.size() != params.size()) {
        stmt.Check(SQLFreeStmt(stmt.Get(), SQL_RESET_PARAMS));
        storage.clear();  // the bindings point into it
        storage.resize(params.size());
    }
    for (size_t i = 0; i < params.size(); ++i) {
        const TCell& cell = params[i].Value;
        const TFieldType type = params[i].Type;
        TBoundParam& bound = storage[i];
        const bool null = cell.Kind == TCellKind::Null;
        SQLSMALLINT cType = SQL_C_WCHAR, sqlType = SQL_WVARCHAR, digits = 0;
        SQLULEN size = 1;
        SQLPOINTER data = nullptr;
        SQLLEN length = 0;
        if (IsIntegerKind(type) || type == ftBoolean) {
            cType = SQL_C_SBIGINT, sqlType = SQL_BIGINT, size = 19;
            bound.Integer = type == ftBoolean ? (cell.Integer != 0 ? 1 : 0) : cell.Integer;
            data = &bound.Integer;
        } else if (IsFloatKind(type)) {
            cType = SQL_C_DOUBLE, sqlType = SQL_DOUBLE, size = 15;
            bound.Float = cell.Float;
            data = &bound.Float;
        } else if (type == ftDate) {
            cType = SQL_C_TYPE_DATE, sqlType = SQL_TYPE_DATE, size = 10;
            const QDate date = MsecsToDateTime(cell.Integer).date();
            bound.Date = {SQLSMALLINT(date.year()), SQLUSMALLINT(date.month()), SQLUSMALLINT(date.day())};
            data = &bound.Date;
        } else if (type == ftTime) {
            cType = SQL_C_TYPE_TIME, sqlType = SQL_TYPE_TIME, size = 8;
            const QTime time = MsecsToDateTime(cell.Integer).time();
            bound.Time = {SQLUSMALLINT(time.hour()), SQLUSMALLINT(time.minute()), SQLUSMALLINT(time.second())};
            data = &bound.Time;
        } else if (type == ftDateTime) {
            cType = SQL_C_TYPE_TIMESTAMP, sqlType = SQL_TYPE_TIMESTAMP, size = 23, digits = 3;
            const QDateTime dt = MsecsToDateTime(cell.Integer);
            bound.Timestamp = {SQLSMALLINT(dt.date().year()), SQLUSMALLINT(dt.date().month()),
                               SQLUSMALLINT(dt.date().day()),  SQLUSMALLINT(dt.time().hour()),
                               SQLUSMALLINT(dt.time().minute()), SQLUSMALLINT(dt.time().second()),
                               SQLUINTEGER(dt.time().msec()) * 1000000u};
            data = &bound.Timestamp;
        } else if (cell.Kind == TCellKind::Bytes || type == ftBytes || type == ftVarBytes || type == ftBlob) {
            cType = SQL_C_BINARY, sqlType = SQL_LONGVARBINARY;
            size = SQLULEN(std::max<qsizetype>(1, cell.Size));
            data = const_cast<char*>(cell.Data);
            length = cell.Size;
        } else if (utf8) {
            // The cell's own UTF-8 bytes; the driver reads their length from
            // the indicator at each execute, so the binding stays as it is
            // while the buffer has room.
            bound.Bytes.assign(cell.Data ? cell.Data : "", size_t(cell.Size));
            // No more UTF-16 units than bytes: only a long text is counted.
            const qsizetype units = cell.Size > kLongTextUnits ? QString::fromUtf8(cell.Data, cell.Size).size() : 0;
            cType = SQL_C_CHAR;
            if (units > kLongTextUnits) sqlType = SQL_WLONGVARCHAR;
            size = SQLULEN(std::max(units, kLongTextUnits));
            data = bound.Bytes.data();
            length = cell.Size;
        } else {
            bound.Text = QString::fromUtf8(cell.Data, cell.Size);
            size = SQLULEN(std::max<qsizetype>(1, bound.Text.size()));
            if (bound.Text.size() > kLongTextUnits) sqlType = SQL_WLONGVARCHAR;
            data = const_cast<ushort*>(bound.Text.utf16());
            length = bound.Text.size() * qsizetype(sizeof(SQLWCHAR));
        }
        bound.Indicator = null ? SQL_NULL_DATA : length;
        const TBinding binding{cType, sqlType, digits, size, null ? nullptr : data, length};
        if (bound.Bound == binding) continue;
        bound.Bound.reset();  // unknown until the call succeeds
        stmt.Check(SQLBindParameter(stmt.Get(), SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, cType, sqlType, size, digits,
                                    binding.Data, length, &bound.Indicator));
        bound.Bound = binding;
    }
}

class TOdbcStatement : public TStatement {
public:
    TOdbcStatement(const TOdbcBackend& backend, SQLHDBC dbc, const QString& sql) : stmt_(backend, dbc) {
        stmt_.Check(SQLPrepareW(stmt_.Get(), const_cast<SQLWCHAR*>(Wide(sql)), SQL_NTS));
    }

    qint64 Run(const std::vector<TParam>& params) override {
        Execute(params);
        SQLLEN rows = 0;
        stmt_.Check(SQLRowCount(stmt_.Get(), &rows));
        SQLFreeStmt(stmt_.Get(), SQL_CLOSE);
        return rows;
    }

    void Execute(const std::vector<TParam>& params) {
        stmt_.CheckUsable();
        BindParams(stmt_, params, storage_);
        const SQLRETURN rc = SQLExecute(stmt_.Get());
        if (rc != SQL_NO_DATA) stmt_.Check(rc);
    }

    const TStmtHandle& Handle() const { return stmt_; }

private:
    TStmtHandle stmt_;
    std::vector<TBoundParam> storage_;
};

class TOdbcInsert : public TInsert {
public:
    TOdbcInsert(const TOdbcBackend& backend, SQLHDBC dbc, const QString& sql, bool returnsKey)
        : statement_(backend, dbc, sql), returnsKey_(returnsKey) {
        // The returned key lands in place with each fetch; closing the
        // cursor keeps the binding.
        if (returnsKey_)
            statement_.Handle().Check(
                SQLBindCol(statement_.Handle().Get(), 1, SQL_C_SBIGINT, &key_, sizeof(key_), &keyIndicator_));
    }

    std::optional<qint64> Run(const std::vector<TParam>& params) override {
        if (!returnsKey_) {
            statement_.Run(params);
            return std::nullopt;
        }
        statement_.Execute(params);
        const TStmtHandle& stmt = statement_.Handle();
        std::optional<qint64> key;
        const SQLRETURN rc = SQLFetch(stmt.Get());
        if (rc != SQL_NO_DATA) {
            stmt.Check(rc);
            if (keyIndicator_ != SQL_NULL_DATA) key = key_;
        }
        SQLFreeStmt(stmt.Get(), SQL_CLOSE);
        return key;
    }

private:
    TOdbcStatement statement_;
    bool returnsKey_;
    SQLBIGINT key_ = 0;
    SQLLEN keyIndicator_ = 0;
};

// MariaDB takes INSERT ... RETURNING from 10.5 on; the version reads "10.11.000019".
bool SupportsReturning(const QString& dbmsName, const QString& version) {
    if (dbmsName.compare("MariaDB", Qt::CaseInsensitive) != 0) return false;
    const QRegularExpressionMatch match = QRegularExpression("^(\\d+)\\.(\\d+)").match(version);
    if (!match.hasMatch()) return false;
    const int major = match.captured(1).toInt(), minor = match.captured(2).toInt();
    return major > 10 || (major == 10 && minor >= 5);
}

// MariaDB's driver speaks utf8mb4 to the server unless the connection names
// another character set, and hands narrow data over in that set. Other
// drivers convert narrow data to a client character set of their own.
bool IsUtf8Charset(const QString& charset) {
    const QString name = charset.trimmed().toLower();
    return name.isEmpty() || name == "utf8" || name == "utf8mb4" || name == "utf8mb3";
}

bool IsMariaDbDriver(const QString& driverFile) { return driverFile.contains("maodbc", Qt::CaseInsensitive); }

}  // namespace

TFieldType OdbcFieldType(SQLSMALLINT sqlType, SQLULEN columnSize, bool isUnsigned, bool autoUnique) {
    TFieldType type = ftWideString;
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_WCHAR:
        type = ftFixedChar;
        break;
    case SQL_VARCHAR:
        type = ftString;
        break;
    case SQL_WVARCHAR:
        type = ftWideString;
        break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        type = ftMemo;
        break;
    case SQL_BIT:
        type = ftBoolean;
        break;
    case SQL_TINYINT:
        // MySQL's BOOLEAN is TINYINT(1), which MariaDB's driver does not tell
        // from TINYINT; a driver that reports a width of 1 is believed.
        type = columnSize == 1 ? ftBoolean : isUnsigned ? ftWord : ftSmallint;
        break;
    case SQL_SMALLINT:
        type = isUnsigned ? ftWord : ftSmallint;
        break;
    case SQL_INTEGER:
        type = isUnsigned ? ftLargeint : ftInteger;
        break;
    case SQL_BIGINT:
        type = ftLargeint;
        break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        type = ftBCD;
        break;
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_REAL:
        type = ftFloat;
        break;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        type = ftDate;
        break;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        type = ftTime;
        break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        type = ftDateTime;
        break;
    case SQL_BINARY:
        type = ftBytes;
        break;
    case SQL_VARBINARY:
        type = ftVarBytes;
        break;
    case SQL_LONGVARBINARY:
        type = ftBlob;
        break;
    default:
        break;
    }
    if (autoUnique && IsIntegerKind(type)) type = ftAutoInc;
    return type;
}

TOdbcBackend::TOdbcBackend(const QString& connectionText, const QStringList& secrets)
    : secrets_(secrets), utf8_(IsUtf8Charset(TConnectionString::Parse(connectionText).Value("CHARSET"))) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
        throw EDatabaseError("Не удалось создать окружение ODBC.");
    try {
        Check(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, env_);
        Check(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_HANDLE_ENV, env_);
        SQLWCHAR out[1024];
        SQLSMALLINT outLength = 0;
        Check(SQLDriverConnectW(dbc_, nullptr, const_cast<SQLWCHAR*>(Wide(connectionText)), SQL_NTS, out,
                                SQLSMALLINT(std::size(out)), &outLength, SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, dbc_);
    } catch (...) {
        if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        throw;
    }
    quote_ = Info(SQL_IDENTIFIER_QUOTE_CHAR).trimmed();
    returning_ = SupportsReturning(Info(SQL_DBMS_NAME), Info(SQL_DBMS_VER));
    SQLUINTEGER extensions = 0;
    if (SQL_SUCCEEDED(SQLGetInfoW(dbc_, SQL_GETDATA_EXTENSIONS, &extensions, sizeof(extensions), nullptr))) {
        readsBesideBound_ = (extensions & SQL_GD_ANY_COLUMN) != 0;
        readsBound_ = (extensions & SQL_GD_BOUND) != 0;
    }
    utf8_ = utf8_ && IsMariaDbDriver(Info(SQL_DRIVER_NAME));
}

TOdbcBackend::~TOdbcBackend() {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

void TOdbcBackend::Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle) const {
    if (SQL_SUCCEEDED(rc)) return;
    const TDiagnostics diagnostics = Diagnostics(handleType, handle);
    const QString message = ScrubSecrets(diagnostics.Text, secrets_);
    if (ConnectionLost(diagnostics)) {
        if (connectionLost_.isEmpty()) connectionLost_ = message;
        transaction_.MarkLost(message);
    } else if (TransactionRolledBack(diagnostics)) {
        transaction_.MarkLost(message);
    }
    throw EDatabaseError(message);
}

// A lost session is never taken up again, even where the driver would
// reconnect: what ran next would run outside the session's transaction.
void TOdbcBackend::CheckUsable() const {
    if (!connectionLost_.isEmpty())
        throw EDatabaseError("Соединение с базой данных потеряно (" + connectionLost_ +
                             "). Команда не выполнена: соединение нужно открыть заново.");
    transaction_.CheckUsable();
}

QString TOdbcBackend::Info(SQLUSMALLINT item) const {
    SQLWCHAR text[256];
    SQLSMALLINT bytes = 0;
    Check(SQLGetInfoW(dbc_, item, text, sizeof(text), &bytes), SQL_HANDLE_DBC, dbc_);
    return FromWide(text, std::min<qsizetype>(bytes / qsizetype(sizeof(SQLWCHAR)), std::size(text) - 1));
}

namespace {

// The rows of a statement just executed, or nullptr when it returned none;
// described anew, or through `cache`.
std::unique_ptr<TCursor> Rows(std::shared_ptr<TStmtHandle> stmt, SQLRETURN executed, TColumnCache* cache = nullptr) {
    if (executed != SQL_NO_DATA) stmt->Check(executed);
    SQLSMALLINT count = 0;
    stmt->Check(SQLNumResultCols(stmt->Get(), &count));
    if (count == 0) {
        SQLFreeStmt(stmt->Get(), SQL_CLOSE);
        return nullptr;
    }
    TColumns columns = cache ? cache->Describe(*stmt, count)
                             : std::make_shared<const std::vector<TColumnInfo>>(
                                   DescribeColumns(*stmt, ColumnShapes(*stmt, count)));
    return std::make_unique<TOdbcCursor>(std::move(stmt), std::move(columns));
}

class TOdbcQuery : public TQuery {
public:
    TOdbcQuery(const TOdbcBackend& backend, SQLHDBC dbc, const QString& sql)
        : stmt_(std::make_shared<TStmtHandle>(backend, dbc)) {
        stmt_->Check(SQLPrepareW(stmt_->Get(), const_cast<SQLWCHAR*>(Wide(sql)), SQL_NTS));
    }
    std::unique_ptr<TCursor> Run() override {
        stmt_->CheckUsable();
        return Rows(stmt_, SQLExecute(stmt_->Get()), &columns_);
    }

private:
    std::shared_ptr<TStmtHandle> stmt_;
    TColumnCache columns_;
};

}  // namespace

std::unique_ptr<TCursor> TOdbcBackend::Run(const QString& sql) {
    auto stmt = std::make_shared<TStmtHandle>(*this, dbc_);
    return Rows(stmt, SQLExecDirectW(stmt->Get(), const_cast<SQLWCHAR*>(Wide(sql)), SQL_NTS));
}

std::unique_ptr<TQuery> TOdbcBackend::PrepareQuery(const QString& sql) {
    return std::make_unique<TOdbcQuery>(*this, dbc_, sql);
}

std::unique_ptr<TStatement> TOdbcBackend::Prepare(const QString& sql) {
    return std::make_unique<TOdbcStatement>(*this, dbc_, sql);
}

std::unique_ptr<TInsert> TOdbcBackend::PrepareInsert(const QString& table, const QStringList& columns,
                                                    const QString& keyColumn) {
    QStringList names, marks;
    for (const QString& column : columns) {
        names << QuoteName(column);
        marks << "?";
    }
    QString sql = "INSERT INTO " + QuoteName(table) + " (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")";
    const bool returnsKey = returning_ && !keyColumn.isEmpty();
    if (returnsKey) sql += " RETURNING " + QuoteName(keyColumn);
    return std::make_unique<TOdbcInsert>(*this, dbc_, sql, returnsKey);
}

QString TOdbcBackend::PrimaryKeyOf(const QString& table) {
    TStmtHandle stmt(*this, dbc_);
    stmt.Check(SQLPrimaryKeysW(stmt.Get(), nullptr, 0, nullptr, 0, const_cast<SQLWCHAR*>(Wide(table)), SQL_NTS));
    QStringList keys;
    for (;;) {
        const SQLRETURN rc = SQLFetch(stmt.Get());
        if (rc == SQL_NO_DATA) break;
        stmt.Check(rc);
        std::u16string name;
        size_t length = 0;
        if (ReadLong(stmt, 4, SQL_C_WCHAR, name, length)) keys << QString::fromUtf16(name.data(), qsizetype(length));
    }
    return keys.size() == 1 ? keys.front() : QString();
}

QString TOdbcBackend::QuoteName(const QString& name) const {
    if (quote_.isEmpty()) return name;
    QString escaped = name;
    escaped.replace(quote_, quote_ + quote_);
    return quote_ + escaped + quote_;
}

void TOdbcBackend::Begin() {
    CheckUsable();
    Check(SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, dbc_);
    transaction_.Began();
}

void TOdbcBackend::EndTransaction(SQLSMALLINT completion) {
    Check(SQLEndTran(SQL_HANDLE_DBC, dbc_, completion), SQL_HANDLE_DBC, dbc_);
    Check(SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
          SQL_HANDLE_DBC, dbc_);
    transaction_.Ended();
}

void TOdbcBackend::Commit() {
    CheckUsable();
    EndTransaction(SQL_COMMIT);
}

// A lost session took its transaction with it: the server has already
// rolled it back, and nothing more is sent.
void TOdbcBackend::Rollback() {
    if (!connectionLost_.isEmpty()) return transaction_.Ended();
    EndTransaction(SQL_ROLLBACK);
}

}  // namespace db
