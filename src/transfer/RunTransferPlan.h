#pragma once

#include <QString>
#include <QtGlobal>

class TTableExport;
class TStrings;
namespace db { class TADOConnection; }

// What the plan needs of the one who runs it besides the engine: the work
// log and the probe of the tables that only some databases have. The
// transfer window is one; THeadlessPlanHost serves runs without one.
class TTransferPlanHost {
public:
    virtual ~TTransferPlanHost() = default;
    virtual void AddLogLine(const QString& text) = 0;
    virtual bool TableExists(const QString& table, const QString& keyField) = 0;
};

// Runs the 52 steps of TransferPlan() in order on an engine whose key map,
// connections, memos, status bar and flags the caller has set.
//   1. A step takes part only when the source's version number passes its
//      gate, when it is not a full step while only reference tables are
//      copied, and when its probe (if any) finds the table on both sides.
//   2. A taking step starts with empty link lists, names its table,
//      registers the links whose own gate passes and its self-links, sets
//      Descending where the step asks for it, and copies the table; the work
//      journal is only emptied unless it is to be copied.
// A skipped step sends nothing to the engine. After an abort the remaining
// steps still run (the engine copies nothing; probes and the emptying of the
// work journal still happen). Whether the run was aborted is the engine's
// Aborted; every error other than a failed row save passes to the caller.
void RunTransferPlan(TTableExport& engine, TTransferPlanHost& host, qint32 sourceVersion,
                     bool onlyReferenceTables, bool copyWorkJournal);

// The probe: the table is present on a side when
// "select <key> from <table, lower-cased> where <key>=0" runs there. Both
// sides are always tried; every error counts as absent and is not reported.
// Writes "Проверяем наличие таблицы <table>" and then "Таблица <table>
// найдена" or "... НЕ найдена" through host.AddLogLine.
bool TableExistsOnBoth(TTransferPlanHost& host, db::TADOConnection& source,
                       db::TADOConnection& dest, const QString& table, const QString& keyField);

// The host of a run without a window: probes the two connections and writes
// the work log into the given lines (the engine's LogMemo as a rule).
class THeadlessPlanHost : public TTransferPlanHost {
public:
    THeadlessPlanHost(db::TADOConnection& source, db::TADOConnection& dest, TStrings& log)
        : source_(source), dest_(dest), log_(log) {}

    void AddLogLine(const QString& text) override;
    bool TableExists(const QString& table, const QString& keyField) override;

private:
    db::TADOConnection& source_;
    db::TADOConnection& dest_;
    TStrings& log_;
};
