/*
 * Turns database values into tagged byte strings, so that what the source should have become and
 * what the destination holds can be compared byte by byte. Append writes a tag (N, I, R, F, D, d,
 * T or B) and a payload chosen by the destination column's class. In Expected mode it first
 * converts the value the way a transfer would, and reports a value that cannot be converted;
 * otherwise it converts little and writes a misfit in its raw form. The small parsers above it do
 * the reading of numbers, decimals and dates, and the functions after it take finished strings
 * apart again for tests and display.
 */
#include "TCanonicalValue.h"

#include <QDate>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace CheckValue {

namespace {

constexpr qint64 MsecsPerDay = 86400000;
// 1899-12-30, day 0 of the OLE calendar, in days since 1970-01-01.
constexpr qint64 OleEpochDay = -25569;

// The payload is the value's eight bytes in the machine's own order, nine bytes with the tag. Such
// strings can be tested for equality on one machine, but their byte order says nothing about which
// number is larger.
void Put8(std::string& out, char tag, qint64 value) {
    char bytes[8];
    std::memcpy(bytes, &value, sizeof bytes);
    out.push_back(tag);
    out.append(bytes, sizeof bytes);
}

// Reads back what Put8 wrote. The length is not checked here, so the caller must have seen a Put8
// tag (I, R or d) first.
qint64 Get8(std::string_view canonical) {
    qint64 value = 0;
    std::memcpy(&value, canonical.data() + 1, sizeof value);
    return value;
}

// For a Real value the Number field holds the bit pattern of the double, so the bytes are copied;
// a numeric cast would turn the pattern itself into a huge number.
double RealOf(const TStoredValue& value) {
    double real = 0;
    std::memcpy(&real, &value.Number, sizeof real);
    return real;
}

// The result is a view into the caller's bytes, not a copy. Blank means a space or the codes 9 to
// 13, whatever the locale.
std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

QString Quote(std::string_view text) { return "«" + QString::fromUtf8(text.data(), qsizetype(text.size())) + "»"; }

// A number as the platform reads it from a text: an integer, else a
// decimal with "." or "," before its fraction.
struct TNumber {
    // Tells which of the next two fields counts. Integers are kept apart from doubles because a
    // double holds whole numbers exactly only up to 2^53.
    bool Integral = false;
    qint64 Integer = 0;
    double Real = 0;
    double AsReal() const { return Integral ? double(Integer) : Real; }
};

// The whole trimmed text must be a number: "12,5" gives 12.5, while "1,234.5" becomes "1.234.5"
// and is refused at the second point. Empty or blank text gives nullopt.
std::optional<TNumber> ParseNumber(std::string_view text) {
    text = Trimmed(text);
    // std::from_chars accepts a leading minus but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    TNumber number;
    const char* end = text.data() + text.size();
    // Success needs every character used. "12,5" stops at the comma with 12 already in Integer,
    // which does no harm as Integral stays false. An integer too large for 64 bits also falls
    // through and is read as a double.
    if (const auto [at, error] = std::from_chars(text.data(), end, number.Integer); error == std::errc() && at == end) {
        number.Integral = true;
        return number;
    }
    std::string dotted(text);
    for (char& c : dotted)
        if (c == ',') c = '.';
    const auto [at, error] = std::from_chars(dotted.data(), dotted.data() + dotted.size(), number.Real);
    if (error != std::errc() || at != dotted.data() + dotted.size()) return std::nullopt;
    return number;
}

// A blob is read as text here, since its bytes may spell a number. NULL and unreadable text both
// give nullopt.
std::optional<TNumber> NumberOf(const TStoredTable& table, const TStoredValue& value) {
    TNumber number;
    switch (value.Class) {
    case TStoredClass::Integer:
        number.Integral = true;
        number.Integer = value.Number;
        return number;
    case TStoredClass::Real: number.Real = RealOf(value); return number;
    case TStoredClass::Text:
    case TStoredClass::Blob: return ParseNumber(table.Bytes(value));
    case TStoredClass::Null: break;
    }
    return std::nullopt;
}

// The words are tried first, then any number, where everything but zero is true: "TRUE", "1" and
// "-1" are true, "0,0" is false, and "yes" gives nullopt.
std::optional<bool> BooleanOf(const TStoredTable& table, const TStoredValue& value) {
    if (value.Class == TStoredClass::Text || value.Class == TStoredClass::Blob) {
        const QString text = QString::fromUtf8(table.Bytes(value).data(), qsizetype(value.Size)).trimmed();
        if (text.compare("true", Qt::CaseInsensitive) == 0) return true;
        if (text.compare("false", Qt::CaseInsensitive) == 0) return false;
    }
    const std::optional<TNumber> number = NumberOf(table, value);
    if (!number) return std::nullopt;
    return number->AsReal() != 0.0;
}

// Without a precision std::to_chars writes the shortest text that reads back as the same double.
// The buffer is sized for the fixed format, where the largest doubles take 309 digits and the
// smallest more than 320 characters.
std::string RealText(double value, std::chars_format format) {
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

// A decimal text without sign noise and leading or trailing zeros ("-0012.50"
// is "-12.5", "-0.0" is "0"); nullopt when the text is no plain decimal.
std::optional<std::string> NormalDecimal(std::string_view text) {
    // Exponents are refused, which is why callers pass doubles through the fixed format. ".5"
    // becomes "0.5" and "5." becomes "5", so equal numbers end up as equal texts.
    text = Trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        for (char c : part)
            if (c < '0' || c > '9') return false;
        return true;
    };
    if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction)) return std::nullopt;
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    std::string result = whole.empty() ? std::string("0") : std::string(whole);
    if (!fraction.empty()) result += "." + std::string(fraction);
    // Checked after the zeros are gone, so "-0.00" has already shrunk to "0" and gets no sign.
    if (negative && result != "0") result.insert(result.begin(), '-');
    return result;
}

