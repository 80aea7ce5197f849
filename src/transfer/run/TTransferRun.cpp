/*
 * Carries one transfer from the confirming question through the copy and its check to the report.
 * Run clears the last result, RunSession turns the outcome or error of the session into fields of
 * result_, and Run then derives the ending, the report and the kind of check from these. While the
 * session works, record_ gathers the steps that ran, which Check reads together with settings_ and
 * keyMap_, so a check makes sense only after Run.
 */
#include "TTransferRun.h"

#include "EDatabaseError.h"
#include "TClusterWriteSet.h"
#include "TDatabaseIdentity.h"
#include "TransferPlan.h"

#include <QDateTime>
#include <exception>

void RequireOtherDatabase(db::TADOConnection& source, db::TADOConnection& dest) {
    if (IsSameDatabase(source, dest))
        throw ERunRefused("База приемник совпадает с базой источником! Выберите другую базу.");
}

void RequireSameVersion(const QString& sourceVersion, const QString& destVersion) {
    // A blank version would equal a destination whose version also reads blank.
    if (sourceVersion.isEmpty()) throw ERunRefused("Версия источника неизвестна! Продолжение невозможно.");
    if (sourceVersion != destVersion)
        throw ERunRefused("Версия источника не совпадает с версией приемника! Продолжение невозможно.");
}

// The plan announces a step before its copy starts, so a step that then fails is on the list too.
void TTransferRun::TRecord::StepRuns(const TPlanStep& step) { Steps.push_back(step.Number); }

// The rows count only: no time is read.
void TTransferRun::TRecord::RowStarts(const QString& table, int row, int total) { Rows.TakeRow(table, row, total, 0); }

// session_ is handed keyMap_ and planHost_, which are declared ahead of it and so exist before it
// and outlive it.
TTransferRun::TTransferRun(db::TADOConnection& source, db::TADOConnection& dest, TTransferRunHost& host, TStrings& log,
                           TStrings& errors, TStatusText* status, TRunPolicy policy)
    : source_(source), dest_(dest), host_(host), policy_(policy), planHost_(source, dest, host),
      texts_(&log, &errors, status), session_(source, dest, keyMap_, planHost_) {
    session_.AddObserver(texts_);
    session_.AddObserver(tally_);
    session_.AddObserver(record_);
    session_.ShowMessage = [this](const QString& text) { host_.ShowMessage(text); };
}

bool TTransferRun::Confirmed(const TTransferSettings& settings, TRunKind kind) {
    const bool rehearsal = kind == TRunKind::Rehearsal;
    if (rehearsal && settings.CommitEachRow) throw ERunRefused(RehearsalPerRowRefusal());
    QStringList notes;
    if (!settings.CommitEachRow) {
        const QStringList cannotRollBack = CannotRollBack(dest_, settings);
        // What a rollback cannot undo, a rehearsal must not touch.
        if (rehearsal && !cannotRollBack.isEmpty()) throw ERunRefused(RehearsalCannotRollBackRefusal(cannotRollBack));
        if (!cannotRollBack.isEmpty()) notes << CannotRollBackWarning(cannotRollBack);
    }
    if (const std::optional<QString> cluster = ClusterNotice(dest_)) notes << *cluster;
    return host_.Confirm(kind, notes);
}

const TRunResult& TTransferRun::Run(const TTransferSettings& settings, TRunKind kind) {
    const bool rehearsal = kind == TRunKind::Rehearsal;
    settings_ = settings;
    result_ = TRunResult();
    checkable_ = false;
    progressEnded_ = false;
    report_.Settings = settings;
    report_.Kind = kind;
    report_.Started = QDateTime::currentDateTime();
    // Cleared before the session, since a rehearsal's check fills these from inside it.
    report_.Checks.clear();
    report_.CheckOutcome.clear();

    RunSession(settings, kind);
    result_.Ending = RunEndingOf(kind, result_.Outcome);
    // Rows that a rollback took away were not transferred; a lost commit may have kept them.
    result_.RolledBack =
        (result_.Ending == TRunEnding::Cancelled || (result_.Ending == TRunEnding::Failed && !result_.CommitUnknown)) &&
        !settings.CommitEachRow;
    EndProgress({result_.Ending == TRunEnding::Copied, result_.Ending == TRunEnding::Cancelled, result_.RolledBack,
                 result_.Outcome == std::nullopt});
    // Taken before the check of a real run, so that time stays out; a rehearsal's check falls
    // within it.
    report_.Ended = QDateTime::currentDateTime();
    // Read after EndProgress, which marks a completed copy as finished in record_.Rows.
    report_.RowsMoved = record_.Rows.RowsDone();
    report_.RowsPlanned = record_.Rows.RowsTotal();
    report_.RolledBack = result_.RolledBack || rehearsal;
    report_.Outcome = result_.Outcome ? ReportOutcome(kind, *result_.Outcome) : ReportFailure(kind, result_.Failure);
    report_.Lines = tally_.Total();
    report_.LinesByTable = ErrorCountsByTableText(tally_);

    // A lost commit leaves Outcome empty, so it is asked about first. Its verdict is appended to
    // report_.Outcome, which must be set by then.
    if (result_.CommitUnknown) {
        FindOutLostCommit();
    } else if (!rehearsal && result_.Outcome && *result_.Outcome != TTransferOutcome::Cancelled) {
        CheckAfterPlan(*result_.Outcome);
    } else {
        // A rehearsal's rollback took away what its check saw: nothing is left to check again.
        checkable_ = false;
    }
    return result_;
}

