#pragma once

#include "TFieldType.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// The value fix-up rules of a transfer, as pure decisions over table names,
// field names and values. The copy engine applies them while it builds a
// destination row; the transfer checker applies the same functions to judge
// what the destination should hold. Table and field names are compared
// without regard to letter case.
namespace ValueRules {

// Zero links.
//
// A link field whose source value is 0 becomes NULL in the destination,
// except for the fields that the product stores as 0 on purpose:
// basa: KodPartsNaklad, kodmaster, kodmaster1, kodmaster2;
// basazakazparts: KodClient, KodClientZakaz, kodmaster1, kodmaster2.
bool IsZeroLinkException(const QString& table, const QString& field);

// True when the link value is to be replaced by NULL with a zero-link notice:
// it is not NULL, it is 0, and the field is not an exception of its table.
// A NULL link is never "zero" (it simply stays NULL, with no notice).
bool ZeroLinkBecomesNull(const QString& table, const QString& field, bool isNull, qint32 value);

// "Значение поля <field> для таблицы <table> равно 0 в базе источника, обнуляется",
// followed by " (<name>)" when the source row has a "name" column (empty text
// for a NULL name). field and table are given as they are to appear.
QString ZeroLinkNotice(const QString& field, const QString& table, const std::optional<QString>& sourceName);

// Empty strings.
//
// Only table basa turns empty text into NULL, and only in fields of data type
// ftString or ftWideString (not fixed-length character fields, not memos).
bool EmptiesStrings(const QString& table);
bool IsEmptiableStringType(db::TFieldType type);

// True when a destination field of this table and type, holding this text
// (NULL reads as empty), is to be cleared. A caller with many fields tests
// IsEmptiableStringType first, before it turns a value into text.
bool EmptyStringBecomesNull(const QString& table, db::TFieldType type, const QString& text);

// Zero dates.
//
// Only field DataGotovPre of table basa is judged; its value is read as an
// OLE Automation date (days since 1899-12-30 00:00).
bool IsZeroDateField(const QString& table, const QString& field);

enum class TOleDateVerdict {
    Keep,      // a later date: unchanged, no notice
    Zero,      // exactly day 0: NULL with the zero-date notice
    Negative,  // before day 0: NULL with the negative-date notice
};
TOleDateVerdict JudgeOleDate(double ole);

// The notice for a Zero or Negative verdict (empty text for Keep):
// "Значение поля <field> равно нуля, обнуляется (kod=<kod>, таблица <table>)" or
// "Значение поля <field> меньше нуля, обнуляется (kod=<kod>, таблица <table>)".
// field is the destination's own spelling; kod is the source row's kod as text.
QString ZeroDateNotice(TOleDateVerdict verdict, const QString& field, const QString& kod, const QString& table);

}  // namespace ValueRules
