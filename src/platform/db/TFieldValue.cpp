/*
 * Converts values between variants, the types of fields and stored cells, and decides when a cell
 * can be copied without conversion. ConvertToFieldType brings a variant into the form its field
 * type holds, and AddToRow then writes that form as a cell; CellToVariant is the way back. Dates
 * are handled as wall-clock times marked UTC and stored as milliseconds from 1970, so no time zone
 * shifts them. The text parser has a fast path for the usual stored layouts and a full reader
 * behind it. TCopyRule describes the cells for which the round trip through a variant can be
 * skipped.
 */
#include "TFieldValue.h"

#include "CivilDays.h"
#include "EDatabaseError.h"
#include "OleDate.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace db {

namespace {

// The day that carries a bare time of day. ToDate puts ftTime values on it and InFieldForm looks
// for it, so both must use the same day.
const QDate kOleEpoch = OleEpochDate();
const qint64 kUnixEpochJulianDay = QDate(1970, 1, 1).toJulianDay();
constexpr qint64 kMsecsPerDay = 86400000;

QString TypeName(TFieldType type) {
    if (IsIntegerKind(type)) return "Integer";
    if (IsFloatKind(type)) return "Double";
    if (IsDateKind(type)) return "Date";
    if (type == ftBoolean) return "Boolean";
    if (IsTextKind(type)) return "String";
    if (type == ftFMTBcd) return "FMTBcd";
    return "Bytes";
}

// It never returns, and callers rely on that: they read an optional right after calling this for
// the empty case.
[[noreturn]] void CannotConvert(const QVariant& value, TFieldType type) {
    throw EDatabaseError(QString("Не удалось преобразовать значение типа (%1) в тип (%2): '%3'")
                             .arg(QString::fromLatin1(value.typeName()), TypeName(type), value.toString()));
}

// Bool is not among these types; NumberOf deals with it before asking here.
bool IsIntegerVariant(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
    }
}

bool IsDateVariant(const QVariant& value) {
    const int id = value.typeId();
    return id == QMetaType::QDateTime || id == QMetaType::QDate || id == QMetaType::QTime;
}

// Bytes are decoded as UTF-8, so a number or date that arrives as bytes is read like the same
// text.
QString TextOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QByteArray) return QString::fromUtf8(value.toByteArray());
    return value.toString();
}

// A number read from a variant: integral values stay exact.
struct TNumber {
    // Tells which of the two members below holds the number.
    bool Integral = false;
    qint64 Integer = 0;
    double Float = 0.0;
    // A 64-bit integer beyond 2^53 may be rounded here, so code that needs it exact reads Integer.
    double AsDouble() const { return Integral ? double(Integer) : Float; }
};

// Takes the date and time as the value shows them and only marks them UTC: 10:00 in local time
// stays 10:00. Converting to UTC instead would move the hours.
QDateTime AsWallClock(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QDate: return QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    case QMetaType::QTime: return QDateTime(kOleEpoch, value.toTime(), Qt::UTC);
    default: {
        const QDateTime dt = value.toDateTime();
        return QDateTime(dt.date(), dt.time(), Qt::UTC);
    }
    }
}

// The value held by a variant known to hold a T, without a conversion.
template <typename T>
const T& Held(const QVariant& value) {
    // Nothing checks the type here, so the caller must have tested typeId() first. The reference
    // is good only while the variant lives and is unchanged.
    return *static_cast<const T*>(value.constData());
}

// The two types in which fields hold integers are read directly; the rest take the variant's own
// conversion.
qint64 IntegerOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int: return Held<int>(value);
    case QMetaType::LongLong: return Held<qlonglong>(value);
    default: return value.toLongLong();
    }
}

double FloatOf(const QVariant& value) {
    return value.typeId() == QMetaType::Double ? Held<double>(value) : value.toDouble();
}

