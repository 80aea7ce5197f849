#pragma once

#include "TFieldType.h"
#include "TRowStore.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace db {

// A value of any kind converted to the form that a field of `type` holds
// (see TField.h), as the platform converts a variant assignment: text to and
// from numbers ("." or "," as decimal separator), dates to and from OLE
// Automation doubles, booleans as -1/0 in numbers and "True"/"False" in text.
// A null value stays null. Raises EDatabaseError when the value cannot be
// converted.
QVariant ConvertToFieldType(const QVariant& value, TFieldType type);

// The text of a value held by a field of `type`, as a grid shows it: dates
// "dd.MM.yyyy H:mm:ss" (the time omitted at midnight, ftDate only the date,
// ftTime only the time), booleans "True"/"False", floats in their shortest
// exact form, everything else as text. NULL gives "".
QString FieldValueText(const QVariant& value, TFieldType type);

// A stored cell in the form of a field of `type`. A cell of another kind
// (SQLite lets any column hold any kind) is converted when it can be and
// given in its own form otherwise.
QVariant CellToVariant(const TCell& cell, TFieldType type);

// True when a stored cell read through a field of `from` may be copied as it
// is into a field of `to`: where assigning it (CellToVariant,
// ConvertToFieldType, AddToRow) gives back the very same cell, and texts and
// bytes between text and byte fields, which keep their kind and bytes (UTF-8
// or not) where assigning them would go through QString.
bool CellCopiesUnchanged(const TCell& cell, TFieldType from, TFieldType to);

// CellCopiesUnchanged for one pair of field types, worked out once: a copy
// of a column into another asks it for every cell. The default rule copies
// only NULLs, which every pair does.
class TCopyRule {
public:
    TCopyRule() = default;
    TCopyRule(TFieldType from, TFieldType to);

    TFieldType From() const { return from_; }
    TFieldType To() const { return to_; }
    bool Copies(const TCell& cell) const {
        switch (cell.Kind) {
        case TCellKind::Null: return true;
        case TCellKind::Integer: return cell.Integer >= minInteger_ && cell.Integer <= maxInteger_;
        case TCellKind::Float: return floats_;
        case TCellKind::Text:
        case TCellKind::Bytes: return bytes_;
        case TCellKind::DateTime:
            return dates_ == TDates::Any || (dates_ == TDates::Midnights && IsMidnight(cell.Integer));
        }
        return false;
    }

private:
    enum class TDates : quint8 { None, Midnights, Any };
    static bool IsMidnight(qint64 msecs) {
        constexpr qint64 day = 86400000;
        return ((msecs % day) + day) % day == 0;
    }

    TFieldType from_ = ftUnknown;
    TFieldType to_ = ftUnknown;
    qint64 minInteger_ = 1;  // an empty range: no integer copies
    qint64 maxInteger_ = 0;
    bool floats_ = false;
    bool bytes_ = false;  // texts and bytes
    TDates dates_ = TDates::None;
};

// True when the bytes are UTF-8 that QString::fromUtf8 takes as they are (no
// overlong forms, surrogates or code points past U+10FFFF): the answer of
// QByteArrayView::isValidUtf8, found faster for the Latin and Cyrillic texts
// of a row.
bool IsWellFormedUtf8(const char* data, qsizetype size);

// Adds a value already in the form of a field of `type` to a row encoding.
void AddToRow(TRowWriter& row, const QVariant& value, TFieldType type);

// Milliseconds since 1970 of a wall-clock date and time, and back (UTC).
qint64 DateTimeToMsecs(const QDateTime& value);
QDateTime MsecsToDateTime(qint64 msecs);

// Parses the date/time texts that databases and people write:
// "yyyy-MM-dd[ HH:mm[:ss[.zzz]]]" ("T" allowed between), "dd.MM.yyyy[ H:mm[:ss]]"
// and "H:mm[:ss[.zzz]]" (a time alone falls on 1899-12-30). Invalid when none fits.
QDateTime ParseDateTimeText(QStringView text);
QDateTime ParseDateTimeText(QByteArrayView utf8);  // the same for UTF-8 text
// DateTimeToMsecs(ParseDateTimeText(utf8)); nullopt where the text is no date.
// The forms SQLite files hold are read without building a QDateTime.
std::optional<qint64> ParseDateTimeMsecs(QByteArrayView utf8);

// Year, month, day and milliseconds into the day of DateTimeToMsecs's count,
// and back; the civil calendar of QDate (proleptic Gregorian) for years 1..9999.
qint64 CivilToMsecs(int year, int month, int day, int msecsOfDay);
void MsecsToCivil(qint64 msecs, int& year, int& month, int& day, int& msecsOfDay);

}  // namespace db
