#include "TdxMemData.h"

#include <stdexcept>

void TdxMemData::RequireActive() const
{
    if (!active_) throw std::logic_error("TdxMemData: cannot perform this operation on a closed dataset");
}

void TdxMemData::Clear()
{
    rows_.clear();
    recent_ = {};
    tables_.clear();
}

const TdxMemData::TRow& TdxMemData::Row(int index) const
{
    RequireActive();
    return rows_.at(static_cast<size_t>(index));
}

TdxMemData::TTableIndex* TdxMemData::IndexOf(const QString& tableName) const
{
    // One place per storage address: a name that shares another's place
    // only costs a hash lookup now and then.
    TRecentTable& recent = recent_[(reinterpret_cast<quintptr>(tableName.constData()) >> 4) % recent_.size()];
    if (recent.Used && recent.Name.constData() == tableName.constData() && recent.Name.size() == tableName.size())
        return recent.Index;
    const auto it = tables_.find(tableName);
    TTableIndex* index = it == tables_.end() ? nullptr : const_cast<TTableIndex*>(&it->second);
    recent = {tableName, true, index};
    return index;
}

void TdxMemData::Append(const QString& tableName, qint32 valueOld, qint32 valueNew)
{
    RequireActive();
    const int row = RecordCount();
    rows_.push_back({tableName.left(TableNameSize), valueOld, valueNew});
    const QString& name = rows_.back().TableName;
    TTableIndex* index = IndexOf(name);
    if (!index) {
        index = &tables_[name];
        for (TRecentTable& recent : recent_)
            if (!recent.Index) recent = {};
    }
    // Only the first row of a pair is indexed, so lookups agree with a scan.
    index->ByOld.Add(valueOld, row);
    index->ByNew.Add(valueNew, row);
}

std::optional<int> TdxMemData::FindOld(const QString& tableName, qint32 valueOld) const
{
    RequireActive();
    const TTableIndex* index = IndexOf(tableName);
    return index ? index->ByOld.Find(valueOld) : std::nullopt;
}

std::optional<int> TdxMemData::FindNew(const QString& tableName, qint32 valueNew) const
{
    RequireActive();
    const TTableIndex* index = IndexOf(tableName);
    return index ? index->ByNew.Find(valueNew) : std::nullopt;
}
