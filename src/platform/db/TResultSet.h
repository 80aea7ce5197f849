#pragma once

#include "TBackend.h"
#include "TDataSetState.h"
#include "TField.h"
#include "TKeyIndex.h"
#include "TRowBatch.h"
#include "TRowStore.h"

#include <QHash>
#include <QVariant>
#include <cassert>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace db {

// The open result of a TADOQuery: its columns, the rows fetched so far, the
// current row and the buffer of a row being appended or edited.
//
// Changes go to the one table the columns come from:
//  1. Append() fetches the rest of the rows, so a new row always joins the
//     end; Post() inserts the fields that were set and takes the key the
//     database gave the row (see TBackend::PrepareInsert).
//  2. Edit() + Post() updates the set fields of the current row by the key
//     column: the table's auto-increment column, else its primary key.
//  3. Statements are prepared once per set of fields and kept until the
//     result is closed.
//  4. Moving to another row or locating one posts a pending change first,
//     as the platform does.
//  5. The buffer holds only the fields that were set; the others read
//     through to the current row (edit) or are NULL (insert). Fields set
//     from cells (copied, integers, NULL) are bound as those cells; values
//     are encoded once. The row is then stored with the key it was given;
//     an edit that set only cells of the size of those stored (integers,
//     NULLs) is written over the stored row.
class TResultSet final : public TFieldSource {
public:
    // `backend` is the session that gave `cursor`; it outlives the result.
    TResultSet(TBackend& backend, std::unique_ptr<TCursor> cursor);
    TResultSet(const TResultSet&) = delete;
    TResultSet& operator=(const TResultSet&) = delete;

    bool IsOpen() const { return open_; }
    // Closes the result: rows, cursor and prepared statements go, the columns stay.
    void Release();
    // Starts over on the rows of `cursor`, as a new result would; a prepared
    // query reuses its result so from run to run.
    void Reopen(TBackend& backend, std::unique_ptr<TCursor> cursor);
    // On (the default), a posted new row joins the rows (TADOQuery::KeepsInsertedRows).
    void SetKeepsInsertedRows(bool keeps) { keepsInsertedRows_ = keeps; }

    int ColumnCount() const { return int(columns_.size()); }
    const TColumnInfo& Column(int index) const override {
        if (index < 0 || index >= ColumnCount()) ColumnOutOfRange(index);
        return columns_[size_t(index)];
    }
    TField& Field(int index) {
        Column(index);
        return fields_[size_t(index)];
    }
    int IndexOf(const QString& name) const;  // ignores letter case; -1 when absent

    int FetchedCount() const { return rows_.Count(); }
    bool AllFetched() const { return !cursor_; }
    int FetchMore(int maxRows);
    void FetchAll();

    int RecordCount();
    void First();
    void Next();
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return rows_.Count() == 0; }
    int RecNo() const { return rows_.Count() == 0 ? 0 : current_ + 1; }
    void SetRecNo(int recNo);
    bool Locate(int column, const QVariant& value);
    // Locate(column, value) for an integer value, without converting a variant.
    bool LocateInteger(int column, qint64 value);

    TDataSetState State() const { return open_ ? state_ : dsInactive; }
    bool IsNull(int column) const override;
    QVariant Value(int column) const override;  // of the current row, or of the edit buffer
    // Value() when it is an integer stored in a column of an integer kind,
    // read without a variant; nullopt otherwise.
    std::optional<qint64> StoredInteger(int column) const override;
    QVariant CellValue(int row, int column) const;
    void SetValue(int column, const QVariant& value) override;
    // SetValue(column, source.Value()) when that would store the source's
    // stored cell unchanged, done by copying the cell; false, with nothing
    // set, when it would not or the source is not at a stored row.
    bool CopyStoredCell(int column, const TField& source) override;
    const TCell* CurrentStoredCell(int column) const override;
    // CopyStoredCell for every pair, checked once for the whole row by the
    // pair's rule (made for the two columns' types): copied[k] says whether
    // pairs[k] was copied.
    void CopyStoredCells(const TResultSet& source, const std::vector<TFieldPair>& pairs, std::vector<char>& copied);
    // SetValue(column, value), held as a cell when that stores the same.
    void SetInteger(int column, qint32 value) override;
    void Clear(int column) override;
    // FieldValueText(Value(column), type).isEmpty(), read from the set cell
    // without building the text where it can be.
    bool TextIsEmpty(int column) const override;

    void Append();
    void Edit();
    // Edit() of the table's row with that key, whether or not the result
    // holds it: Post() updates the fields set by the key alone, the fields
    // not set read as NULL, and the rows held stay as they were read.
    void EditByKey(qint64 key);
    void Post();
    void Cancel();
    // The key the database gave the row of the last Post() of an appended
    // row, learned with the insert itself; nullopt when it told none.
    std::optional<qint64> InsertedKey() const { return insertedKey_; }
    bool AddToBatch(TRowBatch& batch);
    std::vector<qint64> SendBatch(TRowBatch& batch);
    bool AddEditToBatch(TRowBatch& batch);
    qint64 SendEditBatch(TRowBatch& batch);

