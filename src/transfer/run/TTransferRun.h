#pragma once

#include "RunTransferPlan.h"
#include "TRunEnding.h"
#include "TStepErrorTally.h"
#include "TStrings.h"
#include "TTransferProgress.h"
#include "TTransferReport.h"
#include "TTransferRunHost.h"
#include "TTransferSession.h"
#include "TTransferTexts.h"
#include "TdxMemData.h"

#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

namespace db {
class TADOConnection;
}

// Why a destination cannot be used or a run cannot start: the text the
// administrator reads. Nothing has been changed when it is raised.
class ERunRefused : public std::runtime_error {
public:
    explicit ERunRefused(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

private:
    QString message_;
};

// Refuses a destination that the two open databases show to be the source
// itself (IsSameDatabase); its errors pass as EDatabaseError.
void RequireOtherDatabase(db::TADOConnection& source, db::TADOConnection& dest);
// Refuses a run while the source's version is unknown (blank), or when the
// two version texts differ as they stand.
void RequireSameVersion(const QString& sourceVersion, const QString& destVersion);

// Which steps the check after a run covers.
enum class TCheckScope {
    StepsThatRan,  // the steps that ran; a skipped check counts as a mismatch
    WholePlan,     // every step of the plan; skipped ones count as not checked
};

// What a face asks of the run besides its texts.
struct TRunPolicy {
    TCheckScope Scope = TCheckScope::StepsThatRan;
    bool CheckAborted = false;  // a run aborted by a failed row is checked too
};

enum class TCheckState { None, Passed, Different, NotRun };

// How the last run ended, once its check is through.
struct TRunResult {
    TRunEnding Ending = TRunEnding::Failed;
    std::optional<TTransferOutcome> Outcome;  // none: an error ended the run
    QString Failure;                          // that error's message
    bool PartialRun = false;                  // the error was EPartialRun
    bool CommitUnknown = false;               // the commit's answer was lost
    bool CommitChecked = false;               // and the check on a new session ran
    bool RolledBack = false;                  // a rollback took the rows away
    TCheckState Check = TCheckState::None;
    QString CheckOutcome;  // the check's verdict; empty while none ran
};

// The life of one transfer run, the same for the window and quarnel-transfer:
//   1. Confirmed: the refusals of a rehearsal (per-row commits, tables that
//      cannot roll back), then the question with what the administrator
//      should read first (CannotRollBackWarning, ClusterNotice);
//   2. Run: the session (TTransferSession) with the run's texts into the
//      given lines, its error tally and the face's observers; the progress's
//      start and end; a check (TVerificationRun) after a completed run and,
//      when the policy says so, an aborted one, a rehearsal's inside its
//      transaction; a commit whose answer was lost is settled by the check
//      on a new session (CommitAppliedText / CommitStillUnknownText, into
//      the work log and the report's outcome); the report's figures;
//   3. Check again later (Checkable: a real run that completed or was
//      aborted, or a lost commit whose new session opened).
// Errors of the session end the run and are its result, never raised; a
// refusal before the run raises ERunRefused, a database's error on the way
// EDatabaseError. The connections, the host, the lines and the observers
// must outlive it; everything runs on the caller's thread but
// RequestCancel, which is safe from a signal handler.
class TTransferRun {
public:
    TTransferRun(db::TADOConnection& source, db::TADOConnection& dest, TTransferRunHost& host, TStrings& log,
                 TStrings& errors, TStatusText* status, TRunPolicy policy);
    TTransferRun(const TTransferRun&) = delete;
    TTransferRun& operator=(const TTransferRun&) = delete;

    void AddObserver(TTransferObserver& observer) { session_.AddObserver(observer); }

    bool Confirmed(const TTransferSettings& settings, TRunKind kind);
    const TRunResult& Run(const TTransferSettings& settings, TRunKind kind);
    void RequestCancel() { session_.RequestCancel(); }

    bool Checkable() const { return checkable_; }
    void Check();

    // The face fills in the databases' names, versions and secrets before
    // the run, its work log and error list when it saves.
    TTransferReport& Report() { return report_; }
    const TStepErrorTally& Tally() const { return tally_; }
    const TTransferSession& Session() const { return session_; }
    const TRunResult& Result() const { return result_; }
    const TTransferSettings& Settings() const { return settings_; }  // of the last run

private:
    // The plan's probes, and the face's events and cancel between rows.
    class TPlanHost : public THeadlessPlanHost {
    public:
        TPlanHost(db::TADOConnection& source, db::TADOConnection& dest, TTransferRunHost& host)
            : THeadlessPlanHost(source, dest), host_(host) {}
        bool CancelRequested() override { return host_.CancelRequested(); }
        void LetEventsThrough() override { host_.LetEventsThrough(); }

    private:
        TTransferRunHost& host_;
    };
    // The steps that ran, for the check, and the rows done, for the report.
    class TRecord : public TTransferObserver {
    public:
        void RunStarts() override { Steps.clear(); }
        void StepRuns(const TPlanStep& step) override;
        void RowStarts(const QString& table, int row, int total) override;
        std::vector<int> Steps;
        TTransferProgress Rows;
    };

    void RunSession(const TTransferSettings& settings, TRunKind kind);
    void EndProgress(const TProgressEnd& end);
    void CheckAfterPlan(TTransferOutcome outcome);
    void FindOutLostCommit();

    db::TADOConnection& source_;
    db::TADOConnection& dest_;
    TTransferRunHost& host_;
    const TRunPolicy policy_;
    TdxMemData keyMap_;
    TPlanHost planHost_;
    TTransferTexts texts_;
    TStepErrorTally tally_;
    TRecord record_;
    TTransferSession session_;
    TTransferSettings settings_;
    TTransferReport report_;
    TRunResult result_;
    bool checkable_ = false;
    bool progressEnded_ = false;
};
