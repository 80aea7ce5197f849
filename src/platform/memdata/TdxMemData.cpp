#include "TdxMemData.h"

#include <stdexcept>

void TdxMemData::RequireActive() const
{
    if (!active_) throw std::logic_error("TdxMemData: cannot perform this operation on a closed dataset");
}

void TdxMemData::Clear()
{
    rows_.clear();
    tables_.clear();
}

const TdxMemData::TRow& TdxMemData::Row(int index) const
{
    RequireActive();
    return rows_.at(static_cast<size_t>(index));
}

void TdxMemData::Append(const QString& tableName, qint32 valueOld, qint32 valueNew)
{
    RequireActive();
    const int row = RecordCount();
    rows_.push_back({tableName.left(TableNameSize), valueOld, valueNew});
    TTableIndex& index = tables_[rows_.back().TableName];
    // Only the first row of a pair is indexed, so lookups agree with a scan.
    if (!index.ByOld.contains(valueOld)) index.ByOld.insert(valueOld, row);
    if (!index.ByNew.contains(valueNew)) index.ByNew.insert(valueNew, row);
}

const TdxMemData::TTableIndex* TdxMemData::IndexOf(const QString& tableName) const
{
    const auto it = tables_.constFind(tableName);
    return it == tables_.constEnd() ? nullptr : &it.value();
}

std::optional<int> TdxMemData::Find(const QHash<qint32, int>& index, qint32 value)
{
    const auto it = index.constFind(value);
    if (it == index.constEnd()) return std::nullopt;
    return it.value();
}

std::optional<int> TdxMemData::FindOld(const QString& tableName, qint32 valueOld) const
{
    RequireActive();
    const TTableIndex* index = IndexOf(tableName);
    return index ? Find(index->ByOld, valueOld) : std::nullopt;
}

std::optional<int> TdxMemData::FindNew(const QString& tableName, qint32 valueNew) const
{
    RequireActive();
    const TTableIndex* index = IndexOf(tableName);
    return index ? Find(index->ByNew, valueNew) : std::nullopt;
}
