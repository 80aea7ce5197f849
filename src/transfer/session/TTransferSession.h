#pragma once

#include "EDatabaseError.h"
#include "TPerRowStop.h"
#include "TTransferEvents.h"
#include "TTransferProgress.h"
#include "TTransferSettings.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class TTransferPlanHost;
struct TWriteSetLimits;
class TdxMemData;
namespace db {
class TADOConnection;
}

enum class TRunKind {
    Real,       // what the run writes is kept
    Rehearsal,  // the same run in one transaction, rolled back at its end
};

// The version text of the source, of the destination (ReadDatabaseVersion);
// an error says which of the two databases it comes from.
QString ReadSourceVersion(db::TADOConnection& source);
QString ReadDestVersion(db::TADOConnection& dest);

// The planned tables that a rollback on `dest` cannot undo
// (NonTransactionalTables); its errors say they come from the destination.
QStringList CannotRollBack(db::TADOConnection& dest, const TTransferSettings& settings);

// Texts of what the destination keeps, shared by the window and the command.
// The warning before a single-transaction run about `tables` that cannot roll back.
QString CannotRollBackWarning(const QStringList& tables);
// "Транзакция базы приемника отменена" and what that left behind.
QString RolledBackText(const QStringList& keptChanges);
// After a failed row: the rows saved before it stay.
QString PartialCommitNote();
// After a failed row with which the destination rolled the run's transaction back.
QString DatabaseRolledBackNote();
// A commit whose answer was lost (db::ECommitUnknown). The way to find out:
// ReconnectAfterLostCommit, then the check with the run's key map; a check
// that passes shows the commit was applied (CommitAppliedText), any other
// end leaves it unknown (CommitStillUnknownText). With a commit after each
// row a check of a run that stopped there cannot pass, so that text makes no
// guess about the row.
QString CommitUnknownText();
QString CommitAppliedText();
QString CommitStillUnknownText(bool commitEachRow);
// Opens `dest` anew; raises EDatabaseError (from the destination) when it cannot.
void ReconnectAfterLostCommit(db::TADOConnection& dest);
// Why a rehearsal cannot run: per-row commits, or `tables` that cannot roll back.
QString RehearsalPerRowRefusal();
QString RehearsalCannotRollBackRefusal(const QStringList& tables);
// After a failed row of a rehearsal: nothing of it stays.
QString RehearsalAbortNote();
// The last work-log line of a rehearsal that reached its rollback; it names
// the tables whose auto-increment counters could not be put back.
QString RehearsalRolledBackText(const QStringList& movedCounters = {});

// An error that stopped a run with a commit after each row: what it wrote
// before stays, and the message ends with the tables it replaced, the one
// it left partial and those it did not reach (PerRowStopText).
class EPartialRun : public db::EDatabaseError {
public:
    using db::EDatabaseError::EDatabaseError;
};

// One transfer run from the source into the destination, without any window:
//   1. tells RunStarts (the error list and the work log start empty) and
//      empties the key map;
//   2. in single-transaction mode begins the destination's transaction;
//   3. creates the engine and sets it up (ClearBeforeCopy, the observers,
//      source, destination, CommitEachRow);
//   4. runs the transfer plan;
//   5. in single-transaction mode commits, also after an abort, so the rows
//      saved before the failing row stay; after an abort in either mode the
//      failing row's message and the work log say so (PartialCommitNote).
//      When the destination itself ended the transaction with the failing
//      row, the row's message says so instead (DatabaseRolledBackNote), the
//      plan stops there and the run ends as by an error (below);
//   6. frees the engine and tells RunEnds, however the run ended.
// Every event of the engine, the plan and the session itself (its work-log
// lines below) goes to the observers added (AddObserver), in their order.
// In single-transaction mode the work log first names the planned tables
// that a rollback cannot undo on the destination (CannotRollBack). Into a
// Galera node (WriteSetLimits), before anything is begun, the run is refused
// when the rows it deletes, inserts and updates exceed what the node allows
// one transaction (in per-row mode: one table's delete or second pass), and
// its transactions replicate in fragments (TStreamedWriteSet), so the node's
// byte limit holds for each fragment only; the work log says so.
// A commit whose answer is lost raises db::ECommitUnknown (the work log and
// the message say so, CommitUnknownText): nothing is rolled back or claimed.
// So is a row's commit in per-row mode; the message then ends with the
// PerRowStop line, the row's table in it as partial or unknown.
// An error that ends a run early rolls back the open destination transaction,
// frees the engine, tells RunEnds (no outcome) and passes on, its message
// followed by what the rollback undid (RolledBackText). A cancel request
// (RequestCancel, or the host's CancelRequested) stops the run before the
// next row or step and rolls back the same way; rows already committed in
// per-row mode stay, and the work log says where the run stopped. After
// either rollback KeptChanges names the tables that kept the run's changes.
// A run with a commit after each row that stops before its end (a failed
// row, a cancel, an error) logs which tables it replaced, left partial or
// did not reach (PerRowStop); an error then reaches the caller as
// EPartialRun with that line.
//
// A rehearsal (TRunKind::Rehearsal) is the single-transaction run with the
// same statements, log and error lines, but:
//   1. it refuses per-row commits and a destination with planned tables that
//      cannot roll back, before anything is begun;
//   2. once the plan is through (completed or aborted), BeforeRollback runs
//      inside the still open transaction: where the check belongs;
//   3. then it rolls back instead of committing, puts back the
//      auto-increment counters the rollback left moved (TKeyCounters), and
//      the work log's last line says so (RehearsalRolledBackText, naming any
//      counter left moved: MovedCounters); a failed row's message ends with
//      RehearsalAbortNote instead of PartialCommitNote.
// A cancel or an error ends a rehearsal as it ends a real run: rolled back.
//
// Questions and messages to the administrator are the caller's; ShowMessage
// is how the engine shows the message of a row that fails to save (unset:
// the warning log). The connections, the key map, the host and
// the observers must outlive Run; everything runs on the caller's thread.
class TTransferSession {
public:
    TTransferSession(db::TADOConnection& source, db::TADOConnection& dest, TdxMemData& keyMap, TTransferPlanHost& host);