std::optional<TNumber> NumberOf(const QVariant& value) {
    TNumber number;
    if (value.typeId() == QMetaType::Bool) {
        number.Integral = true;
        // 1, not the platform's -1: MySQL flags and "= 1" tests expect it.
        number.Integer = value.toBool() ? 1 : 0;
        return number;
    }
    if (value.typeId() == QMetaType::ULongLong) {
        const qulonglong u = value.toULongLong();
        // Such a number has no signed 64-bit form, so it goes on as a double of at least 2^63,
        // which the range test in ToInteger refuses instead of letting it wrap to a negative.
        if (u > qulonglong(std::numeric_limits<qint64>::max())) {
            number.Float = double(u);
            return number;
        }
    }
    if (IsIntegerVariant(value)) {
        number.Integral = true;
        number.Integer = IntegerOf(value);
        return number;
    }
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        number.Float = FloatOf(value);
        return number;
    }
    if (IsDateVariant(value)) {
        // A date counts as its OLE day number, with the time of day as the fraction.
        number.Float = DateTimeToOle(AsWallClock(value));
        return number;
    }
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        // Whole numbers are tried first because a double would lose digits: "9007199254740993"
        // stays exact. Only then is a comma taken as the point, so "1,5" gives 1.5.
        QString text = TextOf(value).trimmed();
        bool ok = false;
        number.Integer = text.toLongLong(&ok);
        if (ok) {
            number.Integral = true;
            return number;
        }
        text.replace(',', '.');
        number.Float = QLocale::c().toDouble(text, &ok);
        if (ok) return number;
    }
    return std::nullopt;
}

QVariant ToInteger(const QVariant& value, TFieldType type) {
    const std::optional<TNumber> number = NumberOf(value);
    if (!number) CannotConvert(value, type);
    qint64 lowest = std::numeric_limits<qint32>::min();
    qint64 highest = std::numeric_limits<qint32>::max();
    // Types not named here, ftInteger and ftAutoInc, keep the 32-bit range set above.
    if (type == ftSmallint) lowest = -32768, highest = 32767;
    if (type == ftWord) lowest = 0, highest = 65535;
    if (type == ftLargeint) lowest = std::numeric_limits<qint64>::min(), highest = std::numeric_limits<qint64>::max();
    qint64 result = number->Integer;
    if (!number->Integral) {
        // Banker's rounding, as the platform rounds a float put into an integer.
        const double rounded = std::nearbyint(number->Float);
        // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The negated test also
        // refuses NaN, for which both comparisons are false. For ftLargeint double(highest) is
        // already 2^63 and adding 1.0 leaves it there, so the strict "<" keeps the cast below
        // within range.
        if (!(rounded >= double(lowest) && rounded < double(highest) + 1.0)) CannotConvert(value, type);
        result = qint64(rounded);
    }
    // Mainly for numbers that came as integers, since a rounded one has passed its test above:
    // 70000 for ftSmallint raises here.
    if (result < lowest || result > highest)
        throw EDatabaseError(QString("'%1' — недопустимое значение. Допустимый диапазон: от %2 до %3")
                                 .arg(value.toString())
                                 .arg(lowest)
                                 .arg(highest));
    // The variant's type is part of the field form: InFieldForm expects qlonglong for ftLargeint
    // and int for the other integer kinds.
    if (type == ftLargeint) return QVariant(qlonglong(result));
    return QVariant(int(result));
}

