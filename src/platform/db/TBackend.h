#pragma once

#include "EDatabaseError.h"
#include "TFieldType.h"
#include "TRowStore.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace db {

// What the driver tells of one result column.
struct TColumnInfo {
    QString Name;
    TFieldType Type = ftUnknown;
    int Size = 0;    // declared length of text kinds; 0 when unknown
    QString Table;   // the table the column comes from; empty for an expression
    QString Column;  // its name in that table
    bool AutoIncrement = false;
    bool PrimaryKey = false;  // only where the driver tells it with the result
};

// How a cursor gives the numbers of a server's DECIMAL/NUMERIC and BIGINT
// UNSIGNED columns: Typed as a double (ftBCD) and a signed 64-bit integer
// (ftLargeint), the types the transfer stores; ExactText as the server's
// decimal text, digit for digit (ftFMTBcd), for a reader that shows them.
// SQLite has no such columns and reads alike in both.
enum class TNumberForm { Typed, ExactText };

// A statement parameter: a cell encoded from a value in the form of a field
// of `Type` (see AddToRow). Its text and bytes belong to the caller and stay
// valid only while the statement runs.
struct TParam {
    TCell Value;
    TFieldType Type = ftUnknown;
};

// The rows of one executed statement, read in order. FetchRow() adds one
// cell per column, in the column's type, to `row`; at the end it returns
// false and the cursor has released the statement.
class TCursor {
public:
    virtual ~TCursor() = default;
    virtual const std::vector<TColumnInfo>& Columns() const = 0;
    virtual bool FetchRow(TRowWriter& row) = 0;
};

// A statement prepared once and run any number of times. Run() returns the
// number of rows it changed; FindsRow() runs a query and tells whether it
// returned a row.
class TStatement {
public:
    virtual ~TStatement() = default;
    virtual qint64 Run(const std::vector<TParam>& params) = 0;
    virtual bool FindsRow(const std::vector<TParam>& params) = 0;
};

// An insert prepared once. Run() returns the value the database gave the
// key column, learned with the insert itself; nullopt when it cannot be.
class TInsert {
public:
    virtual ~TInsert() = default;
    virtual std::optional<qint64> Run(const std::vector<TParam>& params) = 0;
};

// A multi-row insert of a fixed number of rows, prepared once. Run() takes
// the parameters of every row, one row after the other, and gives the keys
// the database gave the rows, in row order, as its reply to the insert.
class TBatchInsert {
public:
    virtual ~TBatchInsert() = default;
    virtual std::vector<qint64> Run(const std::vector<TParam>& params) = 0;
};

// The first row of `cursor` (nullptr: the statement returned no rows) as
// Run() + FetchRow() give it, into `row`, and the first column's type; a
// single NULL cell when no row came back. False when there is no cursor.
inline bool TakeFirstRow(std::unique_ptr<TCursor> cursor, TRowWriter& row, TFieldType& type) {
    if (!cursor) return false;
    row.Reset();
    const bool fetched = cursor->FetchRow(row);
    const std::vector<TColumnInfo>& columns = cursor->Columns();
    type = columns.empty() ? ftUnknown : columns.front().Type;
    if (!fetched || columns.empty()) {
        row.Reset();
        row.AddNull();
    }
    return true;
}

// A query prepared once and run any number of times; each Run() executes it
// and gives its rows (nullptr when it returns none). The cursor of one run
// must be gone before the next Run(); when it ends it leaves the statement
// ready to run again.
class TQuery {
public:
    virtual ~TQuery() = default;
    virtual std::unique_ptr<TCursor> Run() = 0;
    // Run() for its first row alone, as TakeFirstRow gives it: for a query
    // of one value run once per copied row, which a backend may answer
    // without a cursor.
    virtual bool RunFirstRow(TRowWriter& row, TFieldType& type) { return TakeFirstRow(Run(), row, type); }
    // RunFirstRow for a query whose first value is read as a 32-bit integer:
    // that value, where the backend can tell it without encoding the row, when
    // it is an integer of that range in a column of an integer kind;
    // otherwise nullopt, with RunFirstRow's answer in `row`, `type` and `rows`.
    virtual std::optional<qint32> RunFirstInteger(TRowWriter& row, TFieldType& type, bool& rows) {
        rows = RunFirstRow(row, type);
        return std::nullopt;
    }
};

// The database library's own handle of a session: SQLite's connection, or
// unixODBC's connection handle (an SQLHDBC).
struct TNativeSession {
    sqlite3* Sqlite = nullptr;
    void* Odbc = nullptr;
};

// One open database session. Every failure raises EDatabaseError with the
// database's own message.
class TBackend {
public:
    virtual ~TBackend() = default;

    // For a reader that must not see the database through this layer (the
    // check after a transfer): its statements run in this session, inside
    // whatever transaction is open. Raises once the session or its
    // transaction is lost, so that nothing runs outside it.
    virtual TNativeSession Native() const = 0;
    // True when a text column keeps whatever bytes it is given (SQLite);
    // false when it takes UTF-8 text only (a server's utf8mb4 column).
    virtual bool KeepsTextBytes() const = 0;

    // Executes `sql` exactly once. Its rows when it returned a result (maybe
    // empty), its numbers in `numbers`' form; nullptr when it returned none.
    virtual std::unique_ptr<TCursor> Run(const QString& sql, TNumberForm numbers) = 0;
    // Rows that the last Run() changed when it returned no rows; 0 for a
    // statement that changes none (DDL among them).
    virtual qint64 ChangedRows() const = 0;
    // Stops the Run() that another thread is executing: that Run() then
    // raises EDatabaseError with the database's own message, unless it was
    // already done. The only call that may come from another thread, and
    // only while the backend is open; with no Run() under way it does nothing.
    virtual void Interrupt() = 0;
    virtual std::unique_ptr<TStatement> Prepare(const QString& sql) = 0;
    virtual std::unique_ptr<TQuery> PrepareQuery(const QString& sql, TNumberForm numbers) = 0;
    // An insert of `columns` into `table`; `keyColumn` (may be empty) is the
    // auto-increment key whose new value Run() reports.
    virtual std::unique_ptr<TInsert> PrepareInsert(const QString& table, const QStringList& columns,
                                                   const QString& keyColumn) = 0;
    // True when PrepareBatchInsert can be used: the database inserts many
    // rows in one statement and reports each row's key with them.
    virtual bool InsertsInBatches() const { return false; }
    // An insert of `rows` rows of `columns` into `table` that reports the new
    // values of the auto-increment key `keyColumn`; only where InsertsInBatches.
    virtual std::unique_ptr<TBatchInsert> PrepareBatchInsert(const QString& table, const QStringList& columns,
                                                             const QString& keyColumn, int rows) {
        Q_UNUSED(table);
        Q_UNUSED(columns);
        Q_UNUSED(keyColumn);
        Q_UNUSED(rows);
        throw EDatabaseError("Эта база данных не принимает строки пачками.");
    }
    // The primary key column of `table` when it has exactly one; "" otherwise.
    virtual QString PrimaryKeyOf(const QString& table) = 0;
    virtual QString QuoteName(const QString& name) const = 0;

    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // The database ended the open transaction by itself (TTransactionState).
    virtual bool TransactionLost() const = 0;
    // The session itself is gone (a server connection lost): nothing more
    // runs on it. A file's session never goes.
    virtual bool SessionLost() const { return false; }
};

// Opens the database an ADO connection string names (see TADOConnection.h).
std::unique_ptr<TBackend> OpenBackend(const QString& connectionString);

}  // namespace db
