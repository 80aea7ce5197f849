#include "TOdbcBackend.h"

#include "CNumericLocale.h"
#include "EDatabaseError.h"
#include "TConnectionString.h"
#include "TFieldValue.h"
#include "TOdbcCursor.h"
#include "TOdbcStmtHandle.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <cassert>
#include <sqlext.h>

namespace db {

namespace {

const SQLWCHAR* Wide(const QString& text) { return reinterpret_cast<const SQLWCHAR*>(text.utf16()); }

QString FromWide(const SQLWCHAR* text, qsizetype length) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

struct TDiagnostics {
    QString Text;   // the message of every record, one a line
    QString State;  // SQLSTATE of the first record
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
        const SQLRETURN rc =
            SQLGetDiagRecW(handleType, handle, record, state, &native, text, SQLSMALLINT(std::size(text)), &length);
        if (!SQL_SUCCEEDED(rc)) break;
        if (record == 1) {
            result.State = FromWide(state, 5);
            result.Native = native;
        }
        messages << FromWide(text, std::min<qsizetype>(length, std::size(text) - 1));
    }
    result.Text =
        messages.isEmpty() ? QString("Вызов ODBC не удался, и драйвер не сообщил причину.") : messages.join('\n');
    return result;
}

// SQLSTATE class 08, or the client's own codes for a server gone away, lost
// or killed under it: the session, and any transaction in it, is gone.
bool ConnectionLost(const TDiagnostics& d) {
    return d.State.startsWith("08") || d.Native == 2006 || d.Native == 2013 || d.Native == 1927 || d.Native == 4031;
}

// SQLSTATE class 40 (a deadlock among them): the server rolled the whole
// transaction back.
bool TransactionRolledBack(const TDiagnostics& d) { return d.State.startsWith("40") || d.Native == 1213; }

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
    case SQL_WCHAR: return SQL_CHAR;
    case SQL_WVARCHAR: return SQL_VARCHAR;
    case SQL_WLONGVARCHAR: return SQL_LONGVARCHAR;
    default: return sqlType;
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

// Numbers that neither a double nor a signed 64-bit integer holds exactly.
bool ExactOnlyAsText(SQLSMALLINT sqlType, bool isUnsigned) {
    return sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC || (sqlType == SQL_BIGINT && isUnsigned);
}

std::vector<TColumnInfo> DescribeColumns(const TStmtHandle& stmt, const std::vector<TColumnShape>& shapes,
                                         TNumberForm numbers) {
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
        if (numbers == TNumberForm::ExactText && ExactOnlyAsText(sqlType, isUnsigned)) info.Type = ftFMTBcd;
        if (IsTextKind(info.Type) && info.Type != ftMemo) info.Size = int(size);
        info.Table = StringAttribute(stmt, i, SQL_DESC_BASE_TABLE_NAME);
        info.Column = StringAttribute(stmt, i, SQL_DESC_BASE_COLUMN_NAME);
        if (info.Column.isEmpty()) info.Table.clear();
        info.AutoIncrement = autoUnique;
        columns.push_back(info);
    }
    return columns;
}

