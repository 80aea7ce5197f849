#include "TOdbcBackend.h"

#include "EDatabaseError.h"
#include "TConnectionString.h"
#include "TFieldValue.h"

#include <QDateTime>
#include <QRegularExpression>
#include <sqlext.h>

namespace db {

namespace {

const SQLWCHAR* Wide(const QString& text) { return reinterpret_cast<const SQLWCHAR*>(text.utf16()); }

QString FromWide(const SQLWCHAR* text, qsizetype length) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

// The messages of every diagnostic record of `handle`, one a line.
QString Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    QStringList messages;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6];
        SQLINTEGER native = 0;
        SQLWCHAR text[4096];
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native, text,
                                            SQLSMALLINT(std::size(text)), &length);
        if (!SQL_SUCCEEDED(rc)) break;
        messages << FromWide(text, std::min<qsizetype>(length, std::size(text) - 1));
    }
    return messages.isEmpty() ? QString("The ODBC call failed without a diagnostic message.") : messages.join('\n');
}

// A statement handle freed with its owner.
class TStmtHandle {
public:
    TStmtHandle(const TOdbcBackend& backend, SQLHDBC dbc) : backend_(backend) {
        backend.Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle_), SQL_HANDLE_DBC, dbc);
    }
    TStmtHandle(const TStmtHandle&) = delete;
    TStmtHandle& operator=(const TStmtHandle&) = delete;
    ~TStmtHandle() { SQLFreeHandle(SQL_HANDLE_STMT, handle_); }
    SQLHSTMT Get() const { return handle_; }
    void Check(SQLRETURN rc) const { backend_.Check(rc, SQL_HANDLE_STMT, handle_); }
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

std::vector<TColumnInfo> DescribeColumns(const TStmtHandle& stmt, SQLSMALLINT count) {
    std::vector<TColumnInfo> columns;
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
        SQLWCHAR name[512];
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        stmt.Check(SQLDescribeColW(stmt.Get(), i, name, SQLSMALLINT(std::size(name)), &nameLength, &sqlType, &size,
                                   &digits, &nullable));
        TColumnInfo info;
        info.Name = FromWide(name, std::min<qsizetype>(nameLength, std::size(name) - 1));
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

// Reads a character or binary column piece by piece.
template <typename Unit>
bool ReadLong(const TStmtHandle& stmt, SQLUSMALLINT column, SQLSMALLINT cType, std::basic_string<Unit>& out) {
    out.clear();
    Unit buffer[4096];
    const SQLLEN terminator = cType == SQL_C_BINARY ? 0 : 1;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt.Get(), column, cType, buffer, sizeof(buffer), &indicator);
        if (rc == SQL_NO_DATA) return true;
        stmt.Check(rc);
        if (indicator == SQL_NULL_DATA) return false;
        const SQLLEN room = SQLLEN(std::size(buffer)) - terminator;
        const SQLLEN units = indicator == SQL_NO_TOTAL ? room : std::min(room, indicator / SQLLEN(sizeof(Unit)));
        out.append(buffer, size_t(units));
        if (rc == SQL_SUCCESS) return true;
    }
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
class TOdbcCursor : public TCursor {
public:
    TOdbcCursor(std::shared_ptr<TStmtHandle> stmt, SQLSMALLINT count)
        : stmt_(std::move(stmt)), columns_(DescribeColumns(*stmt_, count)) {}
    ~TOdbcCursor() override { Release(); }
    const std::vector<TColumnInfo>& Columns() const override { return columns_; }

