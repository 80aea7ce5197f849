#include "RunTransferPlan.h"

#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TStrings.h"
#include "TTableExport.h"
#include "TransferPlan.h"

#include <exception>

namespace {

bool TakesPart(const TPlanStep& step, TTransferPlanHost& host, qint32 sourceVersion,
               bool onlyReferenceTables)
{
    if (!PassesGate(step.Gate, sourceVersion)) return false;
    if (step.Full && onlyReferenceTables) return false;
    if (step.Probe && !host.TableExists(step.Table, PlanKeyField)) return false;
    return true;
}

void RegisterLinks(TTableExport& engine, const TPlanStep& step, qint32 sourceVersion)
{
    engine.ClearLinks();
    engine.SetTableName(step.Table);
    for (const TPlanLink& link : step.Links) {
        if (PassesGate(link.Gate, sourceVersion)) engine.AddLink(link.Column, link.Table);
    }
    for (const char* column : step.SelfLinks) engine.AddSelfLink(column);
}

// True when the statement runs on the connection; its rows do not matter.
bool Runs(db::TADOQuery& query, db::TADOConnection& connection)
{
    try {
        query.SetConnection(&connection);
        query.Execute();
    } catch (const std::exception&) {
        // Any failure (no table, no such column, no access, a broken
        // connection) only means the table is not there to copy.
        return false;
    }
    query.Close();
    return true;
}

}  // namespace

void RunTransferPlan(TTableExport& engine, TTransferPlanHost& host, qint32 sourceVersion,
                     bool onlyReferenceTables, bool copyWorkJournal)
{
    for (const TPlanStep& step : TransferPlan()) {
        if (!TakesPart(step, host, sourceVersion, onlyReferenceTables)) continue;
        RegisterLinks(engine, step, sourceVersion);
        if (step.Descending) engine.Descending = true;
        if (step.WorkJournal && !copyWorkJournal) {
            engine.ClearTable();
        } else {
            engine.CopyTable();
        }
    }
}

bool TableExistsOnBoth(TTransferPlanHost& host, db::TADOConnection& source,
                       db::TADOConnection& dest, const QString& table, const QString& keyField)
{
    host.AddLogLine("Проверяем наличие таблицы " + table);
    db::TADOQuery query;
    query.SetSQL("select " + keyField + " from " + table.toLower() + " where " + keyField + "=0");
    const bool inSource = Runs(query, source);
    const bool inDest = Runs(query, dest);
    const bool found = inSource && inDest;
    host.AddLogLine("Таблица " + table + (found ? " найдена" : " НЕ найдена"));
    return found;
}

void THeadlessPlanHost::AddLogLine(const QString& text) { log_.Add(TransferLogLine(text)); }

bool THeadlessPlanHost::TableExists(const QString& table, const QString& keyField)
{
    return TableExistsOnBoth(*this, source_, dest_, table, keyField);
}
