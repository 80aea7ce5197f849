#include "TKeyIndex.h"

#include <algorithm>
#include <limits>

namespace {

// The array may be this much wider than the keys it holds.
constexpr qint64 SpareFactor = 4;
constexpr qint64 SpareSlots = 1024;
// The array stays within these values, so that its bounds never overflow;
// keys beyond them are always far.
constexpr qint64 Lowest = std::numeric_limits<qint64>::min() / 2;
constexpr qint64 PastHighest = std::numeric_limits<qint64>::max() / 2;

}  // namespace

void TKeyIndex::Add(qint64 value, int row, qint32 payload) {
    if (FindEntry(value)) return;
    ++count_;
    if (!Covers(value)) Widen(value);
    if (Covers(value))
        slots_[size_t(Offset(value))] = {row, payload};
    else
        far_.emplace(value, TEntry{row, payload});
}

// Grows the array to reach `value`, unless that would make it too wide. It
// grows by at least its own width on the side it grows, so that keys that
// arrive in order, ascending or descending, cost amortised constant time.
void TKeyIndex::Widen(qint64 value) {
    if (value < Lowest || value >= PastHighest) return;
    const qint64 width = qint64(slots_.size());
    const qint64 limit = SpareFactor * count_ + SpareSlots;
    qint64 low = slots_.empty() ? value : std::min<qint64>(base_, value);
    qint64 high = slots_.empty() ? qint64(value) + 1 : std::max<qint64>(base_ + width, qint64(value) + 1);
    if (high - low > limit) return;
    const qint64 room = std::max<qint64>(width, 64);
    if (!slots_.empty() && value < base_)
        low = std::max(Lowest, std::max(low - room, high - limit));
    else
        high = std::min(PastHighest, std::min(high + room, low + limit));

    std::vector<TEntry> slots(size_t(high - low));
    if (!slots_.empty()) std::copy(slots_.begin(), slots_.end(), slots.begin() + (base_ - low));
    slots_.swap(slots);
    base_ = low;
    for (auto it = far_.begin(); it != far_.end();) {
        if (Covers(it->first)) {
            slots_[size_t(Offset(it->first))] = it->second;
            it = far_.erase(it);
        } else {
            ++it;
        }
    }
}

void TKeyIndex::Clear() {
    base_ = 0;
    slots_.clear();
    slots_.shrink_to_fit();
    far_.clear();
    count_ = 0;
}
