#pragma once

namespace db {

// The platform's field data types; the numbers are the platform's own, and
// the value rules depend on two of them (ftString = 1, ftWideString = 24).
enum TFieldType {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftFixedChar = 23,
    ftWideString = 24,
    ftLargeint = 25,
    // A number held as its exact decimal text: a server's DECIMAL or BIGINT
    // UNSIGNED read with TNumberForm::ExactText (see TBackend.h).
    ftFMTBcd = 37,
};

// Asked for every cell a row reads or writes: kept inline.
inline bool IsIntegerKind(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc || type == ftLargeint;
}
inline bool IsFloatKind(TFieldType type) { return type == ftFloat || type == ftCurrency || type == ftBCD; }
// Every kind that holds a number, ftFMTBcd's texts among them.
inline bool IsNumberKind(TFieldType type) { return IsIntegerKind(type) || IsFloatKind(type) || type == ftFMTBcd; }
inline bool IsDateKind(TFieldType type) { return type == ftDate || type == ftTime || type == ftDateTime; }
inline bool IsTextKind(TFieldType type) {
    return type == ftString || type == ftWideString || type == ftFixedChar || type == ftMemo;
}

}  // namespace db
