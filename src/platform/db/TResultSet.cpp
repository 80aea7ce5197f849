#include "TResultSet.h"

#include "EDatabaseError.h"
#include "TFieldValue.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace db {

namespace {

constexpr int kFetchBatch = 256;

bool IsAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

[[noreturn]] void NoCurrentRecord() {
    throw EDatabaseError(
        "Либо BOF, либо EOF имеет значение True, либо текущая запись была удалена. Для запрошенной операции нужна "
        "текущая запись.");
}

}  // namespace

TResultSet::TResultSet(TBackend& backend, std::unique_ptr<TCursor> cursor) : backend_(&backend) {
    Reopen(backend, std::move(cursor));
}

void TResultSet::Reopen(TBackend& backend, std::unique_ptr<TCursor> cursor) {
    Release();
    backend_ = &backend;
    cursor_ = std::move(cursor);
    columns_ = cursor_->Columns();
    if (fields_.size() > columns_.size()) fields_.erase(fields_.begin() + ptrdiff_t(columns_.size()), fields_.end());
    fields_.reserve(columns_.size());
    for (int i = int(fields_.size()); i < ColumnCount(); ++i) fields_.emplace_back(this, i);
    asciiNames_ = std::all_of(columns_.begin(), columns_.end(), [](const TColumnInfo& c) { return IsAscii(c.Name); });
    nameIndex_.clear();
    nameIndexBuilt_ = false;
    target_.reset();
    open_ = true;
    FetchFirstBatch();
}

void TResultSet::FetchFirstBatch() {
    FetchMore(kFetchBatch);
    current_ = 0;
    eof_ = rows_.Count() == 0;
}

void TResultSet::Release() {
    DropBuffer();
    insertedKey_.reset();
    cursor_.reset();
    lastInsert_ = nullptr;
    inserts_.clear();
    updates_.clear();
    keyProbe_.reset();
    batchInserts_.clear();
    batchUpdates_.clear();
    rows_.Clear();
    decodedRow_ = -1;
    decodedBytes_ = nullptr;
    index_.Clear();
    indexColumn_ = -1;
    current_ = 0;
    eof_ = true;
    open_ = false;
}

void TResultSet::ColumnOutOfRange(int index) {
    throw EDatabaseError(QString("Номер поля %1 вне допустимого диапазона").arg(index));
}

