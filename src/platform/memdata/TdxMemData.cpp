/*
 * Stores key pairs as rows in the order appended and answers lookups from indexes instead of
 * scanning. An append by name cuts the name, finds or creates that table's pair of indexes, pushes
 * the row and records its number in both. IndexOf() serves names from a small cache before it
 * hashes them, and a handle from Table() skips the name step altogether.
 */
#include "TdxMemData.h"

#include <stdexcept>

void TdxMemData::RequireActive() const {
    if (!active_) throw std::logic_error("TdxMemData: cannot perform this operation on a closed dataset");
}

void TdxMemData::Clear() {
    rows_.clear();
    // The remembered entries point into tables_, so both must be emptied together; a leftover
    // entry would hand out a dangling pointer for a name asked again.
    recent_ = {};
    tables_.clear();
}

const TdxMemData::TRow& TdxMemData::Row(int index) const {
    RequireActive();
    return rows_.at(static_cast<size_t>(index));
}

TdxMemData::TTableIndex* TdxMemData::IndexOf(const QString& tableName) const {
    // One place per storage address: a name that shares another's place
    // only costs a hash lookup now and then.
    TRecentTable& recent = recent_[(reinterpret_cast<quintptr>(tableName.constData()) >> 4) % recent_.size()];
    // Without Used, a blank slot could match an empty name and report no table even when one
    // exists under it.
    if (recent.Used && recent.Name.constData() == tableName.constData() && recent.Name.size() == tableName.size())
        return recent.Index;
    const auto it = tables_.find(tableName);
    TTableIndex* index = it == tables_.end() ? nullptr : const_cast<TTableIndex*>(&it->second);
    recent = {tableName, true, index};
    return index;
}

TdxMemData::TTableIndex& TdxMemData::Created(const QString& tableName) {
    if (TTableIndex* index = IndexOf(tableName)) return *index;
    TTableIndex& index = tables_[tableName];
    // IndexOf() has just remembered that this name has no table. Unless such entries are blanked,
    // the next lookup would still find none.
    for (TRecentTable& recent : recent_)
        if (!recent.Index) recent = {};
    return index;
}

void TdxMemData::Append(TTableIndex& index, const QString& tableName, qint32 valueOld, qint32 valueNew) {
    const int row = RecordCount();
    rows_.push_back({tableName, valueOld, valueNew});
    // Only the first row of a pair is indexed, so lookups agree with a scan.
    index.ByOld.Add(valueOld, row, valueNew);
    index.ByNew.Add(valueNew, row);
}

void TdxMemData::Append(const QString& tableName, qint32 valueOld, qint32 valueNew) {
    RequireActive();
    const QString name = tableName.left(TableNameSize);
    Append(Created(name), name, valueOld, valueNew);
}

std::optional<int> TdxMemData::FindOld(const QString& tableName, qint32 valueOld) const {
    RequireActive();
    const TTableIndex* index = IndexOf(tableName);
    return index ? index->ByOld.Find(valueOld) : std::nullopt;
}

std::optional<int> TdxMemData::FindNew(const QString& tableName, qint32 valueNew) const {
    RequireActive();
    const TTableIndex* index = IndexOf(tableName);
    return index ? index->ByNew.Find(valueNew) : std::nullopt;
}

// Both indexes exist from here on: an empty one answers as a missing one.
TdxMemData::TTable TdxMemData::Table(const QString& tableName) {
    RequireActive();
    TTable table;
    table.Name = tableName.left(TableNameSize);
    table.Appended = &Created(table.Name);
    // A name of 120 characters appends under its first 100 but searches under all 120, just as the
    // lookups by name do.
    table.Found = table.Name.size() == tableName.size() ? table.Appended : &Created(tableName);
    return table;
}

void TdxMemData::Append(const TTable& table, qint32 valueOld, qint32 valueNew) {
    RequireActive();
    Append(*table.Appended, table.Name, valueOld, valueNew);
}

std::optional<int> TdxMemData::FindOld(const TTable& table, qint32 valueOld) const {
    RequireActive();
    return table.Found->ByOld.Find(valueOld);
}

std::optional<int> TdxMemData::FindNew(const TTable& table, qint32 valueNew) const {
    RequireActive();
    return table.Found->ByNew.Find(valueNew);
}

std::optional<qint32> TdxMemData::NewOfOld(const TTable& table, qint32 valueOld) const {
    RequireActive();
    // Append() stored the new value as the payload of the first row: after (5, 10) and (5, 20),
    // asking for 5 gives 10.
    const TKeyIndex::TEntry* entry = table.Found->ByOld.FindEntry(valueOld);
    return entry ? std::optional<qint32>(entry->Payload) : std::nullopt;
}
