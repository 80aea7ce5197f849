/*
 * Compares, keys and prints single values by the kind of the destination field. The transfer check
 * uses the comparison where rows are paired by key and the key text where they are counted as a
 * multiset, so a change in what counts as equal belongs in both functions.
 */
#include "TCheckValue.h"

#include "TFieldValue.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace {

QString WithoutTrailingBlanks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == ' ') --end;
    text.truncate(end);
    return text;
}

}  // namespace

bool SameValue(const QVariant& expected, const QVariant& actual, db::TFieldType type) {
    // NULL is settled first because the conversions below turn it into 0, false or an empty text,
    // which would then equal a real one.
    if (expected.isNull() || actual.isNull()) return expected.isNull() == actual.isNull();
    if (db::IsIntegerKind(type)) return expected.toLongLong() == actual.toLongLong();
    if (db::IsFloatKind(type)) {
        const double a = expected.toDouble(), b = actual.toDouble();
        // The floor of 1.0 makes the tolerance absolute for small values. For 1000000 and
        // 1000000.0005 the gap of 0.0005 is within 0.001, so they agree.
        return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
    }
    if (db::IsDateKind(type))
        return db::DateTimeToMsecs(expected.toDateTime()) == db::DateTimeToMsecs(actual.toDateTime());
    if (type == db::ftBoolean) return expected.toBool() == actual.toBool();
    if (type == db::ftFixedChar)
        return WithoutTrailingBlanks(expected.toString()) == WithoutTrailingBlanks(actual.toString());
    if (db::IsTextKind(type)) return expected.toString() == actual.toString();
    return expected == actual;
}

QString ValueKey(const QVariant& value, db::TFieldType type) {
    // The tags keep NULL apart from the text "NULL" and a number from its text.
    if (value.isNull()) return QStringLiteral("n");
    if (db::IsIntegerKind(type)) return "i" + QString::number(value.toLongLong());
    if (db::IsFloatKind(type)) return "f" + QString::number(value.toDouble(), 'g', 9);
    if (db::IsDateKind(type)) return "d" + QString::number(db::DateTimeToMsecs(value.toDateTime()));
    if (type == db::ftBoolean) return value.toBool() ? QStringLiteral("b1") : QStringLiteral("b0");
    // Trailing blanks go here as in SameValue, so "AB  " and "AB" both give tAB.
    if (type == db::ftFixedChar) return "t" + WithoutTrailingBlanks(value.toString());
    if (db::IsTextKind(type)) return "t" + value.toString();
    return "v" + value.toString();
}

QString ShowValue(const QVariant& value, db::TFieldType type) {
    if (value.isNull()) return "NULL";
    if (db::IsDateKind(type)) return value.toDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz");
    if (db::IsTextKind(type)) return "\"" + value.toString() + "\"";
    return db::FieldValueText(value, type);
}
