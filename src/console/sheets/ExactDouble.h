#pragma once

#include <QVariant>
#include <optional>

// The double that an exact number's decimal text (a db::ftFMTBcd value)
// stands for, when the double gives back the same number: its shortest
// form has the same digits. Nothing for any other value, and for a text
// that a double holds only approximately (123456789012345678.91,
// 18446744073709551615), which is then written as its text.
std::optional<double> ExactDouble(const QVariant& value);
