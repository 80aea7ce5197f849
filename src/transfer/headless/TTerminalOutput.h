#pragma once

#include "TStrings.h"
#include "TTransferEvents.h"
#include "TTransferProgress.h"

#include <QString>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

// Where a headless transfer writes: work-log lines and the verification table
// on standard output, error lines and notices on standard error, each line
// flushed as it is written.
//
// While a run goes on and standard error is a terminal, the terminal's last
// line is the progress line: a bar over the whole run, the share done, rows
// done of all, rows per second, the time left and the row being copied
// (RowProgressText). It observes the run for its rows.
// It is redrawn as TProgressThrottle allows: when the progress changes, at
// most about 30 times a second, and otherwise at least twice a second, which a
// ticker thread sees to while the run waits on one long statement. A line
// written to the terminal first takes the progress line away; the next redraw
// brings it back below. Every write and every change of the progress holds
// one lock.
class TTerminalOutput : public TTransferObserver {
public:
    TTerminalOutput();
    ~TTerminalOutput() override;
    TTerminalOutput(const TTerminalOutput&) = delete;
    TTerminalOutput& operator=(const TTerminalOutput&) = delete;

    void WriteLog(const QString& line);     // standard output
    void WriteNotice(const QString& line);  // standard error
    // What the first write that failed (a full disk, a closed pipe) could not
    // write and why; empty while every write went through.
    QString WriteFailure() const;

    // The progress of one run: planned rows per table, then the engine's
    // rows, then the end (all planned rows done when completed).
    void StartProgress(std::vector<TTableRows> plannedRows);
    void RowStarts(const QString& table, int row, int total) override;
    void FinishProgress(bool completed);

    // RunSummaryText of a run that was not cancelled, once the progress is
    // finished; a rehearsal's rows were only "обработано".
    QString ProgressSummary(bool rolledBack = false) const;
    qint64 RowsDone() const;
    qint64 RowsTotal() const;

private:
    using TLock = std::unique_lock<std::mutex>;

    qint64 NowMs() const;
    void Write(std::FILE* stream, const QString& line, TLock& lock);
    void Put(std::FILE* stream, const QByteArray& bytes, TLock& lock);
    void DrawIfDue(bool changed, TLock& lock);
    void Draw(TLock& lock);
    void EraseProgress(TLock& lock);
    int TerminalWidth() const;
    QString ProgressLine(qint64 nowMs, int width) const;
    void Tick();
    void StopTicker(TLock& lock);

    std::FILE* out_;
    std::FILE* err_;
    bool outIsTerminal_;
    bool errIsTerminal_;
    QString writeFailure_;

    mutable std::mutex mutex_;
    TTransferProgress progress_;
    TProgressThrottle throttle_;
    bool running_ = false;    // between StartProgress and FinishProgress
    bool lineShown_ = false;  // the progress line is on the terminal now
    qint64 finishedMs_ = 0;
    // The row being copied, for the progress line; no table before the first.
    QString rowTable_;
    int row_ = 0;
    int rowsOfTable_ = 0;

    std::condition_variable wake_;
    bool stopTicker_ = false;
    std::thread ticker_;
};

// The work log or the error list of a run, written out line by line as they
// come. Only when `keep` (for a saved report) are they also kept for Lines();
// otherwise Lines() is empty, so a long per-row log costs no memory.
class TOutputLines : public TStrings {
public:
    enum TStream { Out, Err };
    TOutputLines(TTerminalOutput& output, TStream stream, bool keep = false)
        : output_(output), stream_(stream), keep_(keep) {}

    void Add(const QString& line) override;
    void Clear() override { kept_.clear(); }
    QStringList Lines() const override { return kept_; }

private:
    TTerminalOutput& output_;
    TStream stream_;
    bool keep_;
    QStringList kept_;
};
