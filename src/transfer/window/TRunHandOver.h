#pragma once

#include "TTransferEvents.h"
#include "TWorkerThread.h"

#include <QElapsedTimer>
#include <functional>

// How a run on the worker thread hands what it posted over to the window's
// thread. Handing over before every row would cost more than the row, so:
//   - a row hands the posted texts over (TWorkerThread::Hand, no wait) once
//     EveryMs have passed since the last time; the window's thread shows
//     them while the run goes on;
//   - a row waits for the window's thread (TWorkerThread::Call: `task`
//     runs there, e.g. a look at the run's own counts, while the run stands)
//     once WaitEveryMs have passed, when it is its table's first, and when
//     the window waits for it (the cancel question); a table's end waits at
//     once. Whatever else of the run's host is a Call (a message box, a log
//     line, the progress's end) waits too.
// So nothing the window shows is older than EveryMs, and the run's events
// reach it in order. An observer of the run, told on the worker thread.
class TRunHandOver : public TTransferObserver {
public:
    static constexpr int EveryMs = 15;
    static constexpr int WaitEveryMs = 100;

    TRunHandOver(TWorkerThread& worker, std::function<void()> task) : worker_(worker), task_(std::move(task)) {}

    // Before a row, and between the check's tables.
    void LetThrough();

    void RunStarts() override { due_ = true; }
    void TableStarts(const QString&) override { due_ = true; }
    void TableEnds(const QString&) override { Wait(); }

private:
    void Wait();

    TWorkerThread& worker_;
    std::function<void()> task_;
    QElapsedTimer handed_;  // these three are the worker's
    QElapsedTimer waited_;
    bool due_ = true;
};