int TResultSet::IndexOf(const QString& name) const {
    // ASCII letters fold one to one, so there the index agrees with the scan.
    if (asciiNames_ && IsAscii(name)) {
        if (!nameIndexBuilt_) {
            for (int i = 0; i < ColumnCount(); ++i)
                nameIndex_.emplace(columns_[size_t(i)].Name.toCaseFolded(), i);  // keeps the first of equal names
            nameIndexBuilt_ = true;
        }
        return nameIndex_.value(name.toCaseFolded(), -1);
    }
    for (int i = 0; i < ColumnCount(); ++i)
        if (columns_[size_t(i)].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TResultSet::RaiseClosed() { throw EDatabaseError("Невозможно выполнить эту операцию с закрытым набором данных"); }

int TResultSet::FetchMore(int maxRows) {
    CheckOpen();
    int added = 0;
    while (cursor_ && added < maxRows) {
        writer_.Reset();
        if (!cursor_->FetchRow(writer_)) {
            cursor_.reset();  // frees the statement and whatever the driver holds for it
            break;
        }
        rows_.Append(writer_);
        ++added;
    }
    return added;
}

void TResultSet::FetchAll() {
    while (cursor_) FetchMore(kFetchBatch * 16);
}

int TResultSet::RecordCount() {
    CheckOpen();
    FetchAll();
    return rows_.Count();
}

void TResultSet::First() {
    CheckBrowseMode();
    current_ = 0;
    eof_ = rows_.Count() == 0;
}

void TResultSet::Next() {
    CheckBrowseMode();
    if (eof_) return;
    if (current_ + 1 < rows_.Count() || FetchMore(kFetchBatch) > 0)
        ++current_;
    else
        eof_ = true;
}

void TResultSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    while (recNo > rows_.Count() && FetchMore(kFetchBatch) > 0) {
    }
    if (recNo < 1 || recNo > rows_.Count()) NoCurrentRecord();
    current_ = recNo - 1;
    eof_ = false;
}

void TResultSet::DecodeStoredRow(int row, const char* bytes) const {
    DecodeRow(bytes, columns_.size(), decoded_);
    decodedRow_ = row;
    decodedBytes_ = bytes;
}

// The cells decoded last are what the store holds for `row`: a change of
// the bytes under the same address has dropped them.
bool TResultSet::DecodedIsStored(int row) const {
    std::vector<TCell> fresh;
    DecodeRow(rows_.Row(row), columns_.size(), fresh);
    return std::equal(fresh.begin(), fresh.end(), decoded_.begin(), decoded_.end(), [](const TCell& a, const TCell& b) {
        return a.Kind == b.Kind && a.Integer == b.Integer && a.Data == b.Data && a.Size == b.Size &&
               std::memcmp(&a.Float, &b.Float, sizeof(double)) == 0;
    });
}

bool TResultSet::LocateByIndex(int column, qint64 value) {
    if (indexColumn_ != column) {
        index_.Clear();
        for (int row = 0; row < rows_.Count(); ++row) {
            const TCell cell = rows_.Cell(row, column);
            if (cell.Kind == TCellKind::Integer) index_.Add(cell.Integer, row);
        }
        indexColumn_ = column;
    }
    const std::optional<int> row = index_.Find(value);
    if (!row) return false;
    assert(rows_.Cell(*row, column).Kind == TCellKind::Integer && rows_.Cell(*row, column).Integer == value);
    current_ = *row;
    eof_ = false;
    return true;
}

bool TResultSet::Locate(int column, const QVariant& value) {
    CheckBrowseMode();
    FetchAll();
    const TFieldType type = Column(column).Type;
    QVariant wanted;
    try {
        wanted = ConvertToFieldType(value, type);
    } catch (const EDatabaseError&) {
        return false;  // no value of the field's type equals it
    }
    if (IsIntegerKind(type) && wanted.isValid())
        return LocateByIndex(column, wanted.typeId() == QMetaType::Int ? wanted.toInt() : wanted.toLongLong());
    for (int row = 0; row < rows_.Count(); ++row) {
        const QVariant cell = CellValue(row, column);
        if (cell.isValid() == wanted.isValid() && (!cell.isValid() || cell == wanted)) {
            current_ = row;
            eof_ = false;
            return true;
        }
    }
    return false;
}

bool TResultSet::LocateInteger(int column, qint64 value) {
    CheckBrowseMode();
    FetchAll();
    const TFieldType type = Column(column).Type;
    if (!IsIntegerKind(type)) return Locate(column, value == qint32(value) ? QVariant(qint32(value)) : QVariant(value));
    TCell cell;
    cell.Kind = TCellKind::Integer;
    cell.Integer = value;
    // A value outside the field's range equals no value of it.
    if (!CellCopiesUnchanged(cell, ftLargeint, type)) return false;
    return LocateByIndex(column, value);
}

bool TResultSet::IsNull(int column) const {
    CheckOpen();
    Column(column);
    if (Assigned(column)) {
        if (copied_[size_t(column)]) return copiedCells_[size_t(column)].Kind == TCellKind::Null;
        return !buffer_[size_t(column)].isValid();
    }
    if (!AtCurrentRow()) return true;
    return StoredCell(current_, column).Kind == TCellKind::Null;
}

QVariant TResultSet::Value(int column) const {
    CheckOpen();
    Column(column);
    if (Assigned(column)) {
        if (copied_[size_t(column)]) return CellToVariant(CopiedCell(column), columns_[size_t(column)].Type);
        return buffer_[size_t(column)];
    }
    if (!AtCurrentRow()) return QVariant();
    return CellValue(current_, column);
}

std::optional<qint64> TResultSet::StoredInteger(int column) const {
    CheckOpen();
    if (!IsIntegerKind(Column(column).Type) || !AtCurrentRow()) return std::nullopt;
    if (Assigned(column)) return std::nullopt;
    const TCell& cell = StoredCell(current_, column);
    if (cell.Kind != TCellKind::Integer) return std::nullopt;
    return cell.Integer;
}

QVariant TResultSet::CellValue(int row, int column) const {
    CheckOpen();
    if (row < 0 || row >= rows_.Count()) NoCurrentRecord();
    const TFieldType type = Column(column).Type;
    return CellToVariant(StoredCell(row, column), type);
}

void TResultSet::RaiseNotEditing() {
    throw EDatabaseError("Набор данных не находится в режиме редактирования или вставки");
}

void TResultSet::SetValue(int column, const QVariant& value) {
    CheckEditing();
    const TColumnInfo& info = Column(column);
    try {
        buffer_[size_t(column)] = ConvertToFieldType(value, info.Type);
        bufferHoldsValues_ = true;
    } catch (const EDatabaseError& error) {
        throw EDatabaseError(QString("%1 (поле '%2')").arg(error.Message(), info.Name));
    }
    assigned_[size_t(column)] = 1;
    copied_[size_t(column)] = 0;
}

bool TResultSet::CopyStoredCell(int column, const TField& source) {
    CheckEditing();
    Column(column);
    const TFieldSource& from = source.Source();
    const TFieldType type = from.Column(source.Index()).Type;
    const TCell* cell = from.CurrentStoredCell(source.Index());
    return cell && CopyCell(column, *cell, type);
}

const TCell* TResultSet::CurrentStoredCell(int column) const {
    Column(column);
    return AtStoredRow() ? &StoredCell(current_, column) : nullptr;
}

void TResultSet::CopyStoredCells(const TResultSet& source, const std::vector<TFieldPair>& pairs,
                                 std::vector<char>& copied) {
    CheckEditing();
    for (const TFieldPair& pair : pairs) {
        // A rule worked out for other types could copy what assigning changes.
        assert(pair.Rule.From() == source.Column(pair.SourceColumn).Type && pair.Rule.To() == Column(pair.Column).Type);
        Column(pair.Column);
        source.Column(pair.SourceColumn);
    }
    copied.assign(pairs.size(), 0);
    if (!source.AtStoredRow()) return;
    const std::vector<TCell>& cells = source.StoredRow(source.current_);
    for (size_t k = 0; k < pairs.size(); ++k) {
        const TFieldPair& pair = pairs[k];
        const TCell& cell = cells[size_t(pair.SourceColumn)];
        const bool copies = pair.Rule.Copies(cell);
        assert(copies == CellCopiesUnchanged(cell, pair.Rule.From(), pair.Rule.To()));
        if (copies) HoldCell(pair.Column, cell);
        copied[k] = char(copies);
    }
}

bool TResultSet::AtStoredRow() const { return open_ && state_ == dsBrowse && rows_.Count() > 0; }

// The column is known to exist; `cell` is a stored cell of a field of `from`.
bool TResultSet::CopyCell(int column, const TCell& cell, TFieldType from) {
    if (!CellCopiesUnchanged(cell, from, columns_[size_t(column)].Type)) return false;
    HoldCell(column, cell);
    return true;
}

// The source may move on or close before the post: a held text or bytes
// keeps a copy of its bytes, found by offset.
void TResultSet::KeepHeldBytes(TCell& held) {
    const char* data = held.Data;
    held.Data = nullptr;
    held.Integer = qint64(copiedBytes_.size());
    copiedBytes_.insert(copiedBytes_.end(), data, data + held.Size);
}

void TResultSet::SetInteger(int column, qint32 value) {
    CheckEditing();
    TCell cell;
    cell.Kind = TCellKind::Integer;
    cell.Integer = value;
    // Link and key columns hold any 32-bit integer as it is: no need to ask.
    const TFieldType type = Column(column).Type;
    const bool holdsIt = type == ftInteger || type == ftLargeint || CellCopiesUnchanged(cell, ftInteger, type);
    assert(holdsIt == CellCopiesUnchanged(cell, ftInteger, type));
    if (!holdsIt) return SetValue(column, value);
    HoldCell(column, cell);
}

bool TResultSet::TextIsEmpty(int column) const {
    CheckOpen();
    const TFieldType type = Column(column).Type;
    if (Assigned(column) && copied_[size_t(column)] && IsTextKind(type)) {
        const TCell& held = copiedCells_[size_t(column)];
        if (held.Kind == TCellKind::Null) return true;
        if (held.Kind == TCellKind::Text || held.Kind == TCellKind::Bytes)
            return held.Size == 0;  // no bytes, or some text
    }
    return FieldValueText(Value(column), type).isEmpty();
}

TCell TResultSet::CopiedCell(int column) const {
    TCell cell = copiedCells_[size_t(column)];
    if (cell.Kind == TCellKind::Text || cell.Kind == TCellKind::Bytes) {
        // An empty text is still a text: a null pointer would be bound as NULL.
        static const char noBytes[1] = {};
        assert(cell.Integer >= 0 && size_t(cell.Integer + cell.Size) <= copiedBytes_.size());
        cell.Data = copiedBytes_.empty() ? noBytes : copiedBytes_.data() + cell.Integer;
        cell.Integer = 0;
    }
    return cell;
}

void TResultSet::Clear(int column) {
    CheckEditing();
    Column(column);
    HoldCell(column, TCell());
}

void TResultSet::CheckBrowseMode() {
    CheckOpen();
    if (state_ != dsBrowse) Post();
}

void TResultSet::Append() {
    CheckBrowseMode();
    FetchAll();
    StartBuffer();
    state_ = dsInsert;
}

void TResultSet::Edit() {
    CheckOpen();
    if (state_ != dsBrowse) return;
    if (rows_.Count() == 0) NoCurrentRecord();
    StartBuffer();
    state_ = dsEdit;
}

void TResultSet::EditByKey(qint64 key) {
    CheckBrowseMode();
    StartBuffer();
    state_ = dsEdit;
    editKey_ = key;
}

void TResultSet::StartBuffer() {
    // The values of the last row go; the room they took stays for this one.
    if (bufferHoldsValues_) {
        for (QVariant& value : buffer_)
            if (value.isValid()) value = QVariant();
        bufferHoldsValues_ = false;
    }
    buffer_.resize(columns_.size());
    assigned_.assign(columns_.size(), 0);
    copied_.assign(columns_.size(), 0);
    copiedCells_.resize(columns_.size());
    copiedBytes_.clear();
}

void TResultSet::Cancel() {
    CheckOpen();
    DropBuffer();
}

// Outside an edit nothing reads the buffer; StartBuffer empties it.
void TResultSet::DropBuffer() {
    state_ = dsBrowse;
    editKey_.reset();
}

void TResultSet::Post() {
    CheckOpen();
    if (state_ == dsInsert) PostInsert();
    if (state_ == dsEdit) PostEdit();
}

TBackend& TResultSet::Backend() const { return *backend_; }

const TResultSet::TTarget& TResultSet::Target() {
    if (target_) return *target_;
    TTarget target;
    const char* noTable = "Недостаточно сведений о базовой таблице для изменения или обновления.";
    for (const TColumnInfo& column : columns_) {
        if (column.Table.isEmpty()) continue;
        if (target.Table.isEmpty())
            target.Table = column.Table;
        else if (column.Table.compare(target.Table, Qt::CaseInsensitive) != 0)
            throw EDatabaseError(noTable);
    }
    if (target.Table.isEmpty()) throw EDatabaseError(noTable);
    for (int i = 0; i < ColumnCount() && target.Key < 0; ++i)
        if (columns_[size_t(i)].AutoIncrement) target.Key = i, target.KeyIsAuto = true;
    for (int i = 0; i < ColumnCount() && target.Key < 0; ++i)
        if (columns_[size_t(i)].PrimaryKey) target.Key = i;
    target_ = target;
    return *target_;
}

// encoded_ := the cells of the row as it is to be stored after the post: the
// held ones as they are, the values set encoded into writer_, the others
// from the stored row (edit) or NULL (insert).
void TResultSet::GatherEditedRow() {
    writer_.Reset();
    size_t values = 0;
    for (int i = 0; i < ColumnCount(); ++i) {
        if (!assigned_[size_t(i)] || copied_[size_t(i)]) continue;
        AddToRow(writer_, buffer_[size_t(i)], columns_[size_t(i)].Type);
        ++values;
    }
    if (values > 0) DecodeRow(writer_.Bytes().data(), values, valueCells_);
    encoded_.resize(columns_.size());
    size_t next = 0;
    for (int i = 0; i < ColumnCount(); ++i) {
        TCell& cell = encoded_[size_t(i)];
        if (copied_[size_t(i)])
            cell = CopiedCell(i);
        else if (assigned_[size_t(i)])
            cell = valueCells_[next++];
        else if (state_ == dsEdit && !editKey_)
            cell = StoredCell(current_, i);
        else
            cell = TCell();
    }
}

// params_ := the set fields, in column order, taken from encoded_.
void TResultSet::CollectParams() {
    params_.clear();
    for (int i = 0; i < ColumnCount(); ++i)
        if (assigned_[size_t(i)]) params_.push_back({encoded_[size_t(i)], columns_[size_t(i)].Type});
}

// posted_ := encoded_, with keyValue in column `key` (-1: none).
void TResultSet::EncodePostedRow(int key, const QVariant& keyValue) {
    posted_.Reset();
    for (int i = 0; i < ColumnCount(); ++i) {
        if (i == key)
            AddToRow(posted_, keyValue, columns_[size_t(i)].Type);
        else
            posted_.AddCell(encoded_[size_t(i)]);
    }
}

// A copied text that is not UTF-8 would be replaced or refused by a
// destination that takes UTF-8 only: the row is refused here, by its field.
void TResultSet::CheckHeldTexts() const {
    if (Backend().KeepsTextBytes()) return;
    for (int i = 0; i < ColumnCount(); ++i) {
        if (!assigned_[size_t(i)] || !copied_[size_t(i)] || !IsTextKind(columns_[size_t(i)].Type)) continue;
        const TCell cell = CopiedCell(i);
        if ((cell.Kind == TCellKind::Text || cell.Kind == TCellKind::Bytes) && !IsWellFormedUtf8(cell.Data, cell.Size))
            throw EDatabaseError(QString("поле %1: текст не в UTF-8").arg(columns_[size_t(i)].Name));
    }
}

// params_ := the set fields of the appended row. Held cells are bound as
// they are: a row that is not kept needs no gathering.
void TResultSet::CollectInsertParams(bool keeps) {
    if (!keeps && AssignedAllHeld()) {
        CollectHeldParams();
    } else {
        GatherEditedRow();
        CollectParams();
    }
}

void TResultSet::PostInsert() {
    const TTarget& target = Target();
    CheckHeldTexts();
    TInsert& insert = InsertStatement(target);
    const bool keeps = keepsInsertedRows_;
    CollectInsertParams(keeps);
    insertedKey_.reset();
    const std::optional<qint64> key = insert.Run(params_);
    if (target.KeyIsAuto) insertedKey_ = key;
    if (!keeps) return Cancel();
    if (key && target.KeyIsAuto)
        EncodePostedRow(target.Key, ConvertToFieldType(qlonglong(*key), columns_[size_t(target.Key)].Type));
    else
        EncodePostedRow(-1, QVariant());
    AppendPostedRow();
    Cancel();
}

// The row encoded in posted_ joins the rows as the current one, and the key
// index learns it.
void TResultSet::AppendPostedRow() {
    rows_.Append(posted_);
    current_ = rows_.Count() - 1;
    eof_ = false;
    if (indexColumn_ >= 0) {
        const TCell& cell = StoredCell(current_, indexColumn_);
        if (cell.Kind == TCellKind::Integer) index_.Add(cell.Integer, current_);
    }
}

// The appended row's values go into `batch` instead of the database, and the
// row is dropped as Cancel() drops it. False, with the row still pending, when
// the row sets other fields than the rows already in the batch.
bool TResultSet::AddToBatch(TRowBatch& batch) {
    CheckOpen();
    if (state_ != dsInsert) throw EDatabaseError("Набор данных не находится в режиме вставки");
    if (!batch.Takes(assigned_)) return false;
    const TTarget& target = Target();
    if (!target.KeyIsAuto) throw EDatabaseError("Строки пачкой пишутся только в таблицу с автоматическим ключом.");
    const bool keeps = keepsInsertedRows_;
    CollectInsertParams(keeps);
    if (keeps) EncodePostedRow(-1, QVariant());
    AddParamsToBatch(batch, keeps ? &posted_.Bytes() : nullptr);
    Cancel();
    return true;
}

// params_ as a row of `batch`; the batch's first row fixes the fields it sets
// and their types.
void TResultSet::AddParamsToBatch(TRowBatch& batch, const std::vector<char>* kept) {
    if (batch.Count() == 0) CheckAssignedChangeable();
    batch.AddRow(assigned_, params_, kept);
}

// Inserts the rows of `batch` in one statement and gives the keys the
// database reported, in row order; the batch is emptied. A result that keeps
// its inserted rows takes them in with those keys when there is one for
// every row; otherwise the keys are the caller's to judge.
std::vector<qint64> TResultSet::SendBatch(TRowBatch& batch) {
    CheckOpen();
    if (state_ != dsBrowse) throw EDatabaseError("Строка не сохранена: пачку нельзя отправить");
    if (batch.Count() == 0) return {};
    const TTarget& target = Target();
    TBatchInsert& insert = BatchStatement(target, batch);
    const std::vector<qint64> keys = insert.Run(batch.Params());
    if (!batch.KeptRows().empty() && keys.size() == size_t(batch.Count())) KeepBatchRows(target, batch, keys);
    batch.Clear();
    return keys;
}

void TResultSet::KeepBatchRows(const TTarget& target, const TRowBatch& batch, const std::vector<qint64>& keys) {
    const TFieldType keyType = columns_[size_t(target.Key)].Type;
    std::vector<TCell> cells;
    for (size_t r = 0; r < keys.size(); ++r) {
        DecodeRow(batch.KeptRows()[r].data(), columns_.size(), cells);
        posted_.Reset();
        for (int i = 0; i < ColumnCount(); ++i) {
            if (i == target.Key)
                AddToRow(posted_, ConvertToFieldType(qlonglong(keys[r]), keyType), keyType);
            else
                posted_.AddCell(cells[size_t(i)]);
        }
        AppendPostedRow();
    }
}

TBatchInsert& TResultSet::BatchStatement(const TTarget& target, const TRowBatch& batch) {
    std::unique_ptr<TBatchInsert>& insert = batchInserts_[{batch.Assigned(), batch.Count()}];
    if (insert) return *insert;
    QStringList names;
    for (int i = 0; i < ColumnCount(); ++i)
        if (batch.Assigned()[size_t(i)]) names << columns_[size_t(i)].Column;
    insert = Backend().PrepareBatchInsert(target.Table, names, columns_[size_t(target.Key)].Column, batch.Count());
    return *insert;
}

void TResultSet::PostEdit() {
    if (std::find(assigned_.begin(), assigned_.end(), 1) == assigned_.end()) return Cancel();
    const TTarget& target = EditTarget();
    TStatement& update = UpdateStatement(target);
    const bool held = CollectEditParams(target);
    // A MySQL server without the found-rows option counts only the rows whose
    // values changed: 0 is "not found" only when the key finds no row.
    if (update.Run(params_) == 0 && !KeyProbe(target).FindsRow({params_.back()}))
        throw EDatabaseError(
            "Не удается найти строку для изменения. Возможно, некоторые значения изменились после последнего чтения.");
    if (!editKey_) StoreEditedRow(held);
    Cancel();
}

// The target of an edit, with the key column it is found by.
const TResultSet::TTarget& TResultSet::EditTarget() {
    const TTarget& target = Target();
    if (target.Key < 0) {
        const QString key = Backend().PrimaryKeyOf(target.Table);
        const int index = IndexOf(key);
        if (key.isEmpty() || index < 0)
            throw EDatabaseError("Недостаточно сведений о ключевом столбце для изменения или обновления.");
        target_->Key = index;
    }
    return target;
}

// params_ := the set fields of the edited row, then the key it has in the
// store, whatever the buffer set it to. True when the set fields are all held cells.
bool TResultSet::CollectEditParams(const TTarget& target) {
    const TColumnInfo& keyColumn = columns_[size_t(target.Key)];
    TCell keyCell;
    if (editKey_) {
        keyCell.Kind = TCellKind::Integer;
        keyCell.Integer = *editKey_;
    } else {
        keyCell = rows_.Cell(current_, target.Key);
    }
    if (keyCell.Kind == TCellKind::Null)
        throw EDatabaseError("Недостаточно сведений о ключевом столбце для изменения или обновления.");
    CheckHeldTexts();
    // Held cells are bound as they are: no row to gather for them.
    const bool held = AssignedAllHeld();
    if (held) {
        CollectHeldParams();
    } else {
        GatherEditedRow();
        CollectParams();
    }
    params_.push_back({keyCell, keyColumn.Type});
    return held;
}

// The edited row as it now is in the database goes into the store.
void TResultSet::StoreEditedRow(bool held) {
    if (indexColumn_ >= 0 && assigned_[size_t(indexColumn_)]) {
        index_.Clear();
        indexColumn_ = -1;
    }
    if (!held || !OverwriteHeldCells()) {
        if (held) GatherEditedRow();
        EncodePostedRow(-1, QVariant());
        rows_.Replace(current_, posted_);
    }
}

// The edited row's changes go into `batch` instead of the database and into
// the store at once (the caller takes a failed batch back as a whole and does
// it again); the row leaves edit mode. An edit that set nothing adds nothing.
// False, with the row still in edit mode, when it sets other fields than the
// rows already in the batch.
bool TResultSet::AddEditToBatch(TRowBatch& batch) {
    CheckOpen();
    if (state_ != dsEdit) throw EDatabaseError("Набор данных не находится в режиме редактирования");
    if (std::find(assigned_.begin(), assigned_.end(), 1) == assigned_.end()) {
        Cancel();
        return true;
    }
    if (!batch.Takes(assigned_)) return false;
    const TTarget& target = EditTarget();
    const bool held = CollectEditParams(target);
    AddParamsToBatch(batch, nullptr);
    if (!editKey_) StoreEditedRow(held);
    Cancel();
    return true;
}

// Updates the rows of `batch` in one statement; gives the number of rows the
// database counted, which the caller compares with the batch's. Empties the batch.
qint64 TResultSet::SendEditBatch(TRowBatch& batch) {
    CheckOpen();
    if (state_ != dsBrowse) throw EDatabaseError("Строка не сохранена: пачку нельзя отправить");
    if (batch.Count() == 0) return 0;
    const TTarget& target = EditTarget();
    std::unique_ptr<TStatement>& update = batchUpdates_[{batch.Assigned(), batch.Count()}];
    if (!update) update = Backend().Prepare(BatchUpdateText(target, batch));
    const qint64 changed = update->Run(batch.Params());
    batch.Clear();
    return changed;
}

// "UPDATE t JOIN (SELECT ? AS c0, ? AS k UNION ALL SELECT ?, ? ...) AS m
// ON t.kod = m.k SET t.f = m.c0": every row's new values found by its key.
QString TResultSet::BatchUpdateText(const TTarget& target, const TRowBatch& batch) {
    TBackend& backend = Backend();
    QStringList assignments, first;
    for (int i = 0; i < ColumnCount(); ++i) {
        if (!batch.Assigned()[size_t(i)]) continue;
        const QString value = "c" + QString::number(assignments.size());
        assignments << "t." + backend.QuoteName(columns_[size_t(i)].Column) + " = m." + value;
        first << "? AS " + value;
    }
    first << "? AS k";
    QStringList rows{"SELECT " + first.join(", ")};
    const QString other = "SELECT " + QStringList(first.size(), "?").join(", ");
    for (int r = 1; r < batch.Count(); ++r) rows << other;
    return "UPDATE " + backend.QuoteName(target.Table) + " AS t JOIN (" + rows.join(" UNION ALL ") + ") AS m ON t." +
           backend.QuoteName(columns_[size_t(target.Key)].Column) + " = m.k SET " + assignments.join(", ");
}

// The insert of the current set of fields, checked and prepared the first time.
TInsert& TResultSet::InsertStatement(const TTarget& target) {
    // Row after row sets the same fields: the statement used last is asked first.
    if (lastInsert_ && lastInsert_->first == assigned_) return *lastInsert_->second;
    auto& entry = *inserts_.try_emplace(assigned_).first;
    std::unique_ptr<TInsert>& insert = entry.second;
    if (!insert) {
        CheckAssignedChangeable();
        QStringList names;
        for (int i = 0; i < ColumnCount(); ++i)
            if (assigned_[size_t(i)]) names << columns_[size_t(i)].Column;
        const QString key = target.KeyIsAuto ? columns_[size_t(target.Key)].Column : QString();
        insert = Backend().PrepareInsert(target.Table, names, key);
    }
    lastInsert_ = &entry;
    return *insert;
}

void TResultSet::CheckAssignedChangeable() const {
    for (int i = 0; i < ColumnCount(); ++i) {
        const TColumnInfo& column = columns_[size_t(i)];
        if (assigned_[size_t(i)] && column.Table.isEmpty())
            throw EDatabaseError(QString("Поле '%1' нельзя изменить").arg(column.Name));
    }
}

// params_ := the held cells of the set fields, in column order.
void TResultSet::CollectHeldParams() {
    params_.clear();
    for (int i = 0; i < ColumnCount(); ++i)
        if (assigned_[size_t(i)]) params_.push_back({CopiedCell(i), columns_[size_t(i)].Type});
}

// The update of the current set of fields, checked and prepared the first time.
TStatement& TResultSet::UpdateStatement(const TTarget& target) {
    std::unique_ptr<TStatement>& update = updates_[assigned_];
    if (update) return *update;
    CheckAssignedChangeable();
    TBackend& backend = Backend();
    QStringList assignments;
    for (int i = 0; i < ColumnCount(); ++i)
        if (assigned_[size_t(i)]) assignments << backend.QuoteName(columns_[size_t(i)].Column) + " = ?";
    update = backend.Prepare("UPDATE " + backend.QuoteName(target.Table) + " SET " + assignments.join(", ") +
                             " WHERE " + backend.QuoteName(columns_[size_t(target.Key)].Column) + " = ?");
    return *update;
}

// The query that tells whether a row with a given key is there, prepared the first time.
TStatement& TResultSet::KeyProbe(const TTarget& target) {
    if (keyProbe_) return *keyProbe_;
    TBackend& backend = Backend();
    keyProbe_ = backend.Prepare("SELECT 1 FROM " + backend.QuoteName(target.Table) + " WHERE " +
                                backend.QuoteName(columns_[size_t(target.Key)].Column) + " = ?");
    return *keyProbe_;
}

bool TResultSet::AssignedAllHeld() const {
    for (size_t i = 0; i < assigned_.size(); ++i)
        if (assigned_[i] && !copied_[i]) return false;
    return true;
}

// Writes the held cells of an edit over those of the stored row; false when
// one of them does not fit there, with the ones before it written (they are
// what the whole row would hold too).
bool TResultSet::OverwriteHeldCells() {
    decodedRow_ = -1;  // the bytes change under the same address
    for (int i = 0; i < ColumnCount(); ++i) {
        if (!assigned_[size_t(i)]) continue;
        heldCell_.Reset();
        heldCell_.AddCell(CopiedCell(i));
        if (!rows_.Overwrite(current_, i, heldCell_)) return false;
    }
    return true;
}

}  // namespace db
