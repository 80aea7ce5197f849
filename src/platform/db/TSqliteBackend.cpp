#include "TSqliteBackend.h"

#include "EDatabaseError.h"
#include "OleDate.h"
#include "TFieldValue.h"
#include "TTransactionState.h"

#include <QFileInfo>
#include <sqlite3.h>

#include <cassert>
#include <limits>
#include <string>

namespace db {

namespace {

// SQLite's own message; a lock another process holds is named with the file
// it holds, since "database is locked" alone leaves the user to guess which
// database of a run is meant.
QString ErrorText(sqlite3* db) {
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    const int code = sqlite3_extended_errcode(db) & 0xff;
    if (code != SQLITE_BUSY && code != SQLITE_LOCKED) return message;
    const char* file = sqlite3_db_filename(db, "main");
    return QString("%1 (файл '%2' заблокирован другим соединением)").arg(message, QString::fromUtf8(file ? file : ""));
}

[[noreturn]] void Fail(sqlite3* db) { throw EDatabaseError(ErrorText(db)); }

bool Failed(int rc) { return rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE; }

void Check(sqlite3* db, int rc) {
    if (Failed(rc)) Fail(db);
}

using TTransaction = std::shared_ptr<TTransactionState>;

// After each step: SQLite in auto-commit mode while the connection believes a
// transaction is open means SQLite ended it (on a full disk, for one).
void Watch(sqlite3* db, TTransactionState& transaction, int rc) {
    if (!transaction.Open() || !sqlite3_get_autocommit(db)) return;
    transaction.MarkLost(Failed(rc) ? ErrorText(db) : QStringLiteral("транзакцию завершила сама команда"));
}

// One step of a statement of a connection whose transaction may be lost.
int Step(sqlite3* db, TTransactionState& transaction, sqlite3_stmt* stmt) {
    transaction.CheckUsable();
    const int rc = sqlite3_step(stmt);
    Watch(db, transaction, rc);
    return rc;
}

int DeclaredSize(const QString& declared) {
    const qsizetype open = declared.indexOf('(');
    if (open < 0) return 0;
    const qsizetype close = declared.indexOf(')', open);
    return declared.mid(open + 1, close - open - 1).section(',', 0, 0).trimmed().toInt();
}

TFieldType TypeOfValue(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 value = sqlite3_column_int64(stmt, column);
        const bool fits = value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
        return fits ? ftInteger : ftLargeint;
    }
    case SQLITE_FLOAT: return ftFloat;
    case SQLITE_BLOB: return ftBlob;
    default: return ftWideString;
    }
}

// The type of a column without a declared type: that of its value in the
// first row when the row is at hand.
TFieldType UndeclaredType(sqlite3_stmt* stmt, int column, bool hasRow) {
    return hasRow ? TypeOfValue(stmt, column) : ftWideString;
}

// Column descriptions of a statement; `hasRow` tells that its first row is
// at hand, which gives expression columns a type. `undeclared` receives the
// columns whose type came from that row.
std::vector<TColumnInfo> DescribeColumns(sqlite3* db, sqlite3_stmt* stmt, bool hasRow, std::vector<int>& undeclared) {
    std::vector<TColumnInfo> columns;
    undeclared.clear();
    const int count = sqlite3_column_count(stmt);
    for (int i = 0; i < count; ++i) {
        TColumnInfo info;
        info.Name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        const char* declared = sqlite3_column_decltype(stmt, i);
        if (declared) {
            const QString text = QString::fromUtf8(declared);
            info.Type = SqliteDeclaredType(text);
            info.Size = IsTextKind(info.Type) && info.Type != ftMemo ? DeclaredSize(text) : 0;
        } else {
            info.Type = UndeclaredType(stmt, i, hasRow);
        }
        const char* table = sqlite3_column_table_name(stmt, i);
        const char* origin = sqlite3_column_origin_name(stmt, i);
        if (table && origin) {
            info.Table = QString::fromUtf8(table);
            info.Column = QString::fromUtf8(origin);
            const char* schema = sqlite3_column_database_name(stmt, i);
            const char* columnDeclared = nullptr;
            int notNull = 0, primaryKey = 0, autoIncrement = 0;
            if (sqlite3_table_column_metadata(db, schema, table, origin, &columnDeclared, nullptr, &notNull,
                                              &primaryKey, &autoIncrement) == SQLITE_OK) {
                info.PrimaryKey = primaryKey != 0;
                // Only "INTEGER PRIMARY KEY" names the rowid, which SQLite assigns.
                const bool rowid = primaryKey && columnDeclared && qstricmp(columnDeclared, "INTEGER") == 0;
                info.AutoIncrement = rowid || autoIncrement;
                if (info.AutoIncrement) info.Type = ftAutoInc;
            }
        }
        if (!declared && !info.AutoIncrement) undeclared.push_back(i);
        columns.push_back(info);
    }
    return columns;
}