// True for a decimal number's text: a sign, digits, a point and digits.
bool IsDecimalText(QStringView text) {
    // The sign is optional, and digits may stand on one side of the point only: "5." and ".5"
    // pass. "-" and "." fail for want of a digit, and "1e5" fails on its letter.
    qsizetype pos = text.startsWith('-') || text.startsWith('+') ? 1 : 0;
    qsizetype digits = 0;
    bool point = false;
    for (; pos < text.size(); ++pos) {
        if (text[pos] >= '0' && text[pos] <= '9')
            ++digits;
        else if (text[pos] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits > 0;
}

// The exact decimal text of a number, which ftFMTBcd holds: texts as they
// are ("," taken as the point), integers by their digits, a double in its
// shortest form that reads back as the same double.
QVariant ToExactNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return value.toString();
    // True is -1 in this form, unlike the 1 that NumberOf gives.
    case QMetaType::Bool: return QString(value.toBool() ? "-1" : "0");
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Infinity and NaN have no decimal digits to write.
        if (!std::isfinite(number)) CannotConvert(value, ftFMTBcd);
        // The 'f' format writes no exponent, which IsDecimalText would refuse when the text is
        // assigned again.
        return QString::number(number, 'f', QLocale::FloatingPointShortest);
    }
    case QMetaType::QString: {
        // The digits are kept as written, trailing zeros included: " 1,50 " becomes "1.50".
        QString text = value.toString().trimmed();
        text.replace(',', '.');
        if (!IsDecimalText(text)) CannotConvert(value, ftFMTBcd);
        return text;
    }
    default: CannotConvert(value, ftFMTBcd);
    }
}

QVariant ToBoolean(const QVariant& value) {
    // The two words are tried before numbers. Other text must read as a number: "0" is false, "2"
    // is true and "yes" raises.
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QString text = TextOf(value).trimmed();
        if (text.compare("true", Qt::CaseInsensitive) == 0) return true;
        if (text.compare("false", Qt::CaseInsensitive) == 0) return false;
    }
    const std::optional<TNumber> number = NumberOf(value);
    if (!number) CannotConvert(value, ftBoolean);
    return number->AsDouble() != 0.0;
}

QVariant ToDate(const QVariant& value, TFieldType type) {
    QDateTime result;
    if (IsDateVariant(value)) {
        result = AsWallClock(value);
    } else if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        result = ParseDateTimeText(TextOf(value).trimmed());
    } else if (const std::optional<TNumber> number = NumberOf(value)) {
        // Dates and texts were taken above, so a number here is read as an OLE day number.
        result = OleToDateTime(number->AsDouble());
    }
    // Catches both text that could not be parsed and a value that is no number, since each leaves
    // the result invalid.
    if (!result.isValid()) CannotConvert(value, type);
    // The unused half is set to a fixed value, midnight or the OLE epoch day, which is the form
    // InFieldForm recognises.
    if (type == ftDate) result.setTime(QTime(0, 0));
    if (type == ftTime) result.setDate(kOleEpoch);
    return result;
}

// Character access for the parser below, which reads QString text and, for
// speed, the UTF-8 bytes that databases hand over (ASCII digits only there).
bool IsDigitAt(QStringView text, qsizetype pos) { return text[pos].isDigit(); }
int DigitAt(QStringView text, qsizetype pos) { return text[pos].digitValue(); }
bool IsCharAt(QStringView text, qsizetype pos, char c) { return text[pos] == QLatin1Char(c); }
bool IsDigitAt(QByteArrayView text, qsizetype pos) { return text[pos] >= '0' && text[pos] <= '9'; }
int DigitAt(QByteArrayView text, qsizetype pos) { return text[pos] - '0'; }
bool IsCharAt(QByteArrayView text, qsizetype pos, char c) { return text[pos] == c; }

// Reads 1..maxDigits decimal digits at text[pos]; -1 when there are none.
template <typename View>
int ReadNumber(View text, qsizetype& pos, int maxDigits) {
    // Stops after maxDigits even when more digits follow, and leaves them for the caller to trip
    // over: with a limit of 2, "123:00" gives 12 and the ":" expected next is not there. Callers
    // ask for four digits at most, so the value cannot overflow.
    int value = 0;
    int digits = 0;
    while (pos < text.size() && digits < maxDigits && IsDigitAt(text, pos)) {
        value = value * 10 + DigitAt(text, pos);
        ++pos;
        ++digits;
    }
    return digits == 0 ? -1 : value;
}