    bool FetchRow(TRowWriter& row) override {
        if (!stmt_) return false;
        const SQLRETURN rc = SQLFetch(stmt_->Get());
        if (rc == SQL_NO_DATA) {
            Release();
            return false;
        }
        stmt_->Check(rc);
        for (size_t i = 0; i < columns_.size(); ++i) AddColumn(row, SQLUSMALLINT(i + 1), columns_[i].Type);
        return true;
    }

private:
    void AddColumn(TRowWriter& row, SQLUSMALLINT column, TFieldType type) {
        const TStmtHandle& stmt = *stmt_;
        if (IsIntegerKind(type) || type == ftBoolean) {
            SQLBIGINT value = 0;
            if (!ReadFixed(stmt, column, SQL_C_SBIGINT, value)) return row.AddNull();
            return row.AddInteger(type == ftBoolean ? value != 0 : value);
        }
        if (IsFloatKind(type)) {
            double value = 0;
            if (!ReadFixed(stmt, column, SQL_C_DOUBLE, value)) return row.AddNull();
            return row.AddFloat(value);
        }
        if (type == ftTime) {
            SQL_TIME_STRUCT value{};
            if (!ReadFixed(stmt, column, SQL_C_TYPE_TIME, value)) return row.AddNull();
            const QDateTime time(QDate(1899, 12, 30), QTime(value.hour, value.minute, value.second), Qt::UTC);
            return row.AddDateTime(DateTimeToMsecs(time));
        }
        if (IsDateKind(type)) {
            SQL_TIMESTAMP_STRUCT value{};
            if (!ReadFixed(stmt, column, SQL_C_TYPE_TIMESTAMP, value)) return row.AddNull();
            const QDate date(value.year, value.month, value.day);
            // MySQL's zero date "0000-00-00" is no date at all.
            if (!date.isValid()) return row.AddNull();
            const QTime time(value.hour, value.minute, value.second, int(value.fraction / 1000000));
            return row.AddDateTime(DateTimeToMsecs(QDateTime(date, time, Qt::UTC)));
        }
        if (type == ftBytes || type == ftVarBytes || type == ftBlob) {
            if (!ReadLong(stmt, column, SQL_C_BINARY, bytes_)) return row.AddNull();
            return row.AddBytes(bytes_.data(), qsizetype(bytes_.size()));
        }
        if (!ReadLong(stmt, column, SQL_C_WCHAR, text_)) return row.AddNull();
        row.AddText(QString::fromUtf16(text_.data(), qsizetype(text_.size())));
    }

    void Release() {
        if (!stmt_) return;
        SQLFreeStmt(stmt_->Get(), SQL_CLOSE);
        stmt_.reset();
    }

    std::shared_ptr<TStmtHandle> stmt_;
    std::vector<TColumnInfo> columns_;
    std::u16string text_;
    std::string bytes_;
};

// Storage of one bound parameter; it must stay put while the statement runs.
struct TBoundParam {
    SQLLEN Indicator = 0;
    SQLBIGINT Integer = 0;
    double Float = 0;
    SQL_TIMESTAMP_STRUCT Timestamp{};
    SQL_DATE_STRUCT Date{};
    SQL_TIME_STRUCT Time{};
    QString Text;
};

// Binds `params`; bytes are bound where the caller holds them, which is
// valid while the statement runs.
void BindParams(const TStmtHandle& stmt, const std::vector<TParam>& params, std::vector<TBoundParam>& storage) {
    storage.resize(params.size());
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
        } else {
            bound.Text = QString::fromUtf8(cell.Data, cell.Size);
            size = SQLULEN(std::max<qsizetype>(1, bound.Text.size()));
            if (bound.Text.size() > 4000) sqlType = SQL_WLONGVARCHAR;
            data = const_cast<ushort*>(bound.Text.utf16());
            length = bound.Text.size() * qsizetype(sizeof(SQLWCHAR));
        }
        bound.Indicator = null ? SQL_NULL_DATA : length;
        stmt.Check(SQLBindParameter(stmt.Get(), SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, cType, sqlType, size, digits,
                                    null ? nullptr : data, length, &bound.Indicator));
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
        : statement_(backend, dbc, sql), returnsKey_(returnsKey) {}

    std::optional<qint64> Run(const std::vector<TParam>& params) override {
        if (!returnsKey_) {
            statement_.Run(params);
            return std::nullopt;
        }
        statement_.Execute(params);
        const TStmtHandle& stmt = statement_.Handle();
        std::optional<qint64> key;
        SQLBIGINT value = 0;
        const SQLRETURN rc = SQLFetch(stmt.Get());
        if (rc != SQL_NO_DATA) {
            stmt.Check(rc);
            if (ReadFixed(stmt, 1, SQL_C_SBIGINT, value)) key = value;
        }
        SQLFreeStmt(stmt.Get(), SQL_CLOSE);
        return key;
    }