// The column descriptions of a prepared query, kept from run to run while
// the driver reports the same names, types and sizes: the attributes beyond
// those cost several driver calls a column on every run.
class TColumnCache {
public:
    explicit TColumnCache(TNumberForm numbers) : numbers_(numbers) {}
    TNumberForm Numbers() const { return numbers_; }
    TColumns Describe(const TStmtHandle& stmt, SQLSMALLINT count) {
        std::vector<TColumnShape> shapes = ColumnShapes(stmt, count);
        if (!columns_ || shapes != shapes_) {
            columns_ = std::make_shared<const std::vector<TColumnInfo>>(DescribeColumns(stmt, shapes, numbers_));
            shapes_ = std::move(shapes);
        }
        return columns_;
    }

private:
    TNumberForm numbers_;
    std::vector<TColumnShape> shapes_;
    TColumns columns_;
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
    const bool utf8 = stmt.Session().TalksUtf8();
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
            bound.Timestamp = {SQLSMALLINT(dt.date().year()),           SQLUSMALLINT(dt.date().month()),
                               SQLUSMALLINT(dt.date().day()),           SQLUSMALLINT(dt.time().hour()),
                               SQLUSMALLINT(dt.time().minute()),        SQLUSMALLINT(dt.time().second()),
                               SQLUINTEGER(dt.time().msec()) * 1000000u};
            data = &bound.Timestamp;
        } else if (type == ftBytes || type == ftVarBytes || type == ftBlob ||
                   (cell.Kind == TCellKind::Bytes && !IsTextKind(type))) {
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

    bool FindsRow(const std::vector<TParam>& params) override {
        Execute(params);
        const auto close = qScopeGuard([this] { SQLFreeStmt(stmt_.Get(), SQL_CLOSE); });
        const SQLRETURN rc = SQLFetch(stmt_.Get());
        if (rc == SQL_NO_DATA) return false;
        stmt_.Check(rc);
        return true;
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

// The key an INSERT ... RETURNING gives back, one row per inserted row. It
// lands in place with each fetch; closing the cursor keeps the binding, so
// the owner must not move.
class TReturnedKey {
public:
    void Bind(const TStmtHandle& stmt) {
        stmt.Check(SQLBindCol(stmt.Get(), 1, SQL_C_SBIGINT, &value_, sizeof(value_), &indicator_));
    }
    // The next returned row; false past the last.
    bool Fetch(const TStmtHandle& stmt) {
        const SQLRETURN rc = SQLFetch(stmt.Get());
        if (rc == SQL_NO_DATA) return false;
        stmt.Check(rc);
        return true;
    }
    std::optional<qint64> Value() const {
        return indicator_ == SQL_NULL_DATA ? std::nullopt : std::optional<qint64>(value_);
    }

private:
    SQLBIGINT value_ = 0;
    SQLLEN indicator_ = 0;
};

class TOdbcInsert : public TInsert {
public:
    TOdbcInsert(const TOdbcBackend& backend, SQLHDBC dbc, const QString& sql, bool returnsKey)
        : statement_(backend, dbc, sql), returnsKey_(returnsKey) {
        if (returnsKey_) key_.Bind(statement_.Handle());
    }

    std::optional<qint64> Run(const std::vector<TParam>& params) override {
        if (!returnsKey_) {
            statement_.Run(params);
            return std::nullopt;
        }
        statement_.Execute(params);
        const TStmtHandle& stmt = statement_.Handle();
        std::optional<qint64> key;
        if (key_.Fetch(stmt)) key = key_.Value();
        SQLFreeStmt(stmt.Get(), SQL_CLOSE);
        return key;
    }

private:
    TOdbcStatement statement_;
    bool returnsKey_;
    TReturnedKey key_;
};

class TOdbcBatchInsert : public TBatchInsert {
public:
    TOdbcBatchInsert(const TOdbcBackend& backend, SQLHDBC dbc, const QString& sql, int rows)
        : statement_(backend, dbc, sql), rows_(rows) {
        key_.Bind(statement_.Handle());
    }

    std::vector<qint64> Run(const std::vector<TParam>& params) override {
        statement_.Execute(params);
        const TStmtHandle& stmt = statement_.Handle();
        std::vector<qint64> keys;
        keys.reserve(size_t(rows_));
        // A NULL key cannot be told from a real one: the caller sees a 0.
        while (key_.Fetch(stmt)) keys.push_back(key_.Value().value_or(0));
        SQLFreeStmt(stmt.Get(), SQL_CLOSE);
        return keys;
    }

private:
    TOdbcStatement statement_;
    int rows_;
    TReturnedKey key_;
};

// MariaDB takes INSERT ... RETURNING from 10.5 on; the version reads "10.11.000019".
bool SupportsReturning(const QString& dbmsName, const QString& version) {
    if (dbmsName.compare("MariaDB", Qt::CaseInsensitive) != 0) return false;
    const QRegularExpressionMatch match = QRegularExpression("^(\\d+)\\.(\\d+)").match(version);
    if (!match.hasMatch()) return false;
    const int major = match.captured(1).toInt(), minor = match.captured(2).toInt();
    return major > 10 || (major == 10 && minor >= 5);
}

// MariaDB's driver speaks utf8mb4 to the server unless the connection string,
// the data source or an option file names another character set, and hands
// narrow data over in that set. Other drivers convert narrow data to a
// client character set of their own.
bool IsMariaDbDriver(const QString& driverFile) { return driverFile.contains("maodbc", Qt::CaseInsensitive); }

}  // namespace

TFieldType OdbcFieldType(SQLSMALLINT sqlType, SQLULEN columnSize, bool isUnsigned, bool autoUnique) {
    TFieldType type = ftWideString;
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_WCHAR: type = ftFixedChar; break;
    case SQL_VARCHAR: type = ftString; break;
    case SQL_WVARCHAR: type = ftWideString; break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR: type = ftMemo; break;
    case SQL_BIT: type = ftBoolean; break;
    case SQL_TINYINT:
        // MySQL's BOOLEAN is TINYINT(1), which MariaDB's driver does not tell
        // from TINYINT; a driver that reports a width of 1 is believed.
        type = columnSize == 1 ? ftBoolean : isUnsigned ? ftWord : ftSmallint;
        break;
    case SQL_SMALLINT: type = isUnsigned ? ftWord : ftSmallint; break;
    case SQL_INTEGER: type = isUnsigned ? ftLargeint : ftInteger; break;
    case SQL_BIGINT: type = ftLargeint; break;
    case SQL_DECIMAL:
    case SQL_NUMERIC: type = ftBCD; break;
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_REAL: type = ftFloat; break;
    case SQL_TYPE_DATE:
    case SQL_DATE: type = ftDate; break;
    case SQL_TYPE_TIME:
    case SQL_TIME: type = ftTime; break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: type = ftDateTime; break;
    case SQL_BINARY: type = ftBytes; break;
    case SQL_VARBINARY: type = ftVarBytes; break;
    case SQL_LONGVARBINARY: type = ftBlob; break;
    default: break;
    }
    if (autoUnique && IsIntegerKind(type)) type = ftAutoInc;
    return type;
}

