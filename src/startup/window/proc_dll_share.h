#pragma once

#include <QByteArray>
#include <QString>
#include <bit>
#include <cstddef>
#include <cstdint>

// The exchange record handed to the start-up library. Its layout is part of
// the library's interface: 4 reserved bytes, six slots of 256 bytes, six
// 32-bit lengths; 1,564 bytes in all. Slots carry UTF-8 bytes.
struct TDllString {
    std::uint8_t Reserved[4] = {};
    std::uint8_t Slots[6][256] = {};
    std::int32_t Lengths[6] = {};

    QString GetSlot(int n) const;              // first length(n) bytes; <= 0 gives ""
    void SetSlot(int n, const QString& text);  // caller keeps n in 1..6 and the text within 256 bytes
};

static_assert(sizeof(TDllString) == 1564);
static_assert(offsetof(TDllString, Slots) == 4);
static_assert(offsetof(TDllString, Lengths) == 1540);
static_assert(offsetof(TDllString, Slots[0]) == 4);
static_assert(offsetof(TDllString, Slots[1]) == 260);
static_assert(offsetof(TDllString, Slots[2]) == 516);
static_assert(offsetof(TDllString, Slots[3]) == 772);
static_assert(offsetof(TDllString, Slots[4]) == 1028);
static_assert(offsetof(TDllString, Slots[5]) == 1284);
static_assert(offsetof(TDllString, Lengths[0]) == 1540);
static_assert(offsetof(TDllString, Lengths[1]) == 1544);
static_assert(offsetof(TDllString, Lengths[2]) == 1548);
static_assert(offsetof(TDllString, Lengths[3]) == 1552);
static_assert(offsetof(TDllString, Lengths[4]) == 1556);
static_assert(offsetof(TDllString, Lengths[5]) == 1560);
static_assert(std::endian::native == std::endian::little, "lengths are little-endian");

constexpr int SlotCapacity = 256;
bool FitsSlot(const QString& text);  // its UTF-8 form is at most 256 bytes

// ---- The start-up library's entry points ----------------------------------

class QApplication;
struct TdxEditStyleController;
struct TImageList;
namespace db {
class TADOConnection;
}

#define PORTVANE_EXPORT extern "C" __attribute__((visibility("default")))

// Database choice. Slot 1 holds the program's display name and slot 2 its
// executable; on a true result slots 2-6 hold location, user name,
// password, provider and driver, and *kind the database kind.
PORTVANE_EXPORT bool PortvaneBasaSelect(QApplication* application, TdxEditStyleController* style, TImageList* images,
                                        TDllString* record, std::int32_t* kind);

// Login on an open connection, in three forms: after the third out-value
// the 9-parameter form passes a fourth (std::int32_t*), the 10-parameter
// form a fourth and a fifth. The library reads the extra ones only when the
// connection's version number selects that form (LoginParameterCount).
// Out-values: administrator flag (nonzero: administrator), the user's kod,
// the user's group kod, the user's KodMaster, the version number that the
// library read. True when the login was accepted.
PORTVANE_EXPORT bool PortvanePassShow(QApplication* application, db::TADOConnection* connection,
                                      TdxEditStyleController* style, TImageList* images, TDllString* record,
                                      std::uint8_t* isAdmin, std::int32_t* userKod, std::int32_t* groupKod, ...);

// 8, 9 or 10: the login form that a database version number selects.
constexpr int LoginParameterCount(std::int32_t versionNumber) {
    return versionNumber >= 1012600 ? 10 : versionNumber >= 1011800 ? 9 : 8;
}

struct TPortvane {
    decltype(&PortvaneBasaSelect) BasaSelect = nullptr;
    decltype(&PortvanePassShow) PassShow = nullptr;
};

constexpr char PortvaneFileName[] = "libPortvane.so";

// The start-up library in folder, loaded on first use and kept for the
// life of the process. Raises std::runtime_error with the loader's message
// when the file or an entry point is missing.
const TPortvane& LoadPortvane(const QString& folder);
