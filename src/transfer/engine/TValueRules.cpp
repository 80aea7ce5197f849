/*
 * Decides which values change on their way to the destination, and words the notices about them.
 * The functions keep no state and touch no database; they judge by table name, field name, type
 * and value. The engine asks the name and type questions once per table in Prepare and keeps the
 * answers for its rows.
 */
#include "TValueRules.h"

namespace ValueRules {

namespace {

// Names are lower-cased here once; lower-casing a name that is lower-case
// already (the engine's are) shares it instead of copying.
bool SameName(const QString& name, QLatin1String lowerName) { return name.toLower() == lowerName; }

// Entries must be lower-case: IsOneOf lowers only the name it is given, so a capital here would
// never match.
constexpr QLatin1String BasaZeroLinks[] = {QLatin1String("kodpartsnaklad"), QLatin1String("kodmaster"),
                                           QLatin1String("kodmaster1"), QLatin1String("kodmaster2")};
constexpr QLatin1String BasaZakazPartsZeroLinks[] = {QLatin1String("kodclient"), QLatin1String("kodclientzakaz"),
                                                     QLatin1String("kodmaster1"), QLatin1String("kodmaster2")};

template <size_t N>
bool IsOneOf(const QString& name, const QLatin1String (&lowerNames)[N]) {
    const QString lower = name.toLower();
    for (const QLatin1String candidate : lowerNames)
        if (lower == candidate) return true;
    return false;
}

}  // namespace

// The table picks the list: "kodmaster1" is excepted in both tables, "kodclient" only in
// basazakazparts.
bool IsZeroLinkException(const QString& table, const QString& field) {
    const QString lowerTable = table.toLower();
    if (lowerTable == QLatin1String("basa")) return IsOneOf(field, BasaZeroLinks);
    if (lowerTable == QLatin1String("basazakazparts")) return IsOneOf(field, BasaZakazPartsZeroLinks);
    return false;
}

// A value that is null already gives false, so it is not reported as changed. A 0 in basa's
// "kodclient" gives true, in its "kodmaster" false.
bool ZeroLinkBecomesNull(const QString& table, const QString& field, bool isNull, qint32 value) {
    return value == 0 && !isNull && !IsZeroLinkException(table, field);
}

QString ZeroLinkNotice(const QString& field, const QString& table, const std::optional<QString>& sourceName) {
    // Told for every such row: the literals are taken as they are, not
    // decoded from UTF-8 each time, into a text allocated once.
    QString text;
    // The fixed pieces come to 14 + 13 + 37 = 64 characters; the 3 are the blank and brackets
    // around the name. Reword them and this sum must follow.
    text.reserve(64 + field.size() + table.size() + (sourceName ? sourceName->size() + 3 : 0));
    text.append(u"Значение поля ").append(field).append(u" для таблицы ").append(table);
    text.append(u" равно 0 в базе источника, обнуляется");
    if (sourceName) text.append(u" (").append(*sourceName).append(u')');
    return text;
}

bool EmptiesStrings(const QString& table) { return SameName(table, QLatin1String("basa")); }

bool IsEmptiableStringType(db::TFieldType type) { return type == db::ftString || type == db::ftWideString; }

// A null QString counts as empty too.
bool EmptyStringBecomesNull(const QString& table, db::TFieldType type, const QString& text) {
    return IsEmptiableStringType(type) && text.isEmpty() && EmptiesStrings(table);
}

bool IsZeroDateField(const QString& table, const QString& field) {
    return SameName(table, QLatin1String("basa")) && SameName(field, QLatin1String("datagotovpre"));
}

// Minus zero compares equal to 0.0 and so is Zero; -0.5 is Negative; a NaN fails both tests and is
// kept.
TOleDateVerdict JudgeOleDate(double ole) {
    if (ole == 0.0) return TOleDateVerdict::Zero;
    if (ole < 0.0) return TOleDateVerdict::Negative;
    return TOleDateVerdict::Keep;
}

// Keep returns an empty text before `judgement`, still null then, could be used.
QString ZeroDateNotice(TOleDateVerdict verdict, const QString& field, const QString& kod, const QString& table) {
    const char* judgement = nullptr;
    switch (verdict) {
    case TOleDateVerdict::Keep: return {};
    case TOleDateVerdict::Zero: judgement = " равно нуля"; break;
    case TOleDateVerdict::Negative: judgement = " меньше нуля"; break;
    }
    return "Значение поля " + field + judgement + ", обнуляется (kod=" + kod + ", таблица " + table + ")";
}

}  // namespace ValueRules