template <typename View>
bool Expect(View text, qsizetype& pos, char c) {
    // The position moves only on a match, so a caller can try one separator after another at the
    // same place.
    if (pos < text.size() && IsCharAt(text, pos, c)) {
        ++pos;
        return true;
    }
    return false;
}

// "H:mm[:ss[.zzz]]" at text[pos]; invalid time when it does not fit.
template <typename View>
QTime ReadTime(View text, qsizetype& pos) {
    const int hour = ReadNumber(text, pos, 2);
    if (hour < 0 || !Expect(text, pos, ':')) return QTime();
    const int minute = ReadNumber(text, pos, 2);
    int second = 0;
    int msec = 0;
    if (Expect(text, pos, ':')) {
        // May give -1 when no digits follow the colon; that is tested together with the minute
        // further down.
        second = ReadNumber(text, pos, 2);
        if (Expect(text, pos, '.')) {
            const qsizetype start = pos;
            msec = ReadNumber(text, pos, 3);
            if (msec < 0) return QTime();
            // Fills a short fraction up to milliseconds: ".5" reads 5 and becomes 500, ".25"
            // becomes 250. Digits after the third are skipped without rounding, so ".1239" gives
            // 123.
            for (qsizetype digits = pos - start; digits < 3; ++digits) msec *= 10;
            while (pos < text.size() && IsDigitAt(text, pos)) ++pos;
        }
    }
    if (minute < 0 || second < 0) return QTime();
    // QTime itself checks the ranges: an hour of 25 makes an invalid time, which the callers test
    // for.
    return QTime(hour, minute, second, msec);
}

template <typename View>
QDateTime ParseDateTime(View text) {
    qsizetype pos = 0;
    // This may be a year, an hour or a day; the separator after it decides. "2024-03-05" starts
    // with the year, "05.03.2024" with the day.
    const int first = ReadNumber(text, pos, 4);
    if (first < 0) return QDateTime();
    QDate date;
    if (pos < text.size() && IsCharAt(text, pos, ':')) {
        // A time alone is read again from the start, so that ReadTime applies its own limit of two
        // digits to the hour. It must fill the whole text and lands on the OLE epoch day.
        pos = 0;
        const QTime time = ReadTime(text, pos);
        return time.isValid() && pos == text.size() ? QDateTime(kOleEpoch, time, Qt::UTC) : QDateTime();
    }
    if (Expect(text, pos, '-')) {
        const int month = ReadNumber(text, pos, 2);
        if (month < 0 || !Expect(text, pos, '-')) return QDateTime();
        date = QDate(first, month, ReadNumber(text, pos, 2));
    } else if (Expect(text, pos, '.')) {
        const int month = ReadNumber(text, pos, 2);
        if (month < 0 || !Expect(text, pos, '.')) return QDateTime();
        date = QDate(ReadNumber(text, pos, 4), month, first);
    }
    // Also the way out for text with neither separator, where the date was never set.
    if (!date.isValid()) return QDateTime();
    // A date with no time after it means midnight.
    QTime time(0, 0);
    if (pos < text.size() && (IsCharAt(text, pos, ' ') || IsCharAt(text, pos, 'T'))) {
        ++pos;
        time = ReadTime(text, pos);
    }
    // The text must be used up: in "2024-03-05 10:00Z" the trailing letter makes the whole text
    // invalid.
    if (!time.isValid() || pos != text.size()) return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

// True when `value` already is what a field of `type` holds, so that
// converting it would give it back unchanged.
bool InFieldForm(const QVariant& value, TFieldType type) {
    // Other variant types answer false even when the value would fit, so they go through the
    // conversion and come out in the field's own type. An int for ftLargeint is one such case.
    switch (value.typeId()) {
    case QMetaType::Int: {
        if (type == ftInteger || type == ftAutoInc) return true;
        const int v = Held<int>(value);
        // 70000 for ftSmallint is not in form, so it reaches ToInteger, which raises.
        return (type == ftSmallint && v >= -32768 && v <= 32767) || (type == ftWord && v >= 0 && v <= 65535);
    }
    case QMetaType::LongLong: return type == ftLargeint;
    case QMetaType::Double: return IsFloatKind(type);
    case QMetaType::Bool: return type == ftBoolean;
    case QMetaType::QString: return IsTextKind(type) || type == ftUnknown;
    case QMetaType::QByteArray: return type == ftBytes || type == ftVarBytes || type == ftBlob;
    case QMetaType::QDateTime: {
        const QDateTime& dt = Held<QDateTime>(value);
        // A date in another time zone must still be marked UTC by AsWallClock.
        if (dt.timeSpec() != Qt::UTC) return false;
        if (type == ftDateTime) return true;
        // A date with a time of day is not in form for ftDate; ToDate has to cut it to midnight
        // first.
        if (type == ftDate) return dt.time() == QTime(0, 0);
        return type == ftTime && dt.date() == kOleEpoch;
    }
    default: return false;
    }
}

}  // namespace

