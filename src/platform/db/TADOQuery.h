#pragma once

#include "TDataSetState.h"
#include "TField.h"
#include "TRowStore.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace db {

class TCursor;
class TQuery;
class TQueryConnection;
class TResultSet;
class TRowBatch;

// A statement and, when it returned rows, its open result.
//
// Rows are fetched from the database in batches as they are needed: moving
// past the fetched rows, RecordCount() and FetchAll() fetch the rest. Rows
// are held compactly, so a result of a million rows stays close to its raw
// size in memory.
//
// A result of "select ... from <one table>" can be changed: Append() + Post()
// inserts the fields that were set (a cleared field counts as set, to NULL);
// Edit() + Post() updates the changed fields of the current row by the
// table's key; an update is refused as "not found" only when no row has
// that key, whether the server counts matched rows or only changed ones.
// The new row joins the result at its end, with the key the database gave
// it (unless KeepsInsertedRows is off). Insert and update statements are
// prepared once per set of fields and reused.
class TADOQuery {
public:
    explicit TADOQuery(TQueryConnection* connection = nullptr);
    ~TADOQuery();
    TADOQuery(const TADOQuery&) = delete;
    TADOQuery& operator=(const TADOQuery&) = delete;

    TQueryConnection* Connection() const { return connection_; }
    // Closes an open result; nullptr leaves the query without a connection.
    void SetConnection(TQueryConnection* connection);
    // For the connection, before its session closes: closes the result and
    // drops the prepared statement, which belong to that session.
    void ConnectionClosing();

    QString SQL() const { return sql_; }
    void SetSQL(const QString& text);  // closes an open result

    // Prepared: the statement is compiled once and kept, while its text and
    // connection stay the same, for every later Execute (a key query run once
    // per copied row). Off by default: each Execute compiles the text anew.
    bool Prepared() const { return prepared_; }
    void SetPrepared(bool prepared);

    // On, the numbers of a server's DECIMAL/NUMERIC and BIGINT UNSIGNED
    // columns come as their exact decimal text (ftFMTBcd), for a reader that
    // shows them; off (the default), as a double and a signed integer.
    bool ExactNumbers() const { return numbers_ == TNumberForm::ExactText; }
    void SetExactNumbers(bool exact);  // drops the prepared statement

    // On (the default), a posted new row joins the result at its end. A writer
    // that never reads back what it inserted turns it off: the row then goes
    // to the database only, and the current row stays where it was.
    bool KeepsInsertedRows() const { return keepsInsertedRows_; }
    void SetKeepsInsertedRows(bool keeps);

    // Executes the statement exactly once. True when it returned rows, which
    // are then the open result; false when it returned none (query stays
    // closed). Raises EDatabaseError on failure.
    bool Execute();
    // Rows the last Execute() changed when it returned none; -1 after one
    // that returned rows or of a prepared query.
    qint64 RowsAffected() const { return rowsAffected_; }
    void Open();     // Execute(); raises when no rows came back
    void ExecSQL();  // Execute(); a returned result is closed at once
    // Executes the statement exactly once and gives the first column of its
    // first row as that field's Value() would (null when no row came back),
    // without opening a result: for a prepared query of one value run once per
    // copied row. Raises as Open() does when the statement returns no rows.
    QVariant ExecuteScalar();
    // ExecuteScalar() read as TField::AsInteger() reads a field: NULL gives
    // 0, other kinds are converted or refused (EDatabaseError).
    qint32 ExecuteScalarInteger();
    void Close();
    bool Active() const;
    TDataSetState State() const;

    // Navigation over the result; RecNo counts from 1 (0 when empty).
    int RecordCount();  // fetches the rest first
    void First();
    void Next();
    bool Eof() const;
    bool IsEmpty() const;
    int RecNo() const;
    void SetRecNo(int recNo);
    bool Locate(const QString& fieldName, const QVariant& value);  // exact match; makes the row current
    // Locate(Fields(column).FieldName(), value) for an integer value, read without a variant.
    bool LocateInteger(int column, qint64 value);

    // Incremental fetching, for grids that show rows as they arrive.
    int FetchedCount() const;
    bool AllFetched() const;
    int FetchMore(int maxRows);  // returns rows added
    void FetchAll();

    // Fields of the result (also of a closed query after Execute with rows).
    int FieldCount() const;
    TField& Fields(int index);
    // Fields(pair.Column).CopyStoredValue(source.Fields(pair.SourceColumn))
    // for every pair, in one go, by the pair's rule (made for the two fields' types):
    // copied[k] says whether pairs[k] was copied.
    void CopyStoredValues(const TADOQuery& source, const std::vector<TFieldPair>& pairs, std::vector<char>& copied);
    // Fields(column).AsInteger() where it needs no conversion: the integer the
    // current row stores in a column of an integer kind, when it fits 32 bits;
    // nullopt otherwise (NULL, another kind, a value set in the buffer).
    std::optional<qint32> StoredInteger32(int column) const;
    void SetInteger(int column, qint32 value);  // Fields(column).SetInteger(value)
    TField* FindField(const QString& name);     // ignores letter case; nullptr when absent
    TField& FieldByName(const QString& name);   // raises EDatabaseError when absent

    // Direct cell access by row (0-based) without moving the current row.
    QVariant CellValue(int row, int column) const;
    QString CellDisplayText(int row, int column) const;

    void Append();
    void Edit();
    // Edit() of the row with that key whether or not the result holds it (TResultSet::EditByKey).
    void EditByKey(qint64 key);
    void Post();
    void Cancel();
    // The key the database gave the row that the last Post() of an appended
    // row inserted, learned with the insert itself (RETURNING, the rowid);
    // nullopt when the database tells none.
    std::optional<qint64> InsertedKey() const;

    // Batched inserts, where the connection's database takes them
    // (TBackend::InsertsInBatches): AddToBatch takes the appended row's values
    // into `batch` instead of posting it, and drops the row as Cancel() does;
    // false, with the row still pending, when it sets other fields than the
    // rows already there. SendBatch inserts them all in one statement and gives
    // each row's key, in row order; the rows join the result as posted ones do.
    bool AddToBatch(TRowBatch& batch);
    std::vector<qint64> SendBatch(TRowBatch& batch);
    // The same for edits: AddEditToBatch takes the edited row's changes into
    // `batch` (and the result), SendEditBatch sends them in one update and
    // gives the rows the database counted.
    bool AddEditToBatch(TRowBatch& batch);
    qint64 SendEditBatch(TRowBatch& batch);

private:
    // Raises when there is no result; asked by every call on a field.
    TResultSet& Result() const {
        if (!result_) RaiseNoResult();
        return *result_;
    }
    [[noreturn]] static void RaiseNoResult();
    std::unique_ptr<TCursor> Run();  // nullptr when the statement returned no rows
    // The first cell of ExecuteScalar, and its column's type; given `integer`,
    // a prepared query may answer a 32-bit integer there instead (nullptr returned).
    const TCell* RunScalar(TFieldType& type, std::optional<qint32>* integer = nullptr);

    TQueryConnection* connection_;
    QString sql_;
    bool prepared_ = false;
    bool keepsInsertedRows_ = true;
    TNumberForm numbers_ = TNumberForm::Typed;
    qint64 rowsAffected_ = -1;
    std::unique_ptr<TQuery> statement_;
    std::unique_ptr<TResultSet> result_;
    TRowWriter scalarRow_;
    std::vector<TCell> scalarCells_;
};

}  // namespace db