TOdbcBackend::TOdbcBackend(const QString& connectionText, const QStringList& secrets) : secrets_(secrets) {
    // The driver converts DECIMAL's text to doubles with the C library's strtod.
    assert(platform::NumericLocaleIsC());
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
        throw EDatabaseError("Не удалось создать окружение ODBC.");
    try {
        Check(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_HANDLE_ENV,
              env_);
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
    mariaDb_ = IsMariaDbDriver(Info(SQL_DRIVER_NAME));
    utf8_ = mariaDb_ && SessionTalksUtf8();
}

// The session itself tells the character set it talks, wherever it was named.
// Wide data is right in any set: a session that cannot tell is read wide.
bool TOdbcBackend::SessionTalksUtf8() const {
    static const QString sql = QStringLiteral("SELECT @@character_set_client IN ('utf8', 'utf8mb3', 'utf8mb4') AND "
                                              "COALESCE(@@character_set_results IN ('utf8', 'utf8mb3', 'utf8mb4'), 0)");
    try {
        const TStmtHandle stmt(*this, dbc_);
        stmt.Check(SQLExecDirectW(stmt.Get(), const_cast<SQLWCHAR*>(Wide(sql)), SQL_NTS));
        stmt.Check(SQLFetch(stmt.Get()));
        SQLINTEGER utf8 = 0;
        SQLLEN indicator = 0;
        stmt.Check(SQLGetData(stmt.Get(), 1, SQL_C_SLONG, &utf8, 0, &indicator));
        return indicator != SQL_NULL_DATA && utf8 == 1;
    } catch (const EDatabaseError&) {
        return false;
    }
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
    } else if (transaction_.Open() && !transaction_.Lost() && mariaDb_ && !ServerTransactionOpen()) {
        transaction_.MarkLost(message);
    }
    throw EDatabaseError(message);
}

// The server may end a transaction on an error whose code does not say so
// (a lock wait timeout under innodb_rollback_on_timeout): only the server
// knows. False too when it cannot be asked: nothing more may then run as if
// inside the transaction.
bool TOdbcBackend::ServerTransactionOpen() const {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) return false;
    SQLINTEGER open = 0;
    SQLLEN indicator = 0;
    const QString sql = QStringLiteral("SELECT @@in_transaction");
    const bool asked = SQL_SUCCEEDED(SQLExecDirectW(stmt, const_cast<SQLWCHAR*>(Wide(sql)), SQL_NTS)) &&
                       SQL_SUCCEEDED(SQLFetch(stmt)) &&
                       SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &open, sizeof(open), &indicator));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return asked && indicator != SQL_NULL_DATA && open != 0;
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
// described anew with their numbers in `numbers`' form, or through `cache`.
// `changed`, when given, takes the rows a statement without rows changed.
std::unique_ptr<TCursor> Rows(std::shared_ptr<TStmtHandle> stmt, SQLRETURN executed, TNumberForm numbers,
                              TColumnCache* cache = nullptr, qint64* changed = nullptr) {
    if (executed != SQL_NO_DATA) stmt->Check(executed);
    SQLSMALLINT count = 0;
    stmt->Check(SQLNumResultCols(stmt->Get(), &count));
    if (count == 0) {
        SQLLEN rows = 0;
        if (changed && executed != SQL_NO_DATA && SQL_SUCCEEDED(SQLRowCount(stmt->Get(), &rows)))
            *changed = std::max<qint64>(rows, 0);
        SQLFreeStmt(stmt->Get(), SQL_CLOSE);
        return nullptr;
    }
    TColumns columns = cache ? cache->Describe(*stmt, count)
                             : std::make_shared<const std::vector<TColumnInfo>>(
                                   DescribeColumns(*stmt, ColumnShapes(*stmt, count), numbers));
    return NewOdbcCursor(std::move(stmt), std::move(columns));
}

