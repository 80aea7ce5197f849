/*
 * Sorts field types into integer, float, date and text families by comparing against fixed lists;
 * ftUnknown, ftBoolean and the byte kinds belong to none of them.
 */
#include "TFieldType.h"

namespace db {

bool IsIntegerKind(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc || type == ftLargeint;
}

bool IsFloatKind(TFieldType type) { return type == ftFloat || type == ftCurrency || type == ftBCD; }

bool IsDateKind(TFieldType type) { return type == ftDate || type == ftTime || type == ftDateTime; }

bool IsTextKind(TFieldType type) {
    return type == ftString || type == ftWideString || type == ftFixedChar || type == ftMemo;
}

}  // namespace db
