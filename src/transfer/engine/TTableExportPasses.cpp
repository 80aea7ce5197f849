// The copy engine's course through one table: its destination emptied, both
// sides opened and what stays the same for every row worked out, the first
// pass (row by row or in batches), the second pass over the self-links.
#include "TTableExport.h"

#include "EDatabaseError.h"
#include "TValueRules.h"

#include <algorithm>

bool TTableExport::StopRequested() {
    if (!Cancelled && CancelRequested && CancelRequested()) Cancelled = true;
    return Cancelled;
}

void TTableExport::ClearTable() {
    if (!ClearBeforeCopy || StopRequested()) return;
    db::TADOQuery query(destConnection_);
    query.SetSQL("delete from " + currentTable_);
    Placed(TSide::Dest, false, nullptr, [&] { query.ExecSQL(); });
}

// CopyTable:
//   1. Refuses an unnamed table (one error line) and does nothing once Aborted
//      or Cancelled.
//   2. Logs the start, opens the key map if closed, empties the destination
//      table (ClearBeforeCopy) and opens both sides.
//   3. First pass: one destination row per source row; a row that fails to
//      save, or a cancel before the next row, ends the call without the end line.
//   4. Second pass over the self-links, then the end line; Descending is reset.
void TTableExport::CopyTable() {
    if (currentTable_.isEmpty()) {
        AddError("Не задано имя таблицы", TErrorKind::Error);
        return;
    }
    if (Aborted || StopRequested()) return;

    LogTableStart();
    if (!keyMap_->Active()) keyMap_->Open();
    ClearTable();
    Prepare();
    if (!FirstPass()) return;
    if (HasSecondPass()) SecondPass();
    LogTableEnd();
    Descending = false;
}

void TTableExport::Prepare() {
    sourceQuery_->Close();
    sourceQuery_->SetConnection(sourceConnection_);
    destQuery_->Close();
    destQuery_->SetConnection(destConnection_);

    QString sql = "select * from " + currentTable_;
    if (Descending) sql += "\r\n order by " + keyField_ + " desc";
    sourceQuery_->SetSQL(sql);
    destQuery_->SetSQL(sql);
    Placed(TSide::Source, false, nullptr, [&] {
        sourceQuery_->Open();
        recordTotal_ = sourceQuery_->RecordCount();
    });
    Placed(TSide::Dest, false, nullptr, [&] { destQuery_->Open(); });
    rowCounter_ = 0;

    // Field pairs do not change within a table: look every name up once.
    copiedFields_.clear();
    for (int i = 0; i < sourceQuery_->FieldCount(); ++i) {
        const db::TField& source = sourceQuery_->Fields(i);
        if (const db::TField* dest = FindDestField(source.FieldName()))
            copiedFields_.push_back({dest->Index(), i, db::TCopyRule(source.DataType(), dest->DataType())});
    }
    const bool emptiesStrings = ValueRules::EmptiesStrings(currentTable_);
    emptiableFields_.clear();
    zeroDateFields_.clear();
    for (int i = 0; i < destQuery_->FieldCount(); ++i) {
        const db::TField& dest = destQuery_->Fields(i);
        if (emptiesStrings && ValueRules::IsEmptiableStringType(dest.DataType())) emptiableFields_.push_back(i);
        zeroDateFields_.push_back(char(ValueRules::IsZeroDateField(currentTable_, dest.FieldName())));
    }
    sourceKey_ = SourceIndex(keyField_);
    sourceName_ = SourceIndex("name");
    ownKeys_ = keyMap_->Table(currentTable_);
    linkColumns_ = Columns(links_);
    for (size_t i = 0; i < linkColumns_.size(); ++i) {
        TColumn& column = linkColumns_[i];
        column.Keys = keyMap_->Table(linkTables_[int(i)]);
        column.MissingWhere = linkTables_[int(i)] + " в базе приемника (таблица " + currentTable_ + ")";
        if (column.Source >= 0) {
            const QString field = sourceQuery_->Fields(column.Source).FieldName().toLower();
            column.ZeroBecomesNull = !ValueRules::IsZeroLinkException(currentTable_, field);
        }
    }
    selfLinkColumns_ = Columns(selfLinks_);
    for (TColumn& column : selfLinkColumns_) {
        column.Keys = ownKeys_;
        column.MissingWhere = currentTable_;
    }

    keyQuery_->Close();
    keyQuery_->SetConnection(destConnection_);
    keyQuery_->SetSQL("select max(" + keyField_ + ") from " + currentTable_);
    lastKey_ = 0;
    tableBatches_ = BatchesTable();
    // The second pass finds a new row by the key its insert told, and updates
    // it by that key; only the batched one, or a destination whose kod is not
    // the key that updates go by, needs the new rows read back.
    const db::TField* destKey = destQuery_->FindField(keyField_);
    keyedSecondPass_ = HasSecondPass() && !tableBatches_ && destKey && destKey->DataType() == db::ftAutoInc;
    destQuery_->SetKeepsInsertedRows(HasSecondPass() && !keyedSecondPass_);
    insertedKeys_.clear();
}

bool TTableExport::HasSecondPass() const { return !selfLinks_.isEmpty() && !keyField_.isEmpty(); }

int TTableExport::SourceIndex(const QString& name) {
    const db::TField* field = sourceQuery_->FindField(name);
    return field ? field->Index() : -1;
}

std::vector<TTableExport::TColumn> TTableExport::Columns(const QStringList& names) {
    std::vector<TColumn> columns;
    for (const QString& name : names) {
        const db::TField* dest = destQuery_->FindField(name);
        columns.push_back({name, SourceIndex(name), dest ? dest->Index() : -1, {}, false, {}});
    }
    return columns;
}

bool TTableExport::FirstPass() {
    while (!sourceQuery_->Eof() && !Aborted && !StopRequested()) {
        // A batch needs the key its first row is to get: the one after the last learned.
        const bool copied = tableBatches_ && lastKey_ != 0 ? CopyBatch() : CopyOneRow();
        if (!copied) return false;
    }
    return !Cancelled;
}

void TTableExport::SecondPass() {
    Placed(TSide::Source, false, nullptr, [&] { sourceQuery_->First(); });
    if (CommitEachRow) Placed(TSide::Dest, false, nullptr, [&] { destConnection_->BeginTrans(); });
    const db::TField* destKey = destQuery_->FindField(keyField_);
    const int destKeyIndex = destKey ? destKey->Index() : -1;
    if (!std::is_sorted(insertedKeys_.begin(), insertedKeys_.end()))
        std::sort(insertedKeys_.begin(), insertedKeys_.end());
    try {
        if (tableBatches_) SelfLinksInBatches(destKeyIndex);
        while (!sourceQuery_->Eof()) UpdateSelfLinks(destKeyIndex);
        if (CommitEachRow) Placed(TSide::Dest, false, nullptr, [&] { destConnection_->CommitTrans(); });
    } catch (const db::EDatabaseError&) {
        if (destQuery_->State() == db::dsEdit) destQuery_->Cancel();
        if (CommitEachRow) RollBack();
        throw;
    }
}

void TTableExport::LogTableStart() {
    if (Observer) Observer->TableStarts(currentTable_);
}

void TTableExport::LogTableEnd() {
    if (Observer) Observer->TableEnds(currentTable_);
}
