// The batched passes of TTableExport (see its header, "Batched").
#include "TTableExport.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace {

// Rows per batch: each batch costs a savepoint, the insert and the key query,
// so beyond a thousand rows a batch saves little more, while its insert
// grows in placeholders (at most 65,535 in one statement) and in bytes.
constexpr int kBatchRows = 1000;
constexpr int kMaxPlaceholders = 65535;
// Well inside the server's smallest usual packet limit (max_allowed_packet).
constexpr qsizetype kBatchBytes = 1 << 20;

bool StrictMode(const QString& sqlMode) {
    const QStringList modes = sqlMode.toUpper().split(',');
    return modes.contains("STRICT_TRANS_TABLES") || modes.contains("STRICT_ALL_TABLES");
}

// Points the engine's observer elsewhere for a scope.
struct THeldBack {
    TTransferObserver*& Observer;
    TTransferObserver* const Shown;
    ~THeldBack() { Observer = Shown; }
};

}  // namespace

// Whether this table's first pass goes in batches. The destination session
// must report multi-row keys and refuse a bad row of a multi-row insert as it
// refuses a single one: that takes a strict SQL mode (otherwise a NULL for a
// NOT NULL column becomes a default in a multi-row insert only). The source
// must have the key column and the destination an auto-increment key.
bool TTableExport::BatchesTable() {
    if (!Batched || CommitEachRow || sourceKey_ < 0) return false;
    const db::TField* destKey = destQuery_->FindField(keyField_);
    if (!destKey || destKey->DataType() != db::ftAutoInc) return false;
    if (!destBatches_) {
        destBatches_ = false;
        if (destConnection_->Backend().InsertsInBatches()) {
            db::TADOQuery query(destConnection_);
            query.SetSQL("select @@session.sql_mode, @@session.auto_increment_increment");
            Placed(TSide::Dest, false, nullptr, [&] {
                query.Open();
                destBatches_ = StrictMode(query.Fields(0).AsString());
                keyStep_ = query.Fields(1).AsInteger();
                query.Close();
            });
        }
    }
    return *destBatches_ && copiedFields_.size() > 0 && keyStep_ > 0;
}

// One batch from the current source row on; false when a row failed to save.
bool TTableExport::CopyBatch() {
    // Batches run in one transaction only, and a table's first row goes alone.
    assert(!CommitEachRow && lastKey_ != 0);
    const int firstRecNo = sourceQuery_->RecNo();
    const int firstCounter = rowCounter_;
    const qint64 firstKey = lastKey_ + keyStep_;
    const int maxRows = std::min<int>(kBatchRows, kMaxPlaceholders / int(copiedFields_.size()));
    RunDest("SAVEPOINT quarnel_batch", savepoint_);

    deferred_.Clear();
    batchKeys_.clear();
    std::vector<qint64> keys;
    bool redo = false;
    try {
        // The rows' events wait until the batch is saved.
        const THeldBack heldBack{Observer, Observer};
        Observer = &deferred_;
        while (!sourceQuery_->Eof() && batch_.Count() < maxRows && batch_.ValueBytes() < kBatchBytes) {
            if (batch_.Count() > 0 && LinksIntoBatch()) break;
            const size_t mark = deferred_.Count();
            ++rowCounter_;
            Observer->RowStarts(currentTable_, rowCounter_, recordTotal_);
            if (LetEventsThrough) LetEventsThrough();
            FillRow();
            if (!Placed(TSide::Dest, true, nullptr, [&] { return destQuery_->AddToBatch(batch_); })) {
                // Another set of fields: the row starts the next batch.
                destQuery_->Cancel();
                deferred_.DropFrom(mark);
                --rowCounter_;
                break;
            }
            batchKeys_.push_back(sourceQuery_->Fields(sourceKey_).AsInteger());
            Placed(TSide::Source, true, nullptr, [&] { sourceQuery_->Next(); });
        }
        keys = destQuery_->SendBatch(batch_);
    } catch (const db::EDatabaseError&) {
        redo = true;
    }
    const int rows = rowCounter_ - firstCounter;
    if (redo) return RedoRowByRow(firstRecNo, firstCounter, rows, firstKey);

    const qint32 maximum = Placed(TSide::Dest, false, nullptr, [&] { return keyQuery_->ExecuteScalarInteger(); });
    if (!KeysCertain(keys, maximum)) {
        ForeignWriter(firstRecNo, firstCounter, maximum);
        return false;
    }
    if (!KeysRecordable(keys)) return RedoRowByRow(firstRecNo, firstCounter, rows, firstKey);
    deferred_.Replay(Observer);
    deferred_.Clear();
    RecordBatchKeys(keys);
    return true;
}

// A link of the current row to a row of its own table that is still in the
// batch: row by row that row would already have its new key.
bool TTableExport::LinksIntoBatch() {
    for (size_t i = 0; i < linkColumns_.size(); ++i) {
        const TColumn& column = linkColumns_[i];
        if (column.Source < 0 || linkTables_[int(i)] != currentTable_) continue;
        const db::TField& source = sourceQuery_->Fields(column.Source);
        if (source.IsNull()) continue;
        const qint32 value = source.AsInteger();
        if (value != 0 && std::find(batchKeys_.begin(), batchKeys_.end(), value) != batchKeys_.end()) return true;
    }
    return false;
}

// One key per row, strictly increasing, the last the table's largest: no
// other session put rows in between.
bool TTableExport::KeysCertain(const std::vector<qint64>& keys, qint32 maximum) const {
    if (keys.empty() || keys.size() != batchKeys_.size()) return false;
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i] <= keys[i - 1]) return false;
    return keys.back() == maximum;
}

