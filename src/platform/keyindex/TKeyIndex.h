#pragma once

#include <QtGlobal>
#include <optional>
#include <unordered_map>
#include <vector>

// One integer column of a table: from a key value to the first row that
// holds it, and a number recorded with that row (in the key map the row's
// other key, so that a lookup need not read the row). Keys of a table are
// near one another as a rule (a table's kod values), so they live in a flat
// array indexed by value, kept no wider than a few times the number of keys;
// a key far from the others goes to a hash table instead, and moves into the
// array once the array reaches it.
class TKeyIndex {
public:
    struct TEntry {
        int Row = -1;  // -1: no row holds the value
        qint32 Payload = 0;
    };

    std::optional<int> Find(qint64 value) const {
        const TEntry* entry = FindEntry(value);
        return entry ? std::optional<int>(entry->Row) : std::nullopt;
    }

    const TEntry* FindEntry(qint64 value) const {
        if (Covers(value)) {
            const TEntry& entry = slots_[size_t(Offset(value))];
            return entry.Row < 0 ? nullptr : &entry;
        }
        if (far_.empty()) return nullptr;
        const auto it = far_.find(value);
        return it == far_.end() ? nullptr : &it->second;
    }

    // Keeps the first row recorded for a value: later ones are ignored.
    void Add(qint64 value, int row, qint32 payload = 0);

    void Clear();

private:
    // As unsigned: a value below base_ lies far beyond any width.
    quint64 Offset(qint64 value) const { return quint64(value) - quint64(base_); }
    bool Covers(qint64 value) const { return Offset(value) < slots_.size(); }
    void Widen(qint64 value);

    qint64 base_ = 0;  // the value of slots_[0]
    std::vector<TEntry> slots_;
    std::unordered_map<qint64, TEntry> far_;
    qint64 count_ = 0;
};