    void AddObserver(TTransferObserver& observer) { observers_.Add(observer); }
    std::function<void(const QString&)> ShowMessage;
    std::function<void(TTransferOutcome)> BeforeRollback;  // rehearsals only

    // Settings are read once, at the start.
    TTransferOutcome Run(const TTransferSettings& settings, TRunKind kind = TRunKind::Real);

    // The pairs (table, old key, new key) of the last run: where each source
    // row went, which is how the check after the run pairs the rows.
    const TdxMemData& KeyMap() const { return keyMap_; }

    // The tables that cannot roll back which the last rolled-back run changed
    // (emptied or wrote).
    const QStringList& KeptChanges() const { return keptChanges_; }

    // The tables whose auto-increment counters the last rehearsal could not
    // put back, with the server's message where it refused.
    const QStringList& MovedCounters() const { return movedCounters_; }
    // After a run with a commit after each row that did not complete (a
    // failed row, a cancel, an error): PerRowStopText of where it stopped,
    // also the last line of its work log. Empty otherwise.
    const QString& PerRowStop() const { return perRowStop_; }

    // Safe from a signal handler and from the engine's event processing. A
    // request stands until the end of the run it stops (or of the next run).
    void RequestCancel() { cancelRequested_.store(true); }

    // The rows each table taking part in a run with these settings is to
    // copy, in plan order, each with its kind (its numbers of links and
    // self-links, for the time left), counted on the source by one statement for all
    // (one per table when that fails). The tables are those PartOfStep
    // copies, probed tables by ProbeTable without log lines; a work journal
    // that is only emptied counts nothing. A table whose count fails counts 0.
    std::vector<TTableRows> CountPlannedRows(const TTransferSettings& settings);

private:
    // The tables of the steps that ran, for KeptChanges.
    class TTouchedTables : public TTransferObserver {
    public:
        void StepRuns(const TPlanStep& step) override;
        QStringList Tables;
    };

    std::optional<QString> RollBackOpenTransaction();
    // Refuses (std::invalid_argument) a run whose rows the node cannot take.
    void CheckWriteSetRows(const TTransferSettings& settings, const TWriteSetLimits& limits);
    // False for a run in one transaction, or one that stopped before its first step.
    bool TellPerRowStop(const TTransferSettings& settings);

    db::TADOConnection& source_;
    db::TADOConnection& dest_;
    TdxMemData& keyMap_;
    TTransferPlanHost& host_;
    std::atomic<bool> cancelRequested_ = false;
    QStringList cannotRollBack_;    // of the run in progress
    TTouchedTables touched_;        // its steps that ran
    TPerRowStop stopTally_;         // where a per-row run stopped
    TTransferObservers observers_;  // touched_ and stopTally_ first
    QString perRowStop_;
    QStringList keptChanges_;
    QStringList movedCounters_;
    static_assert(std::atomic<bool>::is_always_lock_free, "RequestCancel must be safe in a signal handler");
};