using TColumns = std::shared_ptr<const std::vector<TColumnInfo>>;

// The column descriptions of a prepared query, kept from run to run while
// SQLite has not recompiled the statement (a schema change does that); the
// columns without a declared type take their type from each run's first row.
// Each run's cursor shares them rather than copying them.
class TColumnCache {
public:
    TColumns Describe(sqlite3* db, sqlite3_stmt* stmt, bool hasRow) {
        const int compiled = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
        if (!columns_ || compiled != compiled_) {
            columns_ = std::make_shared<std::vector<TColumnInfo>>(DescribeColumns(db, stmt, hasRow, undeclared_));
            compiled_ = compiled;
        } else if (!undeclared_.empty()) {
            // A cursor of an earlier run may still be reading its own types.
            if (columns_.use_count() > 1) columns_ = std::make_shared<std::vector<TColumnInfo>>(*columns_);
            for (const int i : undeclared_) (*columns_)[size_t(i)].Type = UndeclaredType(stmt, i, hasRow);
        }
        return columns_;
    }

private:
    int compiled_ = 0;
    std::shared_ptr<std::vector<TColumnInfo>> columns_;
    std::vector<int> undeclared_;
};

// Adds column `i` of the current row to `row` in the form of its type.
// The cell is read through its value, found once: each sqlite3_column_*
// call finds it again. The value is the statement's own, read on the one
// thread that uses the connection, before the statement steps on.
void AddColumn(TRowWriter& row, sqlite3_stmt* stmt, int i, const TColumnInfo& column) {
    sqlite3_value* value = sqlite3_column_value(stmt, i);
    const TFieldType type = column.Type;
    const int storage = sqlite3_value_type(value);
    if (storage == SQLITE_NULL) return row.AddNull();
    // Texts and blobs keep their storage class and bytes, whatever the
    // column is declared to hold: a copy stores them back as they were.
    const bool bytesKind = type == ftBytes || type == ftVarBytes || type == ftBlob;
    if (storage == SQLITE_BLOB || (bytesKind && storage != SQLITE_TEXT)) {
        const char* data = static_cast<const char*>(sqlite3_value_blob(value));
        return row.AddBytes(data, sqlite3_value_bytes(value));
    }
    if (IsTextKind(type) || bytesKind) {
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return row.AddText(text, sqlite3_value_bytes(value));
    }
    if (IsDateKind(type)) {
        if (storage == SQLITE_TEXT) {
            const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            const int size = sqlite3_value_bytes(value);
            if (const std::optional<qint64> msecs = ParseDateTimeMsecs(QByteArrayView(text, size)))
                return row.AddDateTime(*msecs);
            return row.AddText(text, size);
        }
        try {
            return row.AddDateTime(DateTimeToMsecs(OleToDateTime(sqlite3_value_double(value))));
        } catch (const EDateOutOfRange& error) {
            throw EDateOutOfRange(error.Value(), column.Name);
        }
    }
    if (storage == SQLITE_INTEGER) return row.AddInteger(sqlite3_value_int64(value));
    if (storage == SQLITE_FLOAT) return row.AddFloat(sqlite3_value_double(value));
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    row.AddText(text, sqlite3_value_bytes(value));
}