// "inf", "-inf" or "nan" for a double that is no number of digits: a file
// keeps them in a DECIMAL column, and only the same one may match them.
std::optional<std::string> NonFiniteText(double value) {
    if (std::isnan(value)) return std::string("nan");
    if (std::isinf(value)) return std::string(value < 0 ? "-inf" : "inf");
    return std::nullopt;
}

// Rounded half away from zero to `scale` digits after the point, as a
// server stores a number in a DECIMAL column. `text` is a NormalDecimal.
std::string RoundDecimal(const std::string& text, int scale) {
    // Works on the digits, so no binary rounding creeps in: "2.345" with scale 2 looks at the 5,
    // keeps "2.34" and raises it to "2.35". The scale must not be negative, as it is cast to
    // size_t.
    const size_t point = text.find('.');
    if (point == std::string::npos || text.size() - point - 1 <= size_t(scale)) return text;
    const bool up = text[point + 1 + size_t(scale)] >= '5';
    std::string kept = text.substr(0, scale == 0 ? point : point + 1 + size_t(scale));
    if (up) {
        size_t i = kept.size();
        for (;;) {
            // The carry ran past the first digit, so a new leading 1 goes in after any sign.
            // "-9.96" with scale 1 keeps "-9.9", turns into "-0.0" while carrying, then "-10.0",
            // and leaves as "-10".
            if (i == 0 || kept[i - 1] == '-') {
                kept.insert(i, 1, '1');
                break;
            }
            --i;
            if (kept[i] == '.') continue;
            if (kept[i] < '9') {
                ++kept[i];
                break;
            }
            kept[i] = '0';
        }
    }
    // Rounding can leave new trailing zeros or a negative zero ("-0.04" with scale 1 keeps
    // "-0.0"), so the text is normalized again.
    return NormalDecimal(kept).value_or(kept);
}

// Reads 1..maxDigits digits at text[pos]; -1 when there are none.
int Digits(std::string_view text, size_t& pos, int maxDigits) {
    // Moves pos past the digits it took and leaves it alone when there are none. The callers ask
    // for four digits at most, so the int cannot overflow.
    int value = 0, count = 0;
    while (pos < text.size() && count < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos++] - '0');
        ++count;
    }
    return count == 0 ? -1 : value;
}

// Moves pos only when the character is there, so callers can try one separator after another at
// the same place.
bool Skip(std::string_view text, size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) return ++pos, true;
    return false;
}

