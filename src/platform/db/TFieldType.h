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
};

bool IsIntegerKind(TFieldType type);  // ftSmallint, ftInteger, ftWord, ftAutoInc, ftLargeint
bool IsFloatKind(TFieldType type);    // ftFloat, ftCurrency, ftBCD
bool IsDateKind(TFieldType type);     // ftDate, ftTime, ftDateTime
bool IsTextKind(TFieldType type);     // ftString, ftWideString, ftFixedChar, ftMemo

}  // namespace db