// The text SQLite files hold for a date: "yyyy-MM-dd HH:mm:ss", with ".zzz"
// when there are milliseconds; the date alone for ftDate, the time alone for
// ftTime.
void SqliteDateText(qint64 msecs, TFieldType type, std::string& out) {
    int year = 0, month = 0, day = 0, time = 0;
    MsecsToCivil(msecs, year, month, day, time);
    if (type != ftTime && (year < 1000 || year > 9999)) {
        // Years of other widths, as Qt writes them.
        const QDateTime value = MsecsToDateTime(msecs);
        const char* format = type == ftDate ? "yyyy-MM-dd" : "yyyy-MM-dd HH:mm:ss";
        QString text = value.toString(format);
        if (type != ftDate && time % 1000 != 0) text += value.toString(".zzz");
        out = text.toStdString();
        return;
    }
    char buffer[24];
    char* p = buffer;
    const auto put = [&p](int number, int digits) {
        for (int d = digits - 1; d >= 0; --d, number /= 10) p[d] = char('0' + number % 10);
        p += digits;
    };
    if (type != ftTime) {
        put(year, 4), *p++ = '-', put(month, 2), *p++ = '-', put(day, 2);
        if (type != ftDate) *p++ = ' ';
    }
    if (type != ftDate) {
        put(time / 3600000, 2), *p++ = ':', put(time / 60000 % 60, 2), *p++ = ':', put(time / 1000 % 60, 2);
        if (time % 1000 != 0) *p++ = '.', put(time % 1000, 3);
    }
    out.assign(buffer, p);
}

// Binds `params` without copying them (they stay put while the statement
// runs); dates are written into `dates`, one slot per parameter.
void Bind(sqlite3* db, sqlite3_stmt* stmt, const std::vector<TParam>& params, std::vector<std::string>& dates) {
    dates.resize(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        const int index = int(i) + 1;
        const TCell& cell = params[i].Value;
        int rc = SQLITE_OK;
        switch (cell.Kind) {
        case TCellKind::Null: rc = sqlite3_bind_null(stmt, index); break;
        case TCellKind::Integer: rc = sqlite3_bind_int64(stmt, index, cell.Integer); break;
        case TCellKind::Float: rc = sqlite3_bind_double(stmt, index, cell.Float); break;
        case TCellKind::Text:
            rc = sqlite3_bind_text64(stmt, index, cell.Data, sqlite3_uint64(cell.Size), SQLITE_STATIC, SQLITE_UTF8);
            break;
        case TCellKind::Bytes:
            rc = sqlite3_bind_blob64(stmt, index, cell.Data, sqlite3_uint64(cell.Size), SQLITE_STATIC);
            break;
        case TCellKind::DateTime:
            SqliteDateText(cell.Integer, params[i].Type, dates[i]);
            rc = sqlite3_bind_text64(stmt, index, dates[i].data(), dates[i].size(), SQLITE_STATIC, SQLITE_UTF8);
            break;
        }
        Check(db, rc);
    }
}

// A compiled statement, finalized with its owner.
struct TStmt {
    sqlite3_stmt* Handle = nullptr;
    TStmt() = default;
    TStmt(const TStmt&) = delete;
    TStmt& operator=(const TStmt&) = delete;
    ~TStmt() { sqlite3_finalize(Handle); }
};

// Compiles the single statement of `sql`. Text after it that holds another
// statement is refused rather than ignored; empty text is refused too.
void Compile(sqlite3* db, const QString& sql, TStmt& stmt) {
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    Check(db, sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt.Handle, &tail));
    if (!stmt.Handle) throw EDatabaseError("Текст команды не задан для объекта команды.");
    const char* end = utf8.constData() + utf8.size();
    while (tail < end && (*tail == ' ' || (*tail >= '\t' && *tail <= '\r'))) ++tail;
    if (tail == end) return;  // blanks alone; a comment goes to the compiler, which finds nothing in it
    TStmt rest;
    Check(db, sqlite3_prepare_v2(db, tail, -1, &rest.Handle, nullptr));
    if (rest.Handle) throw EDatabaseError("Обнаружены символы после окончания инструкции SQL.");
}

