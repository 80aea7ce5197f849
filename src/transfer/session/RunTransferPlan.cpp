#include "RunTransferPlan.h"

#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TTableExport.h"
#include "TTransferSettings.h"
#include "TransferPlan.h"
#include "TransferSteps.h"

#include <exception>
#include <functional>

namespace {

void RegisterLinks(TTableExport& engine, const TPlanStep& step, qint32 sourceVersion) {
    engine.ClearLinks();
    engine.SetTableName(step.Table);
    for (const TPlanLink& link : step.Links) {
        if (PassesGate(link.Gate, sourceVersion)) engine.AddLink(link.Column, link.Table);
    }
    for (const char* column : step.SelfLinks) engine.AddSelfLink(column);
}

// True when the statement runs on the connection; its rows do not matter.
bool Runs(db::TADOQuery& query, db::TADOConnection& connection) {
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

// Gives the engine the host's cancel question and its work between rows for
// one run, and takes them back however the run ends: the host may not outlive
// the engine.
class THostHooks {
public:
    THostHooks(TTableExport& engine, TTransferPlanHost& host)
        : engine_(engine), letEventsThrough_(engine.LetEventsThrough) {
        engine_.CancelRequested = [&host] { return host.CancelRequested(); };
        engine_.LetEventsThrough = [&host] { host.LetEventsThrough(); };
    }
    ~THostHooks() {
        engine_.CancelRequested = nullptr;
        engine_.LetEventsThrough = letEventsThrough_;
    }
    THostHooks(const THostHooks&) = delete;
    THostHooks& operator=(const THostHooks&) = delete;

private:
    TTableExport& engine_;
    std::function<void()> letEventsThrough_;  // the engine's own, given back
};

// True when the run is to stop now; the engine then counts as cancelled.
bool StopAsked(TTableExport& engine, TTransferPlanHost& host) {
    if (!engine.Cancelled && host.CancelRequested()) engine.Cancelled = true;
    return engine.Cancelled;
}

[[noreturn]] void StopRun(TTransferObserver& observer, const QString& where) {
    observer.LogLine(where, TLogStamp::Stamped);
    throw EPlanCancelled(where);
}

// The probe of a step, with its two events on either side.
bool Probe(TTransferObserver& observer, TTransferPlanHost& host, const TPlanStep& step) {
    observer.ProbeStarts(step.Table);
    const bool found = host.TableExists(step.Table, PlanKeyField);
    observer.TableProbed(step.Table, found);
    return found;
}

}  // namespace

void RunTransferPlan(TTableExport& engine, TTransferPlanHost& host, const TTransferSettings& settings) {
    const THostHooks hooks(engine, host);
    TTransferObserver untold;
    TTransferObserver& observer = engine.Observer ? *engine.Observer : untold;
    for (const TPlanStep& step : TransferPlan()) {
        // Probes and the journal's emptying would run outside the
        // transaction, or on a session that is gone and would call every
        // table missing: the caller ends the run with what the database did.
        if (engine.Aborted && (engine.DestTransactionLost() || engine.DestSessionLost())) return;
        const TStepPart part = PartOfStep(step, settings, [&] { return Probe(observer, host, step); });
        if (!StepRuns(part)) {
            observer.StepSkipped(step);
            continue;
        }
        if (StopAsked(engine, host))
            StopRun(observer, "Экспорт прерван перед таблицей " + QString(step.Table).toLower());
        const bool onlyEmptied = part == TStepPart::Emptied;
        if (onlyEmptied || !engine.Aborted) observer.StepRuns(step);
        RegisterLinks(engine, step, settings.SourceVersion);
        if (step.Descending) engine.Descending = true;
        if (onlyEmptied) {
            engine.ClearTable();
        } else {
            engine.CopyTable();
        }
        if (engine.Cancelled) {
            StopRun(observer, "Экспорт прерван после строки " + QString::number(engine.RowCounter()) + " из " +
                                  QString::number(engine.RecordTotal()) + " таблицы " + engine.CurrentTable());
        }
    }
    // Asked for on the last row: the caller must not take the run as whole.
    if (StopAsked(engine, host)) StopRun(observer, "Экспорт прерван после переноса последней таблицы");
}

TTableProbe ProbeTable(db::TADOConnection& source, db::TADOConnection& dest, const QString& table,
                       const QString& keyField) {
    db::TADOQuery query;
    query.SetSQL("select " + keyField + " from " + table.toLower() + " where " + keyField + "=0");
    TTableProbe probe;
    probe.InSource = Runs(query, source);
    probe.InDest = Runs(query, dest);
    return probe;
}

bool THeadlessPlanHost::TableExists(const QString& table, const QString& keyField) {
    return ProbeTable(source_, dest_, table, keyField).OnBoth();
}
