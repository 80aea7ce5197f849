/*
 * Copies one open database into another in plan order, translating links through a map from old
 * keys to new ones, with one chosen fault left in. The outer function owns the transaction and the
 * map; each table adds its own keys and reads those of tables copied before it. Plan order
 * therefore matters: a link to a row that is not yet copied finds no new key and becomes NULL.
 */
#include "TTestCopier.h"

#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TValueRules.h"
#include "TestQueries.h"
#include "TransferPlan.h"

#include <QHash>

namespace testtools {

namespace {

using TKeyMap = QHash<QString, QHash<qint32, qint32>>;

// Tells whether the table and its kod column can be queried; whether a row with key 0 exists makes
// no difference.
bool Exists(db::TADOConnection& connection, const QString& table) {
    return testdb::Answers(connection, "select kod from " + table + " where kod=0");
}

// Gives the key of the row just posted only while new keys keep growing and nobody else adds rows
// to the table.
qint32 MaxKey(db::TADOConnection& connection, const QString& table) {
    return qint32(testdb::Number(connection, "select max(kod) from " + table));
}

void CopyTable(db::TADOConnection& source, db::TADOConnection& dest, const TPlanStep& step, qint32 version,
               TCopyFault fault, TKeyMap& keys) {
    const QString table = QString(step.Table).toLower();
    dest.Execute("delete from " + table);
    if (step.WorkJournal) return;

    // A link whose gate is shut for this version stays out of this map, and its column is then
    // copied as a plain value.
    QHash<QString, QString> links;  // lower-cased column -> lower-cased table
    for (const TPlanLink& link : step.Links)
        if (PassesGate(link.Gate, version)) links[QString(link.Column).toLower()] = QString(link.Table).toLower();

    db::TADOQuery src(&source), dst(&dest);
    // New keys follow the reading order: of the old keys 5 and 9, a descending read gives 9 the
    // smaller new key.
    const bool descending = step.Descending && fault != TCopyFault::AscendingPartsNaklad;
    src.SetSQL("select * from " + table + (descending ? " order by kod desc" : ""));
    dst.SetSQL("select * from " + table);
    src.Open();
    dst.Open();
    QHash<qint32, qint32>& map = keys[table];
    for (src.First(); !src.Eof(); src.Next()) {
        dst.Append();
        for (int i = 0; i < src.FieldCount(); ++i) {
            db::TField& from = src.Fields(i);
            const QString name = from.FieldName().toLower();
            db::TField* to = dst.FindField(name);
            // Columns that the destination lacks are dropped, and kod is left for the destination
            // to assign.
            if (!to || name == "kod") continue;
            if (from.IsNull()) {
                to->Clear();
                continue;
            }
            if (links.contains(name)) {
                const qint32 v = from.AsInteger();
                // This fault widens the rule: links listed as exceptions turn to NULL as well,
                // while the others are judged as usual.
                const bool zeroToNull = fault == TCopyFault::NullZeroExceptions
                                            ? ValueRules::IsZeroLinkException(table, name) ||
                                                  ValueRules::ZeroLinkBecomesNull(table, name, false, v)
                                            : ValueRules::ZeroLinkBecomesNull(table, name, false, v);
                // Zero is settled before the key map is asked. A nonzero key is then translated,
                // so old 17 known as 4 is written as 4, and without an entry it becomes NULL.
                if (v == 0 && zeroToNull && fault != TCopyFault::KeepZeroLinks)
                    to->Clear();
                else if (v == 0)
                    to->SetValue(0);
                else if (keys[links[name]].contains(v))
                    to->SetValue(keys[links[name]].value(v));
                else
                    to->Clear();
                continue;
            }
            to->SetValue(from.Value());
            // The date is judged after the assignment, as the destination field reads it.
            if (ValueRules::IsZeroDateField(table, name) && fault != TCopyFault::KeepZeroDates &&
                ValueRules::JudgeOleDate(to->AsDateTime()) != ValueRules::TOleDateVerdict::Keep)
                to->Clear();
        }
        // Runs over the destination's fields once the row is filled, so it also covers columns the
        // source does not have.
        if (fault != TCopyFault::KeepEmptyStrings)
            for (int i = 0; i < dst.FieldCount(); ++i) {
                db::TField& field = dst.Fields(i);
                if (!field.IsNull() && ValueRules::EmptyStringBecomesNull(table, field.DataType(), field.AsString()))
                    field.Clear();
            }
        dst.Post();
        // Has to follow Post, since the new key can only be read once the row is in the table.
        map.insert(src.FieldByName("kod").AsInteger(), MaxKey(dest, table));
    }
    if (fault == TCopyFault::SkipSelfLinkPass) return;
    // A row may point to one copied after it, so self-links wait until the map holds the whole
    // table. Zero stays as the first pass wrote it; NULL and unknown keys are written as NULL.
    for (const char* selfLink : step.SelfLinks) {
        for (src.First(); !src.Eof(); src.Next()) {
            db::TField& from = src.FieldByName(selfLink);
            const qint32 v = from.AsInteger();
            if (!from.IsNull() && v == 0) continue;
            const QString value = from.IsNull() || !map.contains(v) ? "NULL" : QString::number(map.value(v));
            dest.Execute(QString("update %1 set %2=%3 where kod=%4")
                             .arg(table, selfLink, value)
                             .arg(map.value(src.FieldByName("kod").AsInteger())));
        }
    }
}

}  // namespace

void CopyWithFault(db::TADOConnection& source, db::TADOConnection& dest, qint32 version, TCopyFault fault) {
    TKeyMap keys;
    dest.BeginTrans();
    for (const TPlanStep& step : TransferPlan()) {
        if (!PassesGate(step.Gate, version)) continue;
        const QString table = QString(step.Table).toLower();
        // A skipped table adds nothing to the key map, so nonzero links to it become NULL.
        if (step.Probe && !(Exists(source, table) && Exists(dest, table))) continue;
        CopyTable(source, dest, step, version, fault, keys);
    }
    dest.CommitTrans();
}

}  // namespace testtools