QDateTime ParseDateTimeText(QStringView text) { return ParseDateTime(text); }

QDateTime ParseDateTimeText(QByteArrayView utf8) {
    const QDateTime parsed = ParseDateTime(utf8);
    // Only text beyond ASCII can hold digits that the byte reader does not know.
    if (parsed.isValid() || std::all_of(utf8.begin(), utf8.end(), [](char c) { return quint8(c) < 0x80; }))
        return parsed;
    // A second try with the text decoded, where QChar knows digits of other scripts.
    return ParseDateTime(QStringView(QString::fromUtf8(utf8)));
}

namespace {

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month must be 1 to 12, as it indexes the table without a check.
    return month == 2 && leap ? 29 : days[month - 1];
}

// The digits at text[pos, pos + count) as a number; -1 when one is no ASCII digit.
int Digits(QByteArrayView text, qsizetype pos, int count) {
    // Does not test the length of the text; the caller must know that count characters stand at
    // pos.
    int value = 0;
    for (qsizetype i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" and "yyyy-MM-dd HH:mm:ss.zzz" (or "T"
// between), valid as they stand; nullopt for anything else, which the full
// parser then reads.
std::optional<qint64> ReadStoredDateTime(QByteArrayView text) {
    const qsizetype size = text.size();
    // The length fixes the layout, and with it every index read below lies inside the text.
    if (size != 10 && size != 19 && size != 23) return std::nullopt;
    if (text[4] != '-' || text[7] != '-') return std::nullopt;
    const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    // The -1 that Digits gives for a non-digit falls under the "< 1" tests. The month is tested
    // before DaysInMonth uses it as an index, so the order of these conditions matters.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
    int time = 0;
    if (size > 10) {
        if ((text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':') return std::nullopt;
        const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
        int msec = 0;
        if (size == 23) {
            if (text[19] != '.') return std::nullopt;
            msec = Digits(text, 20, 3);
            if (msec < 0) return std::nullopt;
        }
        // For 10:20:30.500 this is ((10 * 60 + 20) * 60 + 30) * 1000 + 500 = 37230500. The largest
        // value is 86399999, so an int is enough.
        time = ((hour * 60 + minute) * 60 + second) * 1000 + msec;
    }
    return CivilToMsecs(year, month, day, time);
}

}  // namespace

qint64 CivilToMsecs(int year, int month, int day, int msecsOfDay) {
    // The milliseconds are added to the start of the day, so 2 January 1970 at one second past
    // midnight gives 86401000.
    return DaysFromCivil(year, month, day) * kMsecsPerDay + msecsOfDay;
}

void MsecsToCivil(qint64 msecs, int& year, int& month, int& day, int& msecsOfDay) {
    qint64 days = msecs / kMsecsPerDay;
    qint64 rest = msecs % kMsecsPerDay;
    // Division rounds towards zero, so times before 1970 leave a negative rest. For -1 the day 0
    // and rest -1 become day -1 and rest 86399999, the last millisecond of 31 December 1969.
    if (rest < 0) rest += kMsecsPerDay, --days;
    CivilFromDays(days, year, month, day);
    msecsOfDay = int(rest);
}

std::optional<qint64> ParseDateTimeMsecs(QByteArrayView utf8) {
    if (const std::optional<qint64> stored = ReadStoredDateTime(utf8)) {
        // Debug builds hold the fast path to the full parser's answer, so a change to one must be
        // matched in the other.
        assert(*stored == DateTimeToMsecs(ParseDateTimeText(utf8)));
        return stored;
    }
    const QDateTime parsed = ParseDateTimeText(utf8);
    if (!parsed.isValid()) return std::nullopt;
    return DateTimeToMsecs(parsed);
}

qint64 DateTimeToMsecs(const QDateTime& value) {
    // An invalid date has no day number to count from.
    if (!value.isValid()) throw EDatabaseError("Значение не является допустимой датой или временем.");
    // Counts the date and time as they stand in the value, whatever its time zone. MsecsToDateTime
    // gives the same wall clock back, marked UTC.
    return (value.date().toJulianDay() - kUnixEpochJulianDay) * kMsecsPerDay + value.time().msecsSinceStartOfDay();
}

QDateTime MsecsToDateTime(qint64 msecs) { return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC); }

QVariant ConvertToFieldType(const QVariant& value, TFieldType type) {
    // NULL stays NULL for every type, so the helpers below never meet an empty value.
    if (!value.isValid() || value.isNull()) return QVariant();
    if (InFieldForm(value, type)) return value;
    // Text for ftFMTBcd is not accepted by InFieldForm, so it is checked and normalised here on
    // each conversion.
    if (type == ftFMTBcd) return ToExactNumber(value);
    if (IsIntegerKind(type)) return ToInteger(value, type);
    if (IsFloatKind(type)) {
        const std::optional<TNumber> number = NumberOf(value);
        if (!number) CannotConvert(value, type);
        return number->AsDouble();
    }
    if (type == ftBoolean) return ToBoolean(value);
    if (IsDateKind(type)) return ToDate(value, type);
    if (type == ftBytes || type == ftVarBytes || type == ftBlob) {
        if (value.typeId() == QMetaType::QByteArray) return value;
        // A value that is neither bytes nor null is stored as its text in UTF-8: 1.5 becomes the
        // three bytes of "1.5".
        return FieldValueText(value, ftUnknown).toUtf8();
    }
    if (value.typeId() == QMetaType::QString) return value;
    // Reached by the text kinds and ftUnknown. With ftUnknown the value's own type decides the
    // text, as no field type narrows a date to its day or time.
    return FieldValueText(value, ftUnknown);
}

QString FieldValueText(const QVariant& value, TFieldType type) {
    if (!value.isValid() || value.isNull()) return QString();
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? "True" : "False";
    case QMetaType::Double:
    // The shortest digits that read back as the same double, so 0.1 shows as 0.1 and not with a
    // tail of digits.
    case QMetaType::Float: return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime: {
        const QDateTime dt = AsWallClock(value);
        // The time kind is tested before midnight is, so midnight in an ftTime field shows as
        // 0:00:00 and not as a date.
        if (type == ftTime || value.typeId() == QMetaType::QTime) return dt.toString("H:mm:ss");
        // A date and time at midnight shows the date alone, even in an ftDateTime field.
        if (type == ftDate || value.typeId() == QMetaType::QDate || dt.time() == QTime(0, 0))
            return dt.toString("dd.MM.yyyy");
        return dt.toString("dd.MM.yyyy H:mm:ss");
    }
    default: return TextOf(value);
    }
}

