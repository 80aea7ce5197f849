#pragma once

#include "TStepErrorTally.h"

#include <QWidget>

class QLabel;
class QTableWidget;
struct TTableCheck;

// The check of a finished run, one row per plan step that ran: the table,
// its rows in the source and in the destination, the error lines and
// compatibility notices the run wrote for it, and whether the destination's
// content matches the source (CheckTransfer). A row that does not match is
// marked, with the first difference the check found; a matching row shows
// what the check left out. Caption() is the text of the tab that holds it.
class TVerificationTab : public QWidget {
public:
    explicit TVerificationTab(QWidget* parent = nullptr);

    enum TColumn { ColTable, ColSourceRows, ColDestRows, ColErrors, ColNotices, ColMatch, ColDifference };

    void Clear();
    void AddRow(const TTableCheck& check, const TStepErrorTally::TCounts& lines);
    // The summary once every row is in; `failure`: the database's message
    // when a statement of the check failed.
    void Finish(const QString& failure = QString());
    // No check follows this run; `reason` says why the tab is empty.
    void ShowNotChecked(const QString& reason);

    int Mismatches() const { return mismatches_; }
    bool Passed() const { return state_ == TState::Passed; }
    QString Caption() const;
    QString Outcome() const { return outcome_; }  // the summary line, for the work log

    QLabel* lblSummary;
    QTableWidget* grdTables;

private:
    enum class TState { Empty, Passed, Different, NotRun };

    int mismatches_ = 0;
    TState state_ = TState::Empty;
    QString outcome_;
};