class TOdbcQuery : public TQuery {
public:
    TOdbcQuery(const TOdbcBackend& backend, SQLHDBC dbc, const QString& sql, TNumberForm numbers)
        : stmt_(std::make_shared<TStmtHandle>(backend, dbc)), columns_(numbers) {
        stmt_->Check(SQLPrepareW(stmt_->Get(), const_cast<SQLWCHAR*>(Wide(sql)), SQL_NTS));
    }
    std::unique_ptr<TCursor> Run() override {
        // The cursor of the last run shares the handle, and its bindings point into that cursor.
        assert(stmt_.use_count() == 1 && "the cursor of the last run is gone");
        stmt_->CheckUsable();
        return Rows(stmt_, SQLExecute(stmt_->Get()), columns_.Numbers(), &columns_);
    }

private:
    std::shared_ptr<TStmtHandle> stmt_;
    TColumnCache columns_;
};

// MariaDB's driver refuses a text of blanks and semicolons by itself and
// keeps its connection's lock after that refusal: any other thread using the
// connection later would wait forever. Such a text stops here.
bool NothingToRun(const QString& sql) {
    return std::all_of(sql.begin(), sql.end(), [](QChar c) { return c.isSpace() || c == ';'; });
}

}  // namespace

std::unique_ptr<TCursor> TOdbcBackend::Run(const QString& sql, TNumberForm numbers) {
    changed_ = 0;
    if (NothingToRun(sql)) throw EDatabaseError("Syntax error or access violation: текст команды пуст.");
    auto stmt = std::make_shared<TStmtHandle>(*this, dbc_);
    {
        const std::lock_guard lock(runningLock_);
        running_ = stmt->Get();
    }
    const SQLRETURN executed = SQLExecDirectW(stmt->Get(), const_cast<SQLWCHAR*>(Wide(sql)), SQL_NTS);
    {
        const std::lock_guard lock(runningLock_);
        running_ = SQL_NULL_HSTMT;
    }
    return Rows(stmt, executed, numbers, nullptr, &changed_);
}

void TOdbcBackend::Interrupt() {
    const std::lock_guard lock(runningLock_);
    if (running_ != SQL_NULL_HSTMT) SQLCancel(running_);
}

std::unique_ptr<TQuery> TOdbcBackend::PrepareQuery(const QString& sql, TNumberForm numbers) {
    return std::make_unique<TOdbcQuery>(*this, dbc_, sql, numbers);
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

std::unique_ptr<TBatchInsert> TOdbcBackend::PrepareBatchInsert(const QString& table, const QStringList& columns,
                                                               const QString& keyColumn, int rows) {
    assert(returning_ && !keyColumn.isEmpty() && rows > 0);
    QStringList names;
    for (const QString& column : columns) names << QuoteName(column);
    const QString row = "(" + QStringList(qsizetype(columns.size()), "?").join(", ") + ")";
    const QString sql = "INSERT INTO " + QuoteName(table) + " (" + names.join(", ") + ") VALUES " +
                        QStringList(qsizetype(rows), row).join(", ") + " RETURNING " + QuoteName(keyColumn);
    return std::make_unique<TOdbcBatchInsert>(*this, dbc_, sql, rows);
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

TNativeSession TOdbcBackend::Native() const {
    CheckUsable();
    TNativeSession session;
    session.Odbc = dbc_;
    return session;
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
    // Open on the server from now on, not from the first table it touches,
    // so that its @@in_transaction tells an ended transaction from a new one.
    if (!mariaDb_) return;
    try {
        Run("START TRANSACTION", TNumberForm::Typed);
    } catch (const EDatabaseError&) {
        Rollback();
        throw;
    }
}

void TOdbcBackend::EndTransaction(SQLSMALLINT completion) {
    Check(SQLEndTran(SQL_HANDLE_DBC, dbc_, completion), SQL_HANDLE_DBC, dbc_);
    Check(SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
          SQL_HANDLE_DBC, dbc_);
    transaction_.Ended();
}

void TOdbcBackend::Commit() {
    CheckUsable();
    try {
        EndTransaction(SQL_COMMIT);
    } catch (const EDatabaseError& error) {
        if (connectionLost_.isEmpty()) throw;
        transaction_.Ended();
        throw ECommitUnknown(error.Message());
    }
}

// A lost session took its transaction with it: the server has already
// rolled it back, and nothing more is sent.
void TOdbcBackend::Rollback() {
    if (!connectionLost_.isEmpty()) return transaction_.Ended();
    EndTransaction(SQL_ROLLBACK);
}

bool TOdbcBackend::TransactionLost() const { return transaction_.Lost() || !connectionLost_.isEmpty(); }

}  // namespace db