QVariant CellToVariant(const TCell& cell, TFieldType type) {
    // Holds the value in the type of its cell when the column's type asks for another, as a cell's
    // kind may differ from its column's. The conversion at the end starts from it.
    QVariant natural;
    switch (cell.Kind) {
    case TCellKind::Null: return QVariant();
    case TCellKind::Integer:
        // An integer too large for int in a 32-bit column is given as qlonglong by the next test
        // instead of being cut.
        if (IsIntegerKind(type) && type != ftLargeint && cell.Integer >= std::numeric_limits<int>::min() &&
            cell.Integer <= std::numeric_limits<int>::max())
            return int(cell.Integer);
        if (IsIntegerKind(type) || type == ftUnknown) return qlonglong(cell.Integer);
        if (type == ftBoolean) return cell.Integer != 0;
        if (IsFloatKind(type)) return double(cell.Integer);
        natural = qlonglong(cell.Integer);
        break;
    case TCellKind::Float:
        if (IsFloatKind(type) || type == ftUnknown) return cell.Float;
        // A float in an integer column goes through the conversion, so a stored 2.5 reads as 2 in
        // ftInteger.
        natural = cell.Float;
        break;
    case TCellKind::Text:
        natural = QString::fromUtf8(cell.Data, cell.Size);
        // Text in a column of another kind is tried as that kind: in ftInteger "12" reads as 12,
        // while "abc" stays text.
        if (IsTextKind(type) || type == ftUnknown) return natural;
        break;
    case TCellKind::Bytes:
        natural = QByteArray(cell.Data, cell.Size);
        // Bytes are given as they are in all but text columns, where the conversion decodes them
        // as UTF-8.
        if (!IsTextKind(type)) return natural;
        break;
    case TCellKind::DateTime:
        natural = MsecsToDateTime(cell.Integer);
        if (IsDateKind(type) || type == ftUnknown) return natural;
        break;
    }
    try {
        return ConvertToFieldType(natural, type);
    } catch (const EDatabaseError&) {
        return natural;  // a value that does not fit its column's type is shown as it is stored
    }
}