private:
    struct TTarget {
        QString Table;
        int Key = -1;  // column index of the key; -1 when the table has none we know
        bool KeyIsAuto = false;
    };

    [[noreturn]] static void ColumnOutOfRange(int index);
    [[noreturn]] static void RaiseClosed();
    // Asked by every call on a row: the test stays inline, the raise does not.
    void CheckOpen() const {
        if (!open_) RaiseClosed();
    }
    void CheckBrowseMode();
    void CheckEditing() const {
        CheckOpen();
        if (state_ == dsBrowse) RaiseNotEditing();
    }
    [[noreturn]] static void RaiseNotEditing();
    void StartBuffer();
    void DropBuffer();
    TCell CopiedCell(int column) const;
    bool Assigned(int column) const { return state_ == dsInsert || (state_ == dsEdit && assigned_[size_t(column)]); }
    bool AtCurrentRow() const { return rows_.Count() > 0 && !editKey_; }  // fields not set read the current row
    void FetchFirstBatch();
    const TTarget& Target();
    TBackend& Backend() const;
    const TCell& StoredCell(int row, int column) const { return StoredRow(row)[size_t(column)]; }
    // Decoded; valid until another row is decoded. Every cell read asks it,
    // mostly of the row decoded last: that answer stays inline.
    const std::vector<TCell>& StoredRow(int row) const {
        const char* bytes = rows_.Row(row);
        if (row != decodedRow_ || bytes != decodedBytes_) DecodeStoredRow(row, bytes);
        assert(DecodedIsStored(row));
        return decoded_;
    }
    void DecodeStoredRow(int row, const char* bytes) const;
    bool DecodedIsStored(int row) const;
    void CheckHeldTexts() const;
    void PostInsert();
    void PostEdit();
    TInsert& InsertStatement(const TTarget& target);
    TStatement& UpdateStatement(const TTarget& target);
    TStatement& KeyProbe(const TTarget& target);
    TBatchInsert& BatchStatement(const TTarget& target, const TRowBatch& batch);
    void AddParamsToBatch(TRowBatch& batch, const std::vector<char>* kept);
    void CollectInsertParams(bool keeps);
    const TTarget& EditTarget();
    bool CollectEditParams(const TTarget& target);
    void StoreEditedRow(bool held);
    QString BatchUpdateText(const TTarget& target, const TRowBatch& batch);
    void KeepBatchRows(const TTarget& target, const TRowBatch& batch, const std::vector<qint64>& keys);
    void CheckAssignedChangeable() const;  // raises for a set field that no table column holds
    void CollectHeldParams();
    bool AssignedAllHeld() const;
    bool OverwriteHeldCells();
    void GatherEditedRow();
    void CollectParams();
    void EncodePostedRow(int key, const QVariant& keyValue);
    void AppendPostedRow();
    // Every copied cell of every row is held: that stays inline.
    void HoldCell(int column, const TCell& cell) {
        TCell& held = copiedCells_[size_t(column)];
        held = cell;
        if (cell.Kind == TCellKind::Text || cell.Kind == TCellKind::Bytes) KeepHeldBytes(held);
        assigned_[size_t(column)] = 1;
        copied_[size_t(column)] = 1;
    }
    void KeepHeldBytes(TCell& held);
    bool AtStoredRow() const;
    bool CopyCell(int column, const TCell& cell, TFieldType from);
    bool LocateByIndex(int column, qint64 value);

    TBackend* backend_;
    bool keepsInsertedRows_ = true;
    std::unique_ptr<TCursor> cursor_;
    std::vector<TColumnInfo> columns_;
    std::vector<TField> fields_;
    // Case-folded name → first column of that name, built by the first lookup.
    mutable QHash<QString, int> nameIndex_;
    mutable bool nameIndexBuilt_ = false;
    bool asciiNames_ = true;  // the index is exact only for ASCII names
    TRowStore rows_;
    TRowWriter writer_;

    // The cells of the row read last, decoded once.
    mutable int decodedRow_ = -1;
    mutable const char* decodedBytes_ = nullptr;
    mutable std::vector<TCell> decoded_;

    bool open_ = true;
    int current_ = 0;
    bool eof_ = true;

    TDataSetState state_ = dsBrowse;
    std::optional<qint64> editKey_;  // the key of an EditByKey edit
    std::vector<QVariant> buffer_;
    bool bufferHoldsValues_ = false;  // a SetValue since StartBuffer: buffer_ has values to let go
    std::vector<quint8> assigned_;    // 1 for a field that was set; bytes, to compare fast as map keys
    // A field set by CopyStoredCell holds its cell here instead of in buffer_;
    // the text and bytes of such cells are kept in copiedBytes_ (Data unset,
    // Integer their offset there).
    std::vector<quint8> copied_;
    std::vector<TCell> copiedCells_;
    std::vector<char> copiedBytes_;

    std::optional<TTarget> target_;
    std::vector<TCell> encoded_;     // cells of the row being posted: held cells, the store's, or in writer_
    std::vector<TCell> valueCells_;  // the values set, encoded in writer_
    std::vector<TParam> params_;
    TRowWriter posted_;    // that row as it is stored, with the key the database gave it
    TRowWriter heldCell_;  // one held cell of an edit, to be written over the stored one
    std::map<std::vector<quint8>, std::unique_ptr<TInsert>> inserts_;
    std::pair<const std::vector<quint8>, std::unique_ptr<TInsert>>* lastInsert_ = nullptr;  // in inserts_
    std::optional<qint64> insertedKey_;
    std::map<std::vector<quint8>, std::unique_ptr<TStatement>> updates_;
    std::unique_ptr<TStatement> keyProbe_;
    std::map<std::pair<std::vector<quint8>, int>, std::unique_ptr<TBatchInsert>> batchInserts_;
    std::map<std::pair<std::vector<quint8>, int>, std::unique_ptr<TStatement>> batchUpdates_;

    // Row of each key value of one integer column, built by the first Locate on it.
    int indexColumn_ = -1;
    TKeyIndex index_;
};

}  // namespace db
