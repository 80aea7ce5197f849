#pragma once

#include <QtGlobal>
#include <optional>
#include <unordered_map>
#include <vector>

namespace db {

// The row of each integer key of one column; where keys repeat, the first
// row given. Keys that lie close together, as a table's own keys do, are
// held in an array by their distance from the smallest (a lookup is one
// read); the others in a hash table.
class TKeyRows {
public:
    // Starts over with the key of each row in turn (nullopt: the row has none).
    void Build(const std::vector<std::optional<qint64>>& keys);
    void Add(qint64 key, int row);  // keeps the row a key already has
    int Find(qint64 key) const;     // -1 when the key has no row
    void Clear();

private:
    // Slots an array may have for `count` keys before the hash table is cheaper.
    static quint64 DenseLimit(size_t count) { return 2 * quint64(count) + 1024; }
    void MakeSparse();

    bool dense_ = true;
    size_t count_ = 0;
    qint64 base_ = 0;
    std::vector<int> rows_;  // row of key base_ + i, -1 for none
    std::unordered_map<qint64, int> sparse_;
};

}  // namespace db
