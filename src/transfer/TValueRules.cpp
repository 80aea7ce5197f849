#include "TValueRules.h"

#include <QStringList>

namespace ValueRules {

namespace {

bool SameName(const QString& a, const QString& b) { return a.toLower() == b.toLower(); }

bool IsOneOf(const QString& name, const QStringList& names)
{
    const QString lower = name.toLower();
    for (const QString& candidate : names)
        if (lower == candidate.toLower()) return true;
    return false;
}

}  // namespace

bool IsZeroLinkException(const QString& table, const QString& field)
{
    if (SameName(table, "basa"))
        return IsOneOf(field, {"KodPartsNaklad", "kodmaster", "kodmaster1", "kodmaster2"});
    if (SameName(table, "basazakazparts"))
        return IsOneOf(field, {"KodClient", "KodClientZakaz", "kodmaster1", "kodmaster2"});
    return false;
}

bool ZeroLinkBecomesNull(const QString& table, const QString& field, bool isNull, qint32 value)
{
    return value == 0 && !isNull && !IsZeroLinkException(table, field);
}

QString ZeroLinkNotice(const QString& field, const QString& table,
                       const std::optional<QString>& sourceName)
{
    QString text = "Значение поля " + field + " для таблицы " + table +
                   " равно 0 в базе источника, обнуляется";
    if (sourceName) text += " (" + *sourceName + ")";
    return text;
}

bool EmptiesStrings(const QString& table) { return SameName(table, "basa"); }

bool IsEmptiableStringType(db::TFieldType type)
{
    return type == db::ftString || type == db::ftWideString;
}

bool EmptyStringBecomesNull(const QString& table, db::TFieldType type, const QString& text)
{
    return EmptiesStrings(table) && IsEmptiableStringType(type) && text.isEmpty();
}

bool IsZeroDateField(const QString& table, const QString& field)
{
    return SameName(table, "basa") && SameName(field, "DataGotovPre");
}

TOleDateVerdict JudgeOleDate(double ole)
{
    if (ole == 0.0) return TOleDateVerdict::Zero;
    if (ole < 0.0) return TOleDateVerdict::Negative;
    return TOleDateVerdict::Keep;
}

QString ZeroDateNotice(TOleDateVerdict verdict, const QString& field, const QString& kod,
                       const QString& table)
{
    const char* judgement = nullptr;
    switch (verdict) {
    case TOleDateVerdict::Keep: return {};
    case TOleDateVerdict::Zero: judgement = " равно нуля"; break;
    case TOleDateVerdict::Negative: judgement = " меньше нуля"; break;
    }
    return "Значение поля " + field + judgement + ", обнуляется (kod=" + kod + ", таблица " +
           table + ")";
}

}  // namespace ValueRules
