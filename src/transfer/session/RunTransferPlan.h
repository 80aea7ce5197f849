#pragma once

#include <QString>
#include <QtGlobal>
#include <stdexcept>

class TTableExport;
struct TTransferSettings;
struct TPlanStep;
namespace db {
class TADOConnection;
}

// What the plan needs of the one who runs it besides the engine: the probe
// of the tables that only some databases have, whether to stop, and what to
// do between rows. The transfer window is one; THeadlessPlanHost serves runs
// without one.
class TTransferPlanHost {
public:
    virtual ~TTransferPlanHost() = default;
    virtual bool TableExists(const QString& table, const QString& keyField) = 0;
    // True once the run is to stop; asked before every row the engine copies
    // and before every step.
    virtual bool CancelRequested() { return false; }
    // Before every row the engine copies: a window processes its pending
    // events here, so that it repaints and sees a click on its cancel button.
    virtual void LetEventsThrough() = 0;
};

// How a cancelled run ends: the plan stops walking and throws this, so that
// nothing the caller does after a whole plan (its commit) happens. Message():
// the work-log line that says where the run stopped.
class EPlanCancelled : public std::runtime_error {
public:
    explicit EPlanCancelled(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

private:
    QString message_;
};

// Runs the 52 steps of TransferPlan() in order on an engine whose key map,
// connections, observer and flags the caller has set. The plan tells the
// engine's observer of every probe (ProbeStarts, TableProbed), of every step
// that is skipped (StepSkipped) or runs (StepRuns), and where a cancelled run
// stopped (a stamped log line).
//   1. A step takes part when PartOfStep says it runs: the source's version
//      number passes its gate, it is not a full step while only reference
//      tables are copied, and its probe (if any, host.TableExists) finds the
//      table on both sides.
//   2. A taking step starts with empty link lists, names its table,
//      registers the links whose own gate passes and its self-links, sets
//      Descending where the step asks for it, and copies the table; the work
//      journal is only emptied unless it is to be copied.
// A skipped step sends nothing to the engine. After an abort the remaining
// steps still run (the engine copies nothing; probes and the emptying of the
// work journal still happen), unless the destination ended its transaction
// with the failed row: then the plan returns at once. Whether the run was aborted is the engine's
// Aborted; every error other than a failed row save passes to the caller.
//
// A cancel (the host's CancelRequested, which the engine is given for the
// run, or the engine's Cancelled) stops the run after the row in progress,
// or before the next step: no later table is emptied or copied. The plan
// then sets the engine's Cancelled, writes where it stopped into the work log
// and throws EPlanCancelled, also when the request came during the last row.
// Of the settings only SourceVersion, OnlyReferenceTables and CopyWorkJournal
// count here; the transaction mode is the engine's and the caller's.
void RunTransferPlan(TTableExport& engine, TTransferPlanHost& host, const TTransferSettings& settings);

// The probe: the table is present on a side when
// "select <key> from <table, lower-cased> where <key>=0" runs there. Both
// sides are always tried; every error counts as absent and is not reported.
struct TTableProbe {
    bool InSource = false;
    bool InDest = false;
    bool OnBoth() const { return InSource && InDest; }
};
TTableProbe ProbeTable(db::TADOConnection& source, db::TADOConnection& dest, const QString& table,
                       const QString& keyField);

// The host of a run without a window: probes the two connections.
class THeadlessPlanHost : public TTransferPlanHost {
public:
    THeadlessPlanHost(db::TADOConnection& source, db::TADOConnection& dest) : source_(source), dest_(dest) {}

    bool TableExists(const QString& table, const QString& keyField) override;
    // No window waits for its events, and a cancel comes as a flag (RequestCancel).
    void LetEventsThrough() override {}

private:
    db::TADOConnection& source_;
    db::TADOConnection& dest_;
};
