#pragma once

#include "TTransferEvents.h"
#include "TTransferProgress.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <vector>

class QLabel;
class QProgressBar;

// The progress of a transfer run in the window: a bar over the whole run
// and a line with the time left, the rows done and the rows per second; then
// the same for the check after it, table by table (StartCheck).
//
// It observes the run: every row the engine is about to copy moves the
// model (TTransferProgress) while a run is shown. The bar and the line are
// redrawn as TProgressThrottle allows: on a change at most about 30 times a
// second, and at least every MaxIntervalMs while the run goes on, from a
// timer that fires whenever the engine lets pending events through (once
// per row).
class TProgressLine : public QWidget, public TTransferObserver {
public:
    explicit TProgressLine(QWidget* parent);

    void RowStarts(const QString& table, int row, int total) override;

    // A run: the rows each table is to copy, in plan order.
    void Start(std::vector<TTableRows> plannedRows);
    // The run's end: every planned row counts as done when it completed;
    // the line then sums the run up (RunSummaryText).
    void Finish(bool completed, bool cancelled, bool rolledBack = false);
    // No run shown: an empty bar and line.
    void Clear();
    // The check after the run, shown as the copy is: its tables in order
    // with the rows the copy counted, each told as the check starts it; the
    // bar and the time left go by rows. Restore() brings the run's summary back.
    void StartCheck(std::vector<TTableRows> tables);
    void CheckStarts(const QString& table);
    void Restore();
    // A question is open and the run waits on it: that time is no work.
    void Pause();
    void Resume();

    QProgressBar* Bar;
    QLabel* Line;

    const TTransferProgress& Progress() const { return progress_; }
    qint64 NowMs() const { return clock_.elapsed(); }  // the clock Progress() is given

private:
    void RedrawIfDue(bool changed);
    void Redraw();
    void RedrawCheck();
    TTransferProgress progress_;
    TTransferProgress check_;
    std::vector<TTableRows> checkTables_;
    size_t checking_ = 0;  // from 1 while the check is shown
    TProgressThrottle throttle_;
    QElapsedTimer clock_;
    QTimer tick_;
    qint64 finishedMs_ = 0;
    QString summary_;
};