// Row by row each of these keys would be recorded without an error line.
bool TTableExport::KeysRecordable(const std::vector<qint64>& keys) const {
    for (const qint64 key : keys)
        if (key <= 0 || key > std::numeric_limits<qint32>::max() || keyMap_->FindNew(ownKeys_, qint32(key)))
            return false;
    return true;
}

void TTableExport::RecordBatchKeys(const std::vector<qint64>& keys) {
    assert(keys.size() == batchKeys_.size());  // one key per row
    for (size_t i = 0; i < keys.size(); ++i) RecordKey(batchKeys_[i], qint32(keys[i]));
    lastKey_ = keys.back();
    batchKeys_.clear();
}

// Runs one fixed statement on the destination, prepared once per engine.
void TTableExport::RunDest(const QString& sql, std::unique_ptr<db::TADOQuery>& query) {
    if (!query) {
        query = std::make_unique<db::TADOQuery>();
        query->SetPrepared(true);
        query->SetSQL(sql);
    }
    query->SetConnection(destConnection_);
    Placed(TSide::Dest, false, nullptr, [&] { query->ExecSQL(); });
}

// Takes the batch back to its savepoint and copies its `rows` rows again one
// by one, each with the key it would have had row by row: the failed insert
// used up keys that a row-by-row run never took.
bool TTableExport::RedoRowByRow(int firstRecNo, int firstCounter, int rows, qint64 firstKey) {
    if (destQuery_->State() == db::dsInsert) destQuery_->Cancel();
    batch_.Clear();
    batchKeys_.clear();
    deferred_.Clear();
    RunDest("ROLLBACK TO SAVEPOINT quarnel_batch", rollbackToSavepoint_);
    Placed(TSide::Source, false, nullptr, [&] { sourceQuery_->SetRecNo(firstRecNo); });
    rowCounter_ = firstCounter;
    for (int i = 0; i < rows && !sourceQuery_->Eof(); ++i) {
        db::TADOQuery nextKey(destConnection_);
        nextKey.SetSQL("SET insert_id = " + QString::number(firstKey + qint64(i) * keyStep_));
        Placed(TSide::Dest, true, nullptr, [&] { nextKey.ExecSQL(); });
        if (!CopyOneRow()) return false;
    }
    return true;
}

// The keys of the batch cannot be trusted: it is taken back, and the run
// stops at its first row as for a row that failed to save.
void TTableExport::ForeignWriter(int firstRecNo, int firstCounter, qint32 maximum) {
    batchKeys_.clear();
    deferred_.Clear();
    RunDest("ROLLBACK TO SAVEPOINT quarnel_batch", rollbackToSavepoint_);
    Placed(TSide::Source, false, nullptr, [&] { sourceQuery_->SetRecNo(firstRecNo); });
    rowCounter_ = firstCounter + 1;
    if (Observer) Observer->RowStarts(currentTable_, rowCounter_, recordTotal_);
    FailRow(Place(TSide::Dest, true) + ":\nключи, выданные новым строкам, не сходятся с наибольшим ключом таблицы (" +
            QString::number(maximum) + "): в таблицу пишет другой сеанс");
}

// The second pass from the first source row on, in batches; the caller's
// row-by-row loop finds the source past its end. `destKey` as for LocateDestRow.
void TTableExport::SelfLinksInBatches(int destKey) {
    while (!sourceQuery_->Eof()) SelfLinkBatch(destKey);
}

void TTableExport::SelfLinkBatch(int destKey) {
    const int firstRecNo = sourceQuery_->RecNo();
    RunDest("SAVEPOINT quarnel_batch", savepoint_);
    deferred_.Clear();
    int taken = 0;
    bool redo = false;
    try {
        const THeldBack heldBack{Observer, Observer};
        Observer = &deferred_;
        const int maxRows = std::min<int>(kBatchRows, kMaxPlaceholders / int(selfLinkColumns_.size() + 1));
        while (!sourceQuery_->Eof() && batch_.Count() < maxRows && batch_.ValueBytes() < kBatchBytes) {
            const size_t mark = deferred_.Count();
            bool fits = true;
            ++taken;
            Placed(TSide::Dest, true, nullptr, [&] {
                if (!LocateDestRow(destKey)) return;
                destQuery_->Edit();
                RemapSelfLinks();
                fits = destQuery_->AddEditToBatch(batch_);
            });
            if (!fits) {
                // Other fields set: the row starts the next batch.
                destQuery_->Cancel();
                deferred_.DropFrom(mark);
                --taken;
                break;
            }
            Placed(TSide::Source, true, nullptr, [&] { sourceQuery_->Next(); });
        }
        const int rows = batch_.Count();
        redo = destQuery_->SendEditBatch(batch_) != rows;
    } catch (const db::EDatabaseError&) {
        redo = true;
    }
    if (!redo) {
        deferred_.Replay(Observer);
        deferred_.Clear();
        return;
    }
    // Done again row by row, which meets any error where a row-by-row run does.
    if (destQuery_->State() == db::dsEdit) destQuery_->Cancel();
    batch_.Clear();
    deferred_.Clear();
    RunDest("ROLLBACK TO SAVEPOINT quarnel_batch", rollbackToSavepoint_);
    Placed(TSide::Source, false, nullptr, [&] { sourceQuery_->SetRecNo(firstRecNo); });
    for (int i = 0; i < taken && !sourceQuery_->Eof(); ++i) UpdateSelfLinks(destKey);
}
