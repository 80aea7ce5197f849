#pragma once

#include <QtGlobal>
#include <cassert>
#include <vector>

namespace vostrel {

// splitmix64: the same sequence for the same seed on every machine and every
// library version (the standard distributions give no such promise).
class TRandom {
public:
    explicit TRandom(quint64 seed) : state_(seed) {}

    quint64 Next() {
        quint64 z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, n), n > 0 (Lemire's multiply-shift, without rejection).
    quint64 Below(quint64 n) {
        assert(n > 0);
        return static_cast<quint64>((static_cast<unsigned __int128>(Next()) * n) >> 64);
    }

    // Uniform in [low, high].
    qint64 Between(qint64 low, qint64 high) {
        assert(low <= high);
        return low + static_cast<qint64>(Below(static_cast<quint64>(high - low) + 1));
    }

    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }  // [0, 1)
    bool Chance(double p) { return Unit() < p; }

    template <typename T>
    const T& Pick(const std::vector<T>& items) {
        assert(!items.empty());
        return items[Below(items.size())];
    }

private:
    quint64 state_;
};

}  // namespace vostrel