// A rehearsal is checked while its transaction still holds the copy.
void TTransferRun::RunSession(const TTransferSettings& settings, TRunKind kind) {
    // The rehearsal's progress ends here, ahead of its check: not cancelled, rows counted as
    // rolled back, no error, rollback still to come.
    session_.BeforeRollback = [this](TTransferOutcome outcome) {
        EndProgress({outcome == TTransferOutcome::Completed, false, true, false, true});
        CheckAfterPlan(outcome);
    };
    // Handlers are tried in order, so the two errors with a flag of their own come before the
    // general one. Outcome stays empty in all three.
    try {
        const std::vector<TTableRows> planned = session_.CountPlannedRows(settings);
        record_.Rows = TTransferProgress(planned);
        record_.Rows.Start(0);
        host_.ProgressStarts(planned);
        result_.Outcome = session_.Run(settings, kind);
    } catch (const db::ECommitUnknown& error) {
        result_.Failure = error.Message();
        result_.CommitUnknown = true;
    } catch (const EPartialRun& error) {
        result_.Failure = error.Message();
        result_.PartialRun = true;
    } catch (const std::exception& error) {
        result_.Failure = QString::fromUtf8(error.what());
    }
    session_.BeforeRollback = nullptr;
}

void TTransferRun::EndProgress(const TProgressEnd& end) {
    // The first ending wins: a rehearsal that reached BeforeRollback has already reported its end,
    // and Run's later call then does nothing.
    if (progressEnded_) return;
    progressEnded_ = true;
    if (end.Completed) record_.Rows.Finish(0);
    host_.ProgressEnds(end);
}

void TTransferRun::CheckAfterPlan(TTransferOutcome outcome) {
    if (outcome != TTransferOutcome::Completed && !policy_.CheckAborted) return;
    // Set before the host is asked, so a run whose check was passed over while closing can still
    // be checked later.
    checkable_ = true;
    if (!host_.Closing()) Check();
}

// The commit's answer was lost: the check on a new session tells whether the
// copy is there; only a check that passes settles it.
void TTransferRun::FindOutLostCommit() {
    host_.CommitLost(result_.Failure);
    try {
        // Without a new session checkable_ stays false and result_.Check stays None.
        ReconnectAfterLostCommit(dest_);
    } catch (const db::EDatabaseError& error) {
        report_.CheckOutcome = CheckNotRunText(error.Message());
        host_.CheckNotRun(report_.CheckOutcome);
        return;
    }
    // Check is called directly: policy_.CheckAborted has no say when the commit itself is in
    // doubt.
    checkable_ = true;
    Check();
    result_.CommitChecked = true;
    // NotRun and None, the state left when there was no step to check, count like Different: the
    // commit stays unknown.
    const QString verdict = result_.Check == TCheckState::Passed ? CommitAppliedText() : CommitStillUnknownText(settings_.CommitEachRow);
    host_.LogLine(verdict);
    report_.Outcome += "; " + verdict;
}

// Each step's check as soon as it is through; pending events are let through
// between steps, so a face that closes stops the check there. A failing
// statement ends the check only: the run's own result stands.
void TTransferRun::Check() {
    const bool wholePlan = policy_.Scope == TCheckScope::WholePlan;
    std::vector<int> steps = record_.Steps;
    if (wholePlan) {
        steps.clear();
        for (const TPlanStep& step : TransferPlan()) steps.push_back(step.Number);
    }
    // With nothing to check the host is not called and the earlier result_.Check stands.
    if (steps.empty()) return;
    host_.CheckStarts(steps);
    report_.Checks.clear();
    TVerificationRun run(source_, dest_, settings_, &keyMap_, steps);
    int checked = 0;
    int mismatches = 0;
    QString failure;
    try {
        while (const std::optional<TVerificationRun::TCheckedStep> step = run.Next()) {
            if (step->Ran) {
                const bool skipped = step->Check.State == TTableCheckState::Skipped;
                report_.Checks.push_back(step->Check);
                // Example: a skipped step whose Passed() is true adds 1 to checked and 1 to
                // mismatches under StepsThatRan, but 0 to both under WholePlan.
                checked += wholePlan && skipped ? 0 : 1;
                mismatches += !step->Check.Passed() || (!wholePlan && skipped) ? 1 : 0;
                host_.TableChecked(*step, run.RanChecked());
            }
            host_.LetEventsThrough();
            if (host_.Closing()) run.Stop();
        }
    } catch (const db::EDatabaseError& error) {
        failure = error.Message();
    }
    // A database error outweighs the counts: two mismatches followed by a failed statement give
    // NotRun, though the tables checked so far stay in report_.Checks.
    const QString verdict = failure.isEmpty() ? CheckVerdict(mismatches, checked) : CheckNotRunText(failure);
    result_.Check = !failure.isEmpty() ? TCheckState::NotRun
                    : mismatches == 0  ? TCheckState::Passed
                                       : TCheckState::Different;
    result_.CheckOutcome = verdict;
    report_.CheckOutcome = verdict;
    host_.CheckEnds(verdict, failure);
}
