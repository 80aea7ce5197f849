#pragma once

#include "TTransferRunHost.h"

class TTerminalOutput;

// A transfer run as quarnel-transfer shows it: the notes before the run,
// messages and a check that cannot run on standard error (its errors headed
// by `programName`), work-log lines and the check's table on standard
// output, the progress on the terminal's last line and its summary once the
// copy ends. The question before a run is answered by --yes (`yes`); a
// rehearsal needs no answer.
class TTerminalRunHost : public TTransferRunHost {
public:
    TTerminalRunHost(TTerminalOutput& output, QString programName, bool yes)
        : output_(output), programName_(std::move(programName)), yes_(yes) {}

    bool Confirm(TRunKind kind, const QStringList& notes) override;
    void ShowMessage(const QString& text) override;
    void LogLine(const QString& text) override;
    void ProgressStarts(const std::vector<TTableRows>& plannedRows) override;
    void ProgressEnds(const TProgressEnd& end) override;
    void CheckStarts(const std::vector<int>& steps) override;
    void TableChecked(const TVerificationRun::TCheckedStep& step, int ranChecked) override;
    void CheckEnds(const QString& verdict, const QString& failure) override;
    void CheckNotRun(const QString& reason) override;
    void CommitLost(const QString& message) override;

private:
    TTerminalOutput& output_;
    const QString programName_;
    const bool yes_;
    TRunKind kind_ = TRunKind::Real;
};
