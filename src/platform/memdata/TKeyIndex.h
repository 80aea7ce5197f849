#pragma once

#include <QtGlobal>
#include <optional>
#include <unordered_map>
#include <vector>

// One column of one table of the key map: from a key value to the first row
// that holds it. Keys of a table are near one another as a rule (a table's
// kod values), so they live in a flat array indexed by value, kept no wider
// than a few times the number of keys; a key far from the others goes to a
// hash table instead, and moves into the array once the array reaches it.
class TKeyIndex {
public:
    std::optional<int> Find(qint32 value) const
    {
        const qint64 offset = qint64(value) - base_;
        if (offset >= 0 && offset < qint64(slots_.size())) {
            const int row = slots_[size_t(offset)];
            return row < 0 ? std::nullopt : std::optional<int>(row);
        }
        if (far_.empty()) return std::nullopt;
        const auto it = far_.find(value);
        return it == far_.end() ? std::nullopt : std::optional<int>(it->second);
    }

    // Keeps the first row recorded for a value: later ones are ignored.
    void Add(qint32 value, int row);

    void Clear();

private:
    bool Covers(qint32 value) const
    {
        const qint64 offset = qint64(value) - base_;
        return offset >= 0 && offset < qint64(slots_.size());
    }
    void Widen(qint32 value);

    qint64 base_ = 0;             // the value of slots_[0]
    std::vector<int> slots_;      // row, or -1
    std::unordered_map<qint32, int> far_;
    qint64 count_ = 0;
};