// The rows of a statement that Run() compiled for them, or of a prepared
// query's statement, which is reset for its next run when the rows end.
class TSqliteCursor : public TCursor {
public:
    TSqliteCursor(sqlite3* db, TTransaction transaction, std::shared_ptr<TStmt> stmt, bool hasRow, TColumns columns)
        : db_(db), transaction_(std::move(transaction)), stmt_(std::move(stmt)), hasRow_(hasRow),
          columns_(std::move(columns)) {
        if (!hasRow) Release();
    }
    ~TSqliteCursor() override { Release(); }
    const std::vector<TColumnInfo>& Columns() const override { return *columns_; }

    bool FetchRow(TRowWriter& row) override {
        if (!stmt_) return false;
        if (!hasRow_) {
            const int rc = Step(db_, *transaction_, stmt_->Handle);
            if (rc == SQLITE_DONE) {
                Release();
                return false;
            }
            if (rc != SQLITE_ROW) Fail(db_);
        }
        hasRow_ = false;
        const std::vector<TColumnInfo>& columns = *columns_;
        for (size_t i = 0; i < columns.size(); ++i) AddColumn(row, stmt_->Handle, int(i), columns[i]);
        return true;
    }

private:
    void Release() {
        if (!stmt_) return;
        sqlite3_reset(stmt_->Handle);
        stmt_.reset();
    }

    sqlite3* db_;
    TTransaction transaction_;
    std::shared_ptr<TStmt> stmt_;
    bool hasRow_;
    TColumns columns_;
};

// Runs a compiled statement from its start: its rows, or nullptr when it
// returns none. The columns are described anew, or through `cache`.
std::unique_ptr<TCursor> Start(sqlite3* db, const TTransaction& transaction, std::shared_ptr<TStmt> stmt,
                               TColumnCache* cache = nullptr) {
    sqlite3_reset(stmt->Handle);
    const int rc = Step(db, *transaction, stmt->Handle);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(db);
    if (sqlite3_column_count(stmt->Handle) == 0) {
        sqlite3_reset(stmt->Handle);
        return nullptr;
    }
    const bool hasRow = rc == SQLITE_ROW;
    std::vector<int> undeclared;
    TColumns columns =
        cache ? cache->Describe(db, stmt->Handle, hasRow)
              : std::make_shared<const std::vector<TColumnInfo>>(DescribeColumns(db, stmt->Handle, hasRow, undeclared));
    return std::make_unique<TSqliteCursor>(db, transaction, std::move(stmt), hasRow, std::move(columns));
}

class TSqliteQuery : public TQuery {
public:
    TSqliteQuery(sqlite3* db, TTransaction transaction, const QString& sql)
        : db_(db), transaction_(std::move(transaction)), stmt_(std::make_shared<TStmt>()) {
        Compile(db, sql, *stmt_);
    }
    std::unique_ptr<TCursor> Run() override { return Start(db_, transaction_, stmt_, &columns_); }

    // Start() and one FetchRow() of its cursor, stepped in place.
    bool RunFirstRow(TRowWriter& row, TFieldType& type) override { return TakeStepped(StepFirst(), row, type); }

    // An expression's integer (the key query's max) has the type of its value,
    // an integer kind (UndeclaredType): read as it is, nothing described or encoded.
    std::optional<qint32> RunFirstInteger(TRowWriter& row, TFieldType& type, bool& rows) override {
        const int rc = StepFirst();
        sqlite3_stmt* stmt = stmt_->Handle;
        if (rc == SQLITE_ROW && sqlite3_column_count(stmt) > 0 && sqlite3_column_type(stmt, 0) == SQLITE_INTEGER &&
            !sqlite3_column_decltype(stmt, 0)) {
            const sqlite3_int64 value = sqlite3_column_int64(stmt, 0);
            assert(IsIntegerKind(UndeclaredType(stmt, 0, true)));
            if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max()) {
                sqlite3_reset(stmt);
                return qint32(value);
            }
        }
        rows = TakeStepped(rc, row, type);
        return std::nullopt;
    }

