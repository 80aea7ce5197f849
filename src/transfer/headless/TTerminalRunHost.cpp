#include "TTerminalRunHost.h"

#include "TTerminalOutput.h"
#include "TVerificationReport.h"

bool TTerminalRunHost::Confirm(TRunKind kind, const QStringList& notes) {
    for (const QString& note : notes) output_.WriteNotice(note);
    kind_ = kind;
    return kind == TRunKind::Rehearsal || yes_;
}

void TTerminalRunHost::ShowMessage(const QString& text) { output_.WriteNotice(programName_ + ": " + text); }

void TTerminalRunHost::LogLine(const QString& text) { output_.WriteLog(text); }

void TTerminalRunHost::ProgressStarts(const std::vector<TTableRows>& plannedRows) {
    output_.StartProgress(plannedRows);
}

// No summary after an error: the error's message is the end.
void TTerminalRunHost::ProgressEnds(const TProgressEnd& end) {
    output_.FinishProgress(end.Completed);
    if (!end.Error) output_.WriteNotice(output_.ProgressSummary(kind_ == TRunKind::Rehearsal));
}

void TTerminalRunHost::CheckStarts(const std::vector<int>&) { output_.WriteLog(VerificationHeader()); }

void TTerminalRunHost::TableChecked(const TVerificationRun::TCheckedStep& step, int) {
    output_.WriteLog(VerificationLine(step.Check));
}

void TTerminalRunHost::CheckEnds(const QString& verdict, const QString&) { output_.WriteLog(verdict); }

void TTerminalRunHost::CheckNotRun(const QString& reason) { output_.WriteNotice(reason); }

void TTerminalRunHost::CommitLost(const QString& message) { output_.WriteNotice(programName_ + ": " + message); }