// "H:mm[:ss[.fff…]]" at text[pos]: milliseconds into the day (more digits
// of the fraction are cut off); -1 when it does not fit.
qint64 TimeAt(std::string_view text, size_t& pos) {
    // For example "9:05:07.5" gives 32707500. On success pos stands after the time, and the caller
    // decides whether more text may follow.
    const int hour = Digits(text, pos, 2);
    if (hour < 0 || !Skip(text, pos, ':')) return -1;
    const int minute = Digits(text, pos, 2);
    int second = 0, msec = 0;
    if (Skip(text, pos, ':')) {
        second = Digits(text, pos, 2);
        if (Skip(text, pos, '.')) {
            const size_t start = pos;
            msec = Digits(text, pos, 3);
            if (msec < 0) return -1;
            // Scales a short fraction to milliseconds: ".5" reads 5 from one digit and is
            // multiplied twice to 500.
            for (size_t digits = pos - start; digits < 3; ++digits) msec *= 10;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        }
    }
    // Also catches the -1 that Digits returns for a missing minute or second, as in "9:05:".
    if (hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return -1;
    return ((qint64(hour) * 60 + minute) * 60 + second) * 1000 + msec;
}

// The date and time texts databases and people write: "yyyy-MM-dd[ HH:mm[:ss[.fff]]]"
// ("T" allowed before the time), "dd.MM.yyyy[ H:mm[:ss]]", and a time alone,
// which falls on 1899-12-30. Milliseconds since 1970.
std::optional<qint64> ParseDate(std::string_view text) {
    // The character after the first number decides the form: ":" a time alone, "-" year first, "."
    // day first. Anything else leaves the date invalid and gives nullopt.
    text = Trimmed(text);
    size_t pos = 0;
    const int first = Digits(text, pos, 4);
    if (first < 0) return std::nullopt;
    if (pos < text.size() && text[pos] == ':') {
        // The number just read was the hour, so the time is read again from the start.
        pos = 0;
        const qint64 time = TimeAt(text, pos);
        if (time < 0 || pos != text.size()) return std::nullopt;
        return OleEpochDay * MsecsPerDay + time;
    }
    QDate date;
    if (Skip(text, pos, '-')) {
        const int month = Digits(text, pos, 2);
        if (month < 0 || !Skip(text, pos, '-')) return std::nullopt;
        date = QDate(first, month, Digits(text, pos, 2));
    } else if (Skip(text, pos, '.')) {
        const int month = Digits(text, pos, 2);
        if (month < 0 || !Skip(text, pos, '.')) return std::nullopt;
        date = QDate(Digits(text, pos, 4), month, first);
    }
    // This also rejects a missing day or year, which reached QDate as -1, and days that do not
    // exist, such as 30 February.
    if (!date.isValid()) return std::nullopt;
    qint64 time = 0;
    if (Skip(text, pos, ' ') || Skip(text, pos, 'T')) time = TimeAt(text, pos);
    // Text left over after the date or time makes the whole value no date, instead of being
    // dropped in silence.
    if (time < 0 || pos != text.size()) return std::nullopt;
    return (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * MsecsPerDay + time;
}

// An OLE Automation date: the whole days (toward zero) from 1899-12-30,
// the fraction's size the time of day, rounded to the millisecond.
std::optional<qint64> OleDate(double ole) {
    // Written as a negated range so that NaN, which fails every comparison, is refused too, before
    // the cast to an integer below.
    if (!(ole > -657435.0 && ole < 2958466.0)) return std::nullopt;  // years 100 to 9999
    double whole = 0;
    // The fraction counts forward within the day even for negative dates: -1.25 is day -1 at
    // 06:00, that is 1899-12-29 06:00.
    const double fraction = std::fabs(std::modf(ole, &whole));
    qint64 days = qint64(whole);
    qint64 msecs = std::llround(fraction * double(MsecsPerDay));
    if (msecs >= MsecsPerDay) {
        msecs -= MsecsPerDay;
        days += ole < 0 ? -1 : 1;
    }
    return (OleEpochDay + days) * MsecsPerDay + msecs;
}

// Numbers are taken as OLE dates, so the integer 1 is 1899-12-31; text and blobs are parsed as
// written dates.
std::optional<qint64> DateOf(const TStoredTable& table, const TStoredValue& value) {
    switch (value.Class) {
    case TStoredClass::Integer: return OleDate(double(value.Number));
    case TStoredClass::Real: return OleDate(RealOf(value));
    case TStoredClass::Text:
    case TStoredClass::Blob: return ParseDate(table.Bytes(value));
    case TStoredClass::Null: break;
    }
    return std::nullopt;
}

// C++ division cuts toward zero, which would put moments before 1970 on the wrong day: -1 ms must
// fall on day -1, not day 0.
qint64 FloorDiv(qint64 a, qint64 b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Trailing spaces of fixed-width text are dropped, so padding makes no difference in a comparison.
// The payload carries no length, so the caller must know where one value ends.
void AppendBytes(char tag, std::string_view bytes, bool fixed, std::string& out) {
    if (fixed)
        while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
    out.push_back(tag);
    out.append(bytes);
}

// The value as it is stored, in its own class.
void AppendRaw(const TStoredTable& table, const TStoredValue& value, bool fixed, std::string& out) {
    // The tag follows the stored class, so the integer 5 and the text "5" stay different here. A
    // real keeps its exact bits, including the sign of a zero.
    switch (value.Class) {
    case TStoredClass::Null: return AppendNull(out);
    case TStoredClass::Integer: return AppendInteger(value.Number, out);
    case TStoredClass::Real: return Put8(out, 'R', value.Number);
    case TStoredClass::Text: return AppendBytes('T', table.Bytes(value), fixed, out);
    case TStoredClass::Blob: return AppendBytes('B', table.Bytes(value), fixed, out);
    }
}

// The length of the well-formed UTF-8 sequence at text[i] (no overlong
// forms, surrogates or code points past U+10FFFF); 0 when there is none.
size_t Utf8SequenceAt(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length = 0;
    // Bounds for the second byte only, which is where overlong forms and surrogates show: after ED
    // a second byte of A0 would start U+D800, so it may go up to 9F only. Later bytes need just
    // the continuation pattern.
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return length;
}

// A number or date as the platform writes it into a text.
std::string TextOf(const TStoredTable& table, const TStoredValue& value) {
    // Append deals with NULL before it comes here, so what is left is text or a blob, whose bytes
    // are returned unchanged.
    if (value.Class == TStoredClass::Integer) return std::to_string(value.Number);
    if (value.Class == TStoredClass::Real) return RealText(RealOf(value), std::chars_format::general);
    return std::string(table.Bytes(value));
}

}  // namespace

void AppendNull(std::string& out) { out.push_back('N'); }
void AppendInteger(qint64 value, std::string& out) { Put8(out, 'I', value); }

// Returns false only in Expected mode, with the reason in failure and nothing added to out. In all
// other cases exactly one value is appended.
bool Append(const TStoredTable& table, const TStoredValue& value, const TCheckColumn& from, const TCheckColumn& to,
            bool keepsClass, TMode mode, std::string& out, QString& failure) {
    if (value.Class == TStoredClass::Null) {
        AppendNull(out);
        return true;
    }
    const bool expected = mode == TMode::Expected;
    const auto refuse = [&](const char* what) {
        if (expected) {
            failure = "значение " + Quote(TextOf(table, value)) + " не является " + what;
            return false;
        }
        AppendRaw(table, value, to.Class == TColumnClass::FixedText, out);
        return true;
    };
    // A boolean source is read as true or false before anything else.
    const bool boolean = to.Class == TColumnClass::Boolean || (expected && from.Class == TColumnClass::Boolean);
    switch (to.Class) {
    case TColumnClass::Any: AppendRaw(table, value, false, out); return true;
    case TColumnClass::Integer:
    case TColumnClass::Boolean: {
        if (boolean) {
            const std::optional<bool> truth = BooleanOf(table, value);
            if (!truth) return refuse("логическим значением");
            if (mode == TMode::Stored && value.Class != TStoredClass::Integer) return refuse("");
            // An expected boolean is reduced to 1 or 0, but a stored one keeps its number, so a
            // stored 2 does not pass for true.
            AppendInteger(mode == TMode::Stored ? value.Number : (*truth ? 1 : 0), out);
            return true;
        }
        if (value.Class == TStoredClass::Integer) {
            AppendInteger(value.Number, out);
            return true;
        }
        // Only an expected value is converted. A real or text found in an integer column stays
        // what it is and goes raw.
        const std::optional<TNumber> number = expected ? NumberOf(table, value) : std::nullopt;
        if (!number) return refuse("целым числом");
        if (number->Integral) {
            AppendInteger(number->Integer, out);
            return true;
        }
        // Banker's rounding, as the platform puts a float into an integer.
        const double rounded = std::nearbyint(number->Real);
        // The upper bound is 2^63, excluded because it no longer fits qint64, while -2^63 still
        // does. The negated form refuses NaN as well.
        if (!(rounded >= -9.2233720368547758e18 && rounded < 9.2233720368547758e18)) return refuse("целым числом");
        AppendInteger(qint64(rounded), out);
        return true;
    }
    case TColumnClass::Real:
    case TColumnClass::Single: {
        // Text counts as a stored number only where the destination does not keep the class it was
        // given; otherwise text in a real column is a difference.
        const bool stored = value.Class == TStoredClass::Real || value.Class == TStoredClass::Integer ||
                            (!keepsClass && value.Class == TStoredClass::Text);
        const std::optional<TNumber> number = expected || stored ? NumberOf(table, value) : std::nullopt;
        if (!number) return refuse("числом");
        // A server's 4-byte FLOAT given to a double column is that float, widened.
        const bool widened = expected && from.Class == TColumnClass::Single && to.Class == TColumnClass::Real;
        const double real = widened ? double(float(number->AsReal())) : number->AsReal();
        if (to.Class == TColumnClass::Single) {
            // Both sides are cut to six significant digits, so 123456.7 is written as "123457" and
            // differences beyond that are not seen.
            char buffer[64];
            const auto [end, error] =
                std::to_chars(buffer, buffer + sizeof buffer, float(real), std::chars_format::general, 6);
            out.push_back('F');
            out.append(buffer, error == std::errc() ? end : buffer);
            return true;
        }
        // A server writes -0 as 0.
        const double unsignedZero = real == 0.0 ? 0.0 : real;
        qint64 bits = 0;
        std::memcpy(&bits, &unsignedZero, sizeof bits);
        Put8(out, 'R', bits);
        return true;
    }
    case TColumnClass::Decimal: {
        // Each source takes the most exact road to decimal digits; a DECIMAL given as text never
        // passes through a double, which could not hold more than about 17 digits.
        std::optional<std::string> text;
        if (value.Class == TStoredClass::Integer) {
            text = std::to_string(value.Number);
        } else if (value.Class == TStoredClass::Real) {
            text = NonFiniteText(RealOf(value));
            if (!text) text = NormalDecimal(RealText(RealOf(value), std::chars_format::fixed));
        } else if (value.Class == TStoredClass::Text && from.Class == TColumnClass::Decimal) {
            // A server's DECIMAL, by its exact text.
            text = NormalDecimal(table.Bytes(value));
        }
        // Other texts and blobs are converted only when expected; a stored one falls through to
        // the raw form.
        if (!text && expected) {
            if (const std::optional<TNumber> number = NumberOf(table, value)) {
                text = number->Integral ? std::optional(std::to_string(number->Integer)) : NonFiniteText(number->Real);
                if (!text) text = NormalDecimal(RealText(number->Real, std::chars_format::fixed));
            }
        }
        if (!text) return refuse("числом");
        out.push_back('D');
        // "inf" and "nan" end in a letter, which keeps them away from rounding.
        const bool finite = text->back() >= '0' && text->back() <= '9';
        // Only the expected side is rounded: 2.345 for a column of scale 2 becomes "D2.35", while
        // a stored value keeps all its digits, so one that was not rounded differs.
        out += expected && finite && to.Scale >= 0 ? RoundDecimal(*text, to.Scale) : *text;
        return true;
    }
    case TColumnClass::Date:
    case TColumnClass::DateTime:
    case TColumnClass::Time: {
        const std::string_view bytes = value.Class == TStoredClass::Text ? table.Bytes(value) : std::string_view();
        // A server's zero date is no date at all.
        if (expected && Trimmed(bytes).substr(0, 10) == "0000-00-00") {
            AppendNull(out);
            return true;
        }
        // Bytes that merely spell a date are not a stored date, though DateOf would read them.
        if (!expected && value.Class == TStoredClass::Blob) return refuse("");
        std::optional<qint64> msecs = DateOf(table, value);
        if (!msecs) return refuse("датой");
        // Cuts the expected value to what the column can hold: a Date loses its time, a Time moves
        // to 1899-12-30. Stored values are not cut, so a time left in a Date column shows as a
        // difference.
        if (expected && to.Class == TColumnClass::Date) *msecs = FloorDiv(*msecs, MsecsPerDay) * MsecsPerDay;
        if (expected && to.Class == TColumnClass::Time)
            *msecs = OleEpochDay * MsecsPerDay + (*msecs - FloorDiv(*msecs, MsecsPerDay) * MsecsPerDay);
        Put8(out, 'd', *msecs);
        return true;
    }
    case TColumnClass::VarText:
    case TColumnClass::FixedText:
    case TColumnClass::Memo:
    case TColumnClass::Blob: {
        const bool fixed = to.Class == TColumnClass::FixedText;
        if (value.Class == TStoredClass::Text || value.Class == TStoredClass::Blob) {
            // A server's column holds its own class; SQLite keeps what it was given.
            const bool blob =
                keepsClass || !expected ? value.Class == TStoredClass::Blob : to.Class == TColumnClass::Blob;
            AppendBytes(blob ? 'B' : 'T', table.Bytes(value), fixed, out);
            return true;
        }
        if (!expected) {
            AppendRaw(table, value, fixed, out);
            return true;
        }
        // An expected number or real goes into a text column as its written form, so the integer 5
        // becomes "T5".
        const std::string text = TextOf(table, value);
        AppendBytes(to.Class == TColumnClass::Blob ? 'B' : 'T', text, fixed, out);
        return true;
    }
    }
    AppendRaw(table, value, false, out);
    return true;
}

// False for NULL and for anything that is no number, with key left untouched. An integer is taken
// in full 64 bits; a fraction is rounded half to even (2.5 gives 2) and must then fit 32 bits.
bool KeyOf(const TStoredTable& table, const TStoredValue& value, qint64& key) {
    const std::optional<TNumber> number = NumberOf(table, value);
    if (!number) return false;
    if (number->Integral) {
        key = number->Integer;
        return true;
    }
    const double rounded = std::nearbyint(number->Real);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return false;
    key = qint64(rounded);
    return true;
}

bool IsNull(std::string_view canonical) { return canonical.size() == 1 && canonical[0] == 'N'; }

// Zero and below count for numbers too, since a number stands for days from day 0. A time alone
// after midnight lies after day 0, so 1899-12-30 06:00 gives false.
bool IsDayZeroOrBefore(std::string_view canonical) {
    if (canonical.empty()) return false;
    switch (canonical[0]) {
    case 'd': return Get8(canonical) <= OleEpochDay * MsecsPerDay;
    case 'I': return Get8(canonical) <= 0;
    case 'R': {
        const qint64 bits = Get8(canonical);
        double real = 0;
        std::memcpy(&real, &bits, sizeof real);
        return real <= 0.0;
    }
    // Enough because NormalDecimal leaves zero as "0" alone, without sign or fraction.
    case 'D': return canonical.size() > 1 && (canonical[1] == '-' || canonical.substr(1) == "0");
    default: return false;
    }
}

// A fixed-width text of nothing but spaces counts as empty as well, since AppendBytes has stripped
// it to the bare tag.
bool IsEmptyText(std::string_view canonical) {
    return canonical.size() == 1 && (canonical[0] == 'T' || canonical[0] == 'B');
}

// Takes one value from Append and makes it readable; an empty string or an unknown tag gives an
// empty text.
QString Show(std::string_view canonical) {
    if (canonical.empty()) return QString();
    const std::string_view payload = canonical.substr(1);
    switch (canonical[0]) {
    case 'N': return "NULL";
    case 'I': return QString::number(Get8(canonical));
    case 'R': {
        const qint64 bits = Get8(canonical);
        double real = 0;
        std::memcpy(&real, &bits, sizeof real);
        return QString::fromStdString(RealText(real, std::chars_format::general));
    }
    case 'F':
    case 'D': return QString::fromLatin1(payload.data(), qsizetype(payload.size()));
    case 'd': {
        const qint64 msecs = Get8(canonical);
        // Rounding down keeps the time of day from going negative: -1 is shown as 1969-12-31
        // 23:59:59.999.
        const qint64 day = FloorDiv(msecs, MsecsPerDay);
        const QDate date = QDate(1970, 1, 1).addDays(day);
        const qint64 time = msecs - day * MsecsPerDay;
        return date.toString("yyyy-MM-dd") + QString::asprintf(" %02d:%02d:%02d.%03d", int(time / 3600000),
                                                               int(time / 60000 % 60), int(time / 1000 % 60),
                                                               int(time % 1000));
    }
    case 'T': {
        QString shown;
        for (size_t i = 0; i < payload.size();) {
            const size_t length = Utf8SequenceAt(payload, i);
            if (length == 0) {
                // A byte that starts no valid sequence is shown as its hex code and skipped alone,
                // so two broken texts that differ also look different.
                shown += QString::asprintf("\\x%02X", static_cast<unsigned char>(payload[i]));
                ++i;
                continue;
            }
            shown += QString::fromUtf8(payload.data() + i, qsizetype(length));
            i += length;
        }
        return "\"" + shown + "\"";
    }
    case 'B':
        return "X'" + QString::fromLatin1(QByteArray(payload.data(), qsizetype(payload.size())).toHex().toUpper()) +
               "'";
    }
    return QString();
}

}  // namespace CheckValue