private:
    int StepFirst() {
        sqlite3_stmt* stmt = stmt_->Handle;
        if (sqlite3_stmt_busy(stmt)) sqlite3_reset(stmt);  // a cursor of an earlier Run() left it stepping
        const int rc = Step(db_, *transaction_, stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(db_);
        return rc;
    }

    // The rest of RunFirstRow after its step, which gave `rc`.
    bool TakeStepped(int rc, TRowWriter& row, TFieldType& type) {
        sqlite3_stmt* stmt = stmt_->Handle;
        if (sqlite3_column_count(stmt) == 0) {
            sqlite3_reset(stmt);
            return false;
        }
        const bool hasRow = rc == SQLITE_ROW;
        const TColumns columns = columns_.Describe(db_, stmt, hasRow);
        type = columns->front().Type;
        row.Reset();
        try {
            if (!hasRow) row.AddNull();
            for (size_t i = 0; hasRow && i < columns->size(); ++i) AddColumn(row, stmt, int(i), (*columns)[i]);
        } catch (...) {
            sqlite3_reset(stmt);
            throw;
        }
        sqlite3_reset(stmt);
        return true;
    }

    sqlite3* db_;
    TTransaction transaction_;
    std::shared_ptr<TStmt> stmt_;
    TColumnCache columns_;
};

class TSqliteStatement : public TStatement {
public:
    TSqliteStatement(sqlite3* db, TTransaction transaction, const QString& sql)
        : db_(db), transaction_(std::move(transaction)) {
        Compile(db, sql, stmt_);
    }
    qint64 Run(const std::vector<TParam>& params) override {
        Execute(params);
        return sqlite3_changes64(db_);
    }

    bool FindsRow(const std::vector<TParam>& params) override { return Execute(params) == SQLITE_ROW; }

private:
    // Runs the statement to its first row or its end; which of the two.
    int Execute(const std::vector<TParam>& params) {
        transaction_->CheckUsable();
        try {
            Bind(db_, stmt_.Handle, params, dates_);
        } catch (const EDatabaseError&) {
            Finish();
            throw;
        }
        const int rc = Step(db_, *transaction_, stmt_.Handle);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            const EDatabaseError error(ErrorText(db_));
            Finish();
            throw error;
        }
        Finish();
        return rc;
    }

    // The bound values were the caller's: the statement lets go of them.
    void Finish() {
        sqlite3_reset(stmt_.Handle);
        sqlite3_clear_bindings(stmt_.Handle);
    }

    sqlite3* db_;
    TTransaction transaction_;
    TStmt stmt_;
    std::vector<std::string> dates_;
};

// The key of a rowid table is the rowid itself, which SQLite hands back
// without a query.
class TSqliteInsert : public TInsert {
public:
    TSqliteInsert(sqlite3* db, TTransaction transaction, const QString& sql, bool reportsKey)
        : statement_(db, std::move(transaction), sql), db_(db), reportsKey_(reportsKey) {}
    std::optional<qint64> Run(const std::vector<TParam>& params) override {
        statement_.Run(params);
        if (!reportsKey_) return std::nullopt;
        return qint64(sqlite3_last_insert_rowid(db_));
    }

private:
    TSqliteStatement statement_;
    sqlite3* db_;
    bool reportsKey_;
};

}  // namespace

TFieldType SqliteDeclaredType(const QString& declared) {
    const QString type = declared.toUpper();
    const auto has = [&](const char* word) { return type.contains(QLatin1String(word)); };
    if (has("CHAR") || has("CHARACTER")) {
        if (has("VAR")) return type.startsWith('N') || has("NATIONAL") ? ftWideString : ftString;
        return ftFixedChar;
    }
    if (has("TEXT") || has("MEMO") || has("CLOB")) return ftMemo;
    if (has("BOOL") || has("BIT")) return ftBoolean;
    if (has("BIGINT") || has("INT8")) return ftLargeint;
    if (has("SMALLINT") || has("TINYINT") || has("INT2")) return ftSmallint;
    if (has("INT")) return ftInteger;
    if (has("REAL") || has("DOUBLE") || has("FLOAT")) return ftFloat;
    if (has("DECIMAL") || has("NUMERIC") || has("MONEY") || has("CURRENCY")) return ftBCD;
    if (has("DATETIME") || has("TIMESTAMP")) return ftDateTime;
    if (has("DATE")) return ftDate;
    if (has("TIME")) return ftTime;
    if (has("BLOB") || has("BINARY")) return ftBlob;
    return ftWideString;
}

