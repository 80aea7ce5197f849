#pragma once

#include "TStrings.h"
#include "TTransferProgress.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <vector>

class QLabel;
class QProgressBar;

// The progress of a transfer run in the window: a bar over the whole run
// and a line with the rows done, the rows per second and the time left.
//
// It stands between the engine and the status bar: every progress text the
// engine sets goes on to `forward` unchanged and moves the model
// (TTransferProgress). The bar and the line are redrawn as TProgressThrottle
// allows: on a change at most about 30 times a second, and at least every
// MaxIntervalMs while the run goes on, from a timer that fires whenever the
// engine lets pending events through (once per row).
class TProgressLine : public QWidget, public TStatusText {
public:
    TProgressLine(TStatusText& forward, QWidget* parent);

    void SetSimpleText(const QString& text) override;
    QString SimpleText() const override { return forward_.SimpleText(); }

    // A run: the rows each table is to copy, in plan order.
    void Start(std::vector<TTableRows> plannedRows);
    // The run's end: every planned row counts as done when it completed;
    // the line then sums the run up.
    void Finish(bool completed, bool cancelled);
    // Another stage after the run (the verification): the bar shows done of
    // total, the line the text. Restore() brings the run's summary back.
    void ShowStage(const QString& text, int done, int total);
    void Restore();
    // A question is open and the run waits on it: that time is no work.
    void Pause();
    void Resume();

    QProgressBar* Bar;
    QLabel* Line;

    const TTransferProgress& Progress() const { return progress_; }
    qint64 NowMs() const { return clock_.elapsed(); }   // the clock Progress() is given

private:
    void RedrawIfDue(bool changed);
    void Redraw();
    QString Summary(bool cancelled) const;

    TStatusText& forward_;
    TTransferProgress progress_;
    TProgressThrottle throttle_;
    QElapsedTimer clock_;
    QTimer tick_;
    qint64 finishedMs_ = 0;
    QString summary_;
};
