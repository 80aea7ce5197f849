#pragma once

#include "TTransferProgress.h"
#include "TTransferSession.h"
#include "TVerificationRun.h"

#include <QString>
#include <QStringList>
#include <vector>

// How the copy's progress ended, for the display that showed it.
struct TProgressEnd {
    bool Completed = false;   // every planned row counts as done
    bool Cancelled = false;   // stopped on request
    bool RolledBack = false;  // a rollback took the rows away (or is about to: a rehearsal)
    bool Error = false;       // an error ended the run
    // A rehearsal's copy ended in its still open transaction: its check and
    // rollback follow. Otherwise the session is over.
    bool BeforeRollback = false;
};

// What a run needs of the one who shows it (the transfer window, the
// terminal of quarnel-transfer). Everything is called on the run's thread,
// in this order: Confirm; ProgressStarts; the events of the session (its
// observers); ProgressEnds once; CheckStarts, TableChecked per table and
// CheckEnds for a check (a rehearsal's inside its transaction, before the
// rollback); CommitLost first of all after a commit whose answer was lost.
// Texts are the face's: what it is given here is typed, or a line that
// both faces show alike.
class TTransferRunHost {
public:
    virtual ~TTransferRunHost() = default;

    // The question before a run; `notes` (tables that cannot roll back, the
    // cluster) are what the administrator should read first. True: go on.
    virtual bool Confirm(TRunKind kind, const QStringList& notes) = 0;
    // The message of a row that failed to save, while the run goes on.
    virtual void ShowMessage(const QString& text) = 0;
    // A line of the run's own for the work log (the check's verdict, what a
    // lost commit turned out to be).
    virtual void LogLine(const QString& text) = 0;

    // Before every row and between the check's tables.
    virtual void LetEventsThrough() {}
    // True once the run is to stop (besides TTransferRun::RequestCancel).
    virtual bool CancelRequested() { return false; }
    // True while the face is closing: no check starts, and one running stops.
    virtual bool Closing() { return false; }

    virtual void ProgressStarts(const std::vector<TTableRows>& plannedRows) = 0;
    virtual void ProgressEnds(const TProgressEnd& end) = 0;

    // The check: `steps` are the plan's step numbers it covers that ran.
    virtual void CheckStarts(const std::vector<int>& steps) { Q_UNUSED(steps); }
    // `ranChecked`: the steps that ran checked so far, this one included.
    virtual void TableChecked(const TVerificationRun::TCheckedStep& step, int ranChecked) = 0;
    // `verdict`: CheckVerdict, or CheckNotRunText when `failure` (the
    // database's message) ended it.
    virtual void CheckEnds(const QString& verdict, const QString& failure) = 0;
    // The check cannot run at all (a lost commit whose new session failed).
    virtual void CheckNotRun(const QString& reason) { Q_UNUSED(reason); }

    // The destination's commit was sent, its answer lost: the message, before
    // the run finds out on a new session.
    virtual void CommitLost(const QString& message) = 0;
};
