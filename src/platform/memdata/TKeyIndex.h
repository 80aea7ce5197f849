#pragma once

#include <QtGlobal>
#include <optional>
#include <unordered_map>
#include <vector>

// One column of one table of the key map: from a key value to the first row
// that holds it, and a number recorded with that row (the row's other key,
// so that a lookup need not read the row). Keys of a table are near one
// another as a rule (a table's kod values), so they live in a flat array
// indexed by value, kept no wider than a few times the number of keys; a key
// far from the others goes to a hash table instead, and moves into the array
// once the array reaches it.
class TKeyIndex {
public:
    struct TEntry {
        int Row = -1;  // -1: no row holds the value
        qint32 Payload = 0;
    };

    std::optional<int> Find(qint32 value) const {
        const TEntry* entry = FindEntry(value);
        return entry ? std::optional<int>(entry->Row) : std::nullopt;
    }

    const TEntry* FindEntry(qint32 value) const {
        const qint64 offset = qint64(value) - base_;
        if (offset >= 0 && offset < qint64(slots_.size())) {
            const TEntry& entry = slots_[size_t(offset)];
            return entry.Row < 0 ? nullptr : &entry;
        }
        if (far_.empty()) return nullptr;
        const auto it = far_.find(value);
        return it == far_.end() ? nullptr : &it->second;
    }

    // Keeps the first row recorded for a value: later ones are ignored.
    void Add(qint32 value, int row, qint32 payload = 0);

    void Clear();

private:
    bool Covers(qint32 value) const {
        const qint64 offset = qint64(value) - base_;
        return offset >= 0 && offset < qint64(slots_.size());
    }
    void Widen(qint32 value);

    qint64 base_ = 0;  // the value of slots_[0]
    std::vector<TEntry> slots_;
    std::unordered_map<qint32, TEntry> far_;
    qint64 count_ = 0;
};
