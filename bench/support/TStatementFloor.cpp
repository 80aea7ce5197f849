/*
 * Turns the transfer plan into steps, runs a step through the hooks a database class supplies, and
 * gives that class its column plan and SQL texts. PlanTable hands out pointers into keys_, which
 * lives as long as the object: a table's Copy fills its own map, and later tables' links look old
 * keys up there. Steps must therefore run on one object, with a table before those that link to
 * it.
 */
#include "TStatementFloor.h"

#include "TValueRules.h"
#include "TransferPlan.h"

namespace bench {

// Names are lower-cased because keys_ is looked up by exact text: "Units" and "units" would get
// separate maps.
std::vector<TFloorStep> PlanFloorSteps(qint32 sourceVersion) {
    std::vector<TFloorStep> steps;
    for (const TPlanStep& plan : TransferPlan()) {
        if (!PassesGate(plan.Gate, sourceVersion)) continue;
        TFloorStep step;
        step.Table = QString(plan.Table).toLower();
        for (const TPlanLink& link : plan.Links)
            if (PassesGate(link.Gate, sourceVersion))
                step.Links.emplace_back(QString(link.Column).toLower(), QString(link.Table).toLower());
        for (const char* column : plan.SelfLinks) step.SelfLinks << QString(column).toLower();
        step.Descending = plan.Descending;
        step.Probe = plan.Probe;
        steps.push_back(step);
    }
    return steps;
}

void TStatementFloor::Run(const TFloorStep& step) {
    // A table that fails the probe is left as it is in the destination, not even emptied.
    if (step.Probe && !HasTable(step.Table)) return;
    Empty(step.Table);
    if (!step.OnlyEmpty) Copy(step);
}

namespace {

int IndexOf(const QStringList& names, const QString& name) {
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

}  // namespace

TFloorTable TStatementFloor::PlanTable(const TFloorStep& step, const QStringList& sourceColumns,
                                       const QStringList& destColumns, const std::vector<bool>& destEmptiable) {
    TFloorTable table;
    // Pointers to values of an unordered_map stay valid when it grows, so later tables can add
    // their maps without disturbing this one.
    table.Keys = &keys_[step.Table];
    table.SourceKey = IndexOf(sourceColumns, PlanKeyField);
    const bool empties = ValueRules::EmptiesStrings(step.Table);
    for (int dest = 0; dest < destColumns.size(); ++dest) {
        const QString& name = destColumns[dest];
        const int source = IndexOf(sourceColumns, name);
        // The destination assigns its own kod; a column the source lacks is left out of the insert
        // and takes its default.
        if (source < 0 || name.compare(PlanKeyField, Qt::CaseInsensitive) == 0) continue;
        TFloorColumn column;
        column.Source = source;
        column.Dest = dest;
        column.EmptyToNull = empties && destEmptiable[size_t(dest)];
        column.ZeroDate = ValueRules::IsZeroDateField(step.Table, name);
        table.Insert.push_back(column);
    }
    for (const auto& [field, target] : step.Links) {
        for (TFloorColumn& column : table.Insert) {
            if (destColumns[column.Dest].compare(field, Qt::CaseInsensitive) != 0) continue;
            // This makes an empty map if the target has not been copied; a nonzero link then finds
            // no key there.
            column.Keys = &keys_[target];
            column.ZeroToNull = !ValueRules::IsZeroLinkException(step.Table, sourceColumns[column.Source]);
        }
    }
    // A self-link also stays in Insert when both sides have the column, so the first pass already
    // writes it and the second corrects it.
    for (const QString& field : step.SelfLinks) {
        TFloorColumn column;
        column.Source = IndexOf(sourceColumns, field);
        column.Dest = IndexOf(destColumns, field);
        table.SelfLinks.push_back(column);
    }
    return table;
}

QString TStatementFloor::SourceSelect(const TFloorStep& step) {
    QString sql = "select * from " + step.Table;
    if (step.Descending) sql += QString("\r\n order by ") + PlanKeyField + " desc";
    return sql;
}

namespace {

QString Quoted(const QString& name, QChar quote) { return quote + name + quote; }

}  // namespace

QString TStatementFloor::InsertText(const TFloorStep& step, const QStringList& destColumns, const TFloorTable& table,
                                    QChar quote) {
    QStringList names, marks;
    for (const TFloorColumn& column : table.Insert) {
        names << Quoted(destColumns[column.Dest], quote);
        marks << "?";
    }
    return "INSERT INTO " + Quoted(step.Table, quote) + " (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")";
}

// The parameters are the assigned links in ascending bit order, then kod. assigned must not be 0,
// which would leave SET empty.
QString TStatementFloor::UpdateText(const TFloorStep& step, const QStringList& destColumns, const TFloorTable& table,
                                    unsigned assigned, QChar quote) {
    QStringList assignments;
    for (size_t i = 0; i < table.SelfLinks.size(); ++i)
        if (assigned & (1u << i)) assignments << Quoted(destColumns[table.SelfLinks[i].Dest], quote) + " = ?";
    return "UPDATE " + Quoted(step.Table, quote) + " SET " + assignments.join(", ") + " WHERE " +
           Quoted(PlanKeyField, quote) + " = ?";
}

unsigned TStatementFloor::RemapSelfLinks(const TFloorTable& table, const std::vector<std::optional<qint64>>& values,
                                         std::vector<std::optional<qint32>>& out) const {
    unsigned assigned = 0;
    out.assign(table.SelfLinks.size(), std::nullopt);
    // With keys {10 -> 1, 11 -> 2} and all columns present, the values 11, 0, NULL and 99 give
    // assigned = 13 (bits 0, 2 and 3) and out = 2, NULL, NULL, NULL.
    for (size_t i = 0; i < table.SelfLinks.size(); ++i) {
        if (table.SelfLinks[i].Source < 0 || table.SelfLinks[i].Dest < 0) continue;
        const std::optional<qint64>& value = values[i];
        if (value && qint32(*value) == 0) continue;  // a self-link of 0 stays as the first pass wrote it
        // An unsigned of 32 bits limits a table to 32 self-links.
        assigned |= 1u << i;
        if (!value) continue;
        const auto found = table.Keys->find(qint32(*value));
        if (found != table.Keys->end()) out[i] = found->second;
    }
    return assigned;
}

}  // namespace bench
