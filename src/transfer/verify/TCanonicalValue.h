#pragma once

#include "TStoredTable.h"

#include <QString>
#include <string>
#include <string_view>

// The one form in which the check compares a source value with a
// destination value, for the class of the destination's column: a tag byte,
// then its payload. Rules of the check's own, free of any locale:
//   'N' NULL
//   'I' an integer (8 bytes); booleans as 0 and 1
//   'R' a double, to the bit (its 8 bytes)
//   'F' a 4-byte float, as its 6 significant digits
//   'D' a decimal, by its exact text (no leading or trailing zeros); inf, -inf
//       and nan as those words
//   'd' a date and time, milliseconds since 1970-01-01 (8 bytes)
//   'T' text bytes; 'B' blob bytes. A SQLite destination keeps the storage
//       class of what it was given; a server's column gives its own.
// Texts of CHAR(n) columns are taken without trailing blanks, which a server
// strips.
namespace CheckValue {

enum class TMode {
    Expected,  // what a column `to` holds once given the value (the platform's assignment rules)
    Stored,    // what the destination's column `to` holds: `from` is `to`
};

// Appends the canonical form of `value` of column `from` of `table`, for a
// column `to` of a destination that keeps storage classes or not. False,
// with `failure` saying why, when an expected value cannot be converted; a
// stored value that does not fit its column is given as it is stored.
bool Append(const TStoredTable& table, const TStoredValue& value, const TCheckColumn& from, const TCheckColumn& to,
            bool keepsClass, TMode mode, std::string& out, QString& failure);

// The integer a key or link column holds; false when it holds none.
bool KeyOf(const TStoredTable& table, const TStoredValue& value, qint64& key);

// Canonical forms built here.
void AppendNull(std::string& out);
void AppendInteger(qint64 value, std::string& out);

bool IsNull(std::string_view canonical);
// Zero and negative dates (up to 1899-12-30 00:00, day 0 of the OLE
// calendar), and numbers up to 0: the values the zero-date rule clears.
bool IsDayZeroOrBefore(std::string_view canonical);
// An empty text or blob: what the empty-string rule clears.
bool IsEmptyText(std::string_view canonical);

// As a difference text shows it: NULL, numbers, texts in quotes (bytes that
// are not UTF-8 as \xNN), blobs as X'…', dates "yyyy-MM-dd HH:mm:ss.zzz".
QString Show(std::string_view canonical);

}  // namespace CheckValue