namespace {

// The scan behind IsWellFormedUtf8.
bool ScanWellFormedUtf8(const char* data, qsizetype size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + size;
    while (p < end) {
        const unsigned lead = *p;
        // ASCII bytes have the top bit clear, so one mask tests eight of them at once. The word is
        // filled by memcpy because p need not be aligned, and only while eight bytes are left.
        if (lead < 0x80) {
            ++p;
            // A run of ASCII goes a word at a time.
            quint64 word;
            while (end - p >= 8 && (std::memcpy(&word, p, sizeof word), (word & 0x8080808080808080ULL) == 0)) p += 8;
            continue;
        }
        // The subtraction is unsigned, so a lead below 0xC2 wraps to a large number and one
        // comparison covers both bounds. Stray continuation bytes and the leads 0xC0 and 0xC1 fall
        // through to the refusal below.
        if (lead - 0xC2 <= 0xDF - 0xC2) {  // two bytes: Cyrillic, Latin-1
            if (end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
            p += 2;
            continue;
        }
        // Three or four bytes; the second byte's range depends on the first.
        int tail = 0;
        // The usual range of a continuation byte, narrowed for four leads. After 0xE0 and 0xF0 a
        // lower byte would encode a character that fits a shorter form; after 0xED a higher one
        // would be a surrogate, and after 0xF4 a character beyond U+10FFFF.
        unsigned low = 0x80, high = 0xBF;
        if (lead >= 0xE0 && lead <= 0xEF) {
            tail = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            tail = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // The length is tested first, so a sequence cut off at the end is refused before its
        // missing bytes are read.
        if (end - p <= tail || p[1] < low || p[1] > high) return false;
        for (int k = 2; k <= tail; ++k)
            if ((p[k] & 0xC0) != 0x80) return false;
        p += tail + 1;
    }
    return true;
}

}  // namespace

bool IsWellFormedUtf8(const char* data, qsizetype size) {
    const bool wellFormed = ScanWellFormedUtf8(data, size);
    assert(wellFormed == QByteArrayView(data, size).isValidUtf8());
    return wellFormed;
}

namespace {

#ifndef NDEBUG
// Assigning the value of `cell`, read through a field of `from`, to a field
// of `to` stores the very same cell.
bool AssignedAsItIs(const TCell& cell, TFieldType from, TFieldType to) {
    TRowWriter original, assigned;
    original.AddCell(cell);
    // The round trip an assignment makes: cell to variant, variant to the target type, and back to
    // a cell.
    AddToRow(assigned, ConvertToFieldType(CellToVariant(cell, from), to), to);
    return original.Bytes() == assigned.Bytes();
}
#endif

}  // namespace

// Works out once per pair of types which cells may be copied, so that a test of one cell needs no
// look at the types. Pairs that no branch below allows keep the members' initial values.
TCopyRule::TCopyRule(TFieldType from, TFieldType to) : from_(from), to_(to) {
    const auto integers = [&](qint64 min, qint64 max) {
        minInteger_ = min;
        maxInteger_ = max;
    };
    if (from == ftBoolean || to == ftBoolean) {
        // Only 0 and 1 qualify: another stored number, such as 5, reads as true and would be
        // written as 1, which is a different cell.
        if (from == to) integers(0, 1);
    } else if (IsIntegerKind(from)) {
        // The range is the target's, whatever the source: 40000 from an ftLargeint field lies
        // outside ftSmallint's and is left to the conversion, which raises.
        switch (to) {
        case ftLargeint: integers(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()); break;
        case ftInteger:
        case ftAutoInc: integers(std::numeric_limits<int>::min(), std::numeric_limits<int>::max()); break;
        case ftSmallint: integers(-32768, 32767); break;
        case ftWord: integers(0, 65535); break;
        default: break;
        }
    }
    // These kinds share one stored form, a double, so no range is needed.
    floats_ = IsFloatKind(from) && IsFloatKind(to);
    // Stored as they came, storage class and bytes: QString would replace
    // what is not UTF-8. A destination that takes UTF-8 only refuses such a
    // text when the row is saved.
    const auto holdsBytes = [](TFieldType type) {
        return IsTextKind(type) || type == ftBytes || type == ftVarBytes || type == ftBlob;
    };
    bytes_ = holdsBytes(from) && holdsBytes(to);
    // A date field keeps only midnights as they are.
    if (IsDateKind(from)) dates_ = to == ftDateTime ? TDates::Any : to == ftDate ? TDates::Midnights : TDates::None;
}

bool CellCopiesUnchanged(const TCell& cell, TFieldType from, TFieldType to) {
    // Builds the rule for this one cell; code that copies many cells between the same two fields
    // can keep one, as TFieldPair does.
    const bool unchanged = TCopyRule(from, to).Copies(cell);
    // Texts and bytes keep their bytes where assigning them goes through QString.
    assert(!unchanged || cell.Kind == TCellKind::Text || cell.Kind == TCellKind::Bytes ||
           AssignedAsItIs(cell, from, to));
    return unchanged;
}

// Expects a value already in the form of `type`, as ConvertToFieldType gives it: ranges are not
// tested here, so a number too large for the field would be stored as it is.
void AddToRow(TRowWriter& row, const QVariant& value, TFieldType type) {
    if (!value.isValid() || value.isNull()) {
        row.AddNull();
    } else if (IsIntegerKind(type)) {
        row.AddInteger(IntegerOf(value));
    } else if (type == ftBoolean) {
        row.AddInteger(value.toBool() ? 1 : 0);
    } else if (IsFloatKind(type)) {
        row.AddFloat(FloatOf(value));
    } else if (IsDateKind(type)) {
        // Raises for an invalid date, before anything is added for this cell.
        row.AddDateTime(DateTimeToMsecs(value.toDateTime()));
    } else if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        row.AddBytes(bytes.constData(), bytes.size());
    } else {
        row.AddText(value.toString());
    }
}

}  // namespace db
