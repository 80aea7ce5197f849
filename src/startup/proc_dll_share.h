#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// The exchange record handed to the start-up library. Its layout is part of
// the library's interface: 4 reserved bytes, six slots of 256 bytes, six
// 32-bit lengths; 1,564 bytes in all. Slots carry UTF-8 bytes.
struct TDllString {
    std::uint8_t Reserved[4] = {};
    std::uint8_t Slots[6][256] = {};
    std::int32_t Lengths[6] = {};

    QString GetSlot(int n) const;                 // first length(n) bytes; <= 0 gives ""
    void SetSlot(int n, const QString& text);     // caller keeps n in 1..6 and the text within 256 bytes
};

static_assert(sizeof(TDllString) == 1564);
static_assert(offsetof(TDllString, Slots) == 4);
static_assert(offsetof(TDllString, Lengths) == 1540);

constexpr int SlotCapacity = 256;
bool FitsSlot(const QString& text);                 // its UTF-8 form is at most 256 bytes
