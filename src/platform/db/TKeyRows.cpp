/*
 * Maps integer keys to row numbers, starting with an array and moving to a hash table once keys
 * spread too far; only Clear, which Build runs first, switches back. Build inserts through Add, so
 * the same duplicate rule holds in both forms.
 */
#include "TKeyRows.h"

#include <algorithm>

namespace db {

void TKeyRows::Clear() {
    dense_ = true;
    count_ = 0;
    base_ = 0;
    rows_.clear();
    sparse_.clear();
}

void TKeyRows::Build(const std::vector<std::optional<qint64>>& keys) {
    Clear();
    std::optional<qint64> lowest, highest;
    size_t count = 0;
    for (const std::optional<qint64>& key : keys) {
        if (!key) continue;
        lowest = std::min(lowest.value_or(*key), *key);
        highest = std::max(highest.value_or(*key), *key);
        ++count;
    }
    // Keys 5, 7 and 2000 span 1995, past the limit of 2 * 3 + 1024 = 1030, so they are hashed.
    if (lowest && quint64(*highest) - quint64(*lowest) >= DenseLimit(count)) {
        dense_ = false;
        sparse_.reserve(count);
    } else if (lowest) {
        base_ = *lowest;
        // Sized for the whole span up front, so the Add calls below never reach the limit check.
        rows_.assign(size_t(quint64(*highest) - quint64(*lowest) + 1), -1);
    }
    for (size_t row = 0; row < keys.size(); ++row)
        if (keys[row]) Add(*keys[row], int(row));
}

void TKeyRows::Add(qint64 key, int row) {
    if (dense_) {
        if (count_ == 0 && rows_.empty()) base_ = key;
        // Distances as unsigned: a key below base_ lands far beyond any limit.
        const quint64 slot = quint64(key) - quint64(base_);
        if (slot >= rows_.size()) {
            // With one key held at base_ 10, the limit is 1028: key 1037 extends the array, 1038
            // converts it.
            if (slot >= DenseLimit(count_ + 1)) {
                MakeSparse();
                return Add(key, row);
            }
            rows_.resize(size_t(slot) + 1, -1);
        }
        int& held = rows_[size_t(slot)];
        if (held < 0) held = row, ++count_;
        return;
    }
    if (sparse_.emplace(key, row).second) ++count_;
}

int TKeyRows::Find(qint64 key) const {
    if (dense_) {
        const quint64 slot = quint64(key) - quint64(base_);
        return slot < rows_.size() ? rows_[size_t(slot)] : -1;
    }
    const auto found = sparse_.find(key);
    return found == sparse_.end() ? -1 : found->second;
}

// count_ stays as it is, since the keys only move; dense_ must turn false or Add's retry would
// recurse.
void TKeyRows::MakeSparse() {
    sparse_.reserve(count_ + 1);
    for (size_t slot = 0; slot < rows_.size(); ++slot)
        if (rows_[slot] >= 0) sparse_.emplace(qint64(quint64(base_) + slot), rows_[slot]);
    rows_.clear();
    rows_.shrink_to_fit();
    dense_ = false;
}

}  // namespace db