TSqliteBackend::TSqliteBackend(const QString& path) : transaction_(std::make_shared<TTransactionState>()) {
    if (!QFileInfo(path).isFile()) throw EDatabaseError(QString("Не удается найти файл '%1'.").arg(path));
    // Each connection is used by one thread at a time, so SQLite need not
    // lock it around every call; sqlite3_interrupt needs no lock either.
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString("недостаточно памяти");
        sqlite3_close(db_);
        throw EDatabaseError(QString("%1: '%2'").arg(message, path));
    }
    // A file that is not a database fails here rather than at the first statement.
    if (sqlite3_exec(db_, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_close(db_);
        throw EDatabaseError(QString("%1: '%2'").arg(message, path));
    }
}

TSqliteBackend::~TSqliteBackend() { sqlite3_close_v2(db_); }

std::unique_ptr<TCursor> TSqliteBackend::Run(const QString& sql, TNumberForm) {
    changed_ = 0;
    auto stmt = std::make_shared<TStmt>();
    Compile(db_, sql, *stmt);
    // sqlite3_changes keeps the count of the last insert, update or delete:
    // a statement that changed nothing must not report it again.
    const sqlite3_int64 before = sqlite3_total_changes64(db_);
    std::unique_ptr<TCursor> cursor = Start(db_, transaction_, std::move(stmt));
    if (!cursor && sqlite3_total_changes64(db_) != before) changed_ = sqlite3_changes64(db_);
    return cursor;
}

void TSqliteBackend::Interrupt() { sqlite3_interrupt(db_); }

std::unique_ptr<TQuery> TSqliteBackend::PrepareQuery(const QString& sql, TNumberForm) {
    return std::make_unique<TSqliteQuery>(db_, transaction_, sql);
}

std::unique_ptr<TStatement> TSqliteBackend::Prepare(const QString& sql) {
    return std::make_unique<TSqliteStatement>(db_, transaction_, sql);
}

std::unique_ptr<TInsert> TSqliteBackend::PrepareInsert(const QString& table, const QStringList& columns,
                                                       const QString& keyColumn) {
    QString sql = "INSERT INTO " + QuoteName(table);
    if (columns.isEmpty()) {
        sql += " DEFAULT VALUES";
    } else {
        QStringList names, marks;
        for (const QString& column : columns) {
            names << QuoteName(column);
            marks << "?";
        }
        sql += " (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")";
    }
    return std::make_unique<TSqliteInsert>(db_, transaction_, sql, !keyColumn.isEmpty());
}

QString TSqliteBackend::PrimaryKeyOf(const QString&) { return QString(); }

TNativeSession TSqliteBackend::Native() const {
    transaction_->CheckUsable();
    TNativeSession session;
    session.Sqlite = db_;
    return session;
}

QString TSqliteBackend::QuoteName(const QString& name) const {
    QString escaped = name;
    escaped.replace("\"", "\"\"");
    return "\"" + escaped + "\"";
}

void TSqliteBackend::Exec(const char* sql) { Check(db_, sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

void TSqliteBackend::Begin() {
    Exec("BEGIN");
    transaction_->Began();
}

void TSqliteBackend::Commit() {
    transaction_->CheckUsable();
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (Failed(rc)) {
        Watch(db_, *transaction_, rc);
        Fail(db_);
    }
    transaction_->Ended();
}

// A transaction SQLite ended itself has nothing left to roll back.
void TSqliteBackend::Rollback() {
    if (!transaction_->Lost() || !sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
    transaction_->Ended();
}

bool TSqliteBackend::TransactionLost() const { return transaction_->Lost(); }

}  // namespace db