private:
    TOdbcStatement statement_;
    bool returnsKey_;
};

// MariaDB takes INSERT ... RETURNING from 10.5 on; the version reads "10.11.000019".
bool SupportsReturning(const QString& dbmsName, const QString& version) {
    if (dbmsName.compare("MariaDB", Qt::CaseInsensitive) != 0) return false;
    const QRegularExpressionMatch match = QRegularExpression("^(\\d+)\\.(\\d+)").match(version);
    if (!match.hasMatch()) return false;
    const int major = match.captured(1).toInt(), minor = match.captured(2).toInt();
    return major > 10 || (major == 10 && minor >= 5);
}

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

TOdbcBackend::TOdbcBackend(const QString& connectionText, const QStringList& secrets) : secrets_(secrets) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
        throw EDatabaseError("Cannot allocate an ODBC environment.");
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
}

TOdbcBackend::~TOdbcBackend() {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

void TOdbcBackend::Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle) const {
    if (SQL_SUCCEEDED(rc)) return;
    throw EDatabaseError(ScrubSecrets(Diagnostics(handleType, handle), secrets_));
}

QString TOdbcBackend::Info(SQLUSMALLINT item) const {
    SQLWCHAR text[256];
    SQLSMALLINT bytes = 0;
    Check(SQLGetInfoW(dbc_, item, text, sizeof(text), &bytes), SQL_HANDLE_DBC, dbc_);
    return FromWide(text, std::min<qsizetype>(bytes / qsizetype(sizeof(SQLWCHAR)), std::size(text) - 1));
}

namespace {

// The rows of a statement just executed, or nullptr when it returned none.
std::unique_ptr<TCursor> Rows(std::shared_ptr<TStmtHandle> stmt, SQLRETURN executed) {
    if (executed != SQL_NO_DATA) stmt->Check(executed);
    SQLSMALLINT count = 0;
    stmt->Check(SQLNumResultCols(stmt->Get(), &count));
    if (count == 0) {
        SQLFreeStmt(stmt->Get(), SQL_CLOSE);
        return nullptr;
    }
    return std::make_unique<TOdbcCursor>(std::move(stmt), count);
}

class TOdbcQuery : public TQuery {
public:
    TOdbcQuery(const TOdbcBackend& backend, SQLHDBC dbc, const QString& sql)
        : stmt_(std::make_shared<TStmtHandle>(backend, dbc)) {
        stmt_->Check(SQLPrepareW(stmt_->Get(), const_cast<SQLWCHAR*>(Wide(sql)), SQL_NTS));
    }
    std::unique_ptr<TCursor> Run() override { return Rows(stmt_, SQLExecute(stmt_->Get())); }

private:
    std::shared_ptr<TStmtHandle> stmt_;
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
        if (ReadLong(stmt, 4, SQL_C_WCHAR, name)) keys << QString::fromUtf16(name.data(), qsizetype(name.size()));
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
    Check(SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, dbc_);
}

void TOdbcBackend::EndTransaction(SQLSMALLINT completion) {
    Check(SQLEndTran(SQL_HANDLE_DBC, dbc_, completion), SQL_HANDLE_DBC, dbc_);
    Check(SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
          SQL_HANDLE_DBC, dbc_);
}

void TOdbcBackend::Commit() { EndTransaction(SQL_COMMIT); }
void TOdbcBackend::Rollback() { EndTransaction(SQL_ROLLBACK); }

}  // namespace db
