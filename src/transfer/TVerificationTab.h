#pragma once

#include "TStepErrorTally.h"

#include <QWidget>

class QLabel;
class QTableWidget;
namespace vostrel { struct TTableCheck; }

// The verification of a finished run, one row per plan step that ran: the
// table, its rows in the source and in the destination, the error lines and
// compatibility notices the run wrote for it, and whether the destination's
// content matches the source (vostrel::CheckTransfer). A row that does not
// match is marked, with the first difference the check found.
class TVerificationTab : public QWidget {
public:
    explicit TVerificationTab(QWidget* parent = nullptr);

    enum TColumn { ColTable, ColSourceRows, ColDestRows, ColErrors, ColNotices, ColMatch, ColDifference };

    void Clear();
    void AddRow(const vostrel::TTableCheck& check, const TStepErrorTally::TCounts& lines);
    // The summary line once every row is in; `failure`: why the check stopped.
    void Finish(const QString& failure = QString());

    int Mismatches() const { return mismatches_; }

    QLabel* lblSummary;
    QTableWidget* grdTables;

private:
    int mismatches_ = 0;
};
