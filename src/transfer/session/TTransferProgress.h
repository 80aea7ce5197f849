#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// Rows a run is expected to copy from one table: the table's lower-cased
// name, as the engine names it in its row events, and its kind: tables of
// one kind are expected to cost alike per row (empty: a kind of its own).
struct TTableRows {
    TTableRows(QString table = {}, qint64 rows = 0, QString kind = {})
        : Table(std::move(table)), Rows(rows), Kind(std::move(kind)) {}
    QString Table;
    qint64 Rows = 0;
    QString Kind;
};

// How far a transfer run has got, over the whole run: rows done out of the
// rows planned, the rate and the time left. It learns rows from the
// engine's row events (TTransferObserver::RowStarts), which come before it
// copies row n of m.
//
// Totals: the planned rows of each table, in plan order, until the engine
// names the table; from then on that table's own m. A table the plan list
// lacks is added when it first appears. When the engine names a table, every
// table before it in the list counts as done (copied, empty or skipped).
//
// Rate: rows done over time worked, each moment weighted by
// exp(-age / RateMemoryMs), so the rate leans to the recent past. Time
// between Pause and Resume (a question to the administrator, while nothing
// runs) is not work and counts for nothing.
//
// Time left: what the rest of the plan will cost, table by table, so that a
// table a hundred times slower than the others weighs only with its own rows:
//   1. a table's cost is the time worked from its first row event until the
//      next table's (its second pass and the next table's emptying included);
//   2. a table kind's cost per row is the time of its tables done so far over
//      their rows; the run's cost per row the same over every table done;
//   3. each table still to come costs its rows at its kind's cost, or at the
//      run's for a kind not seen yet;
//   4. the table in progress costs its rows left at its own cost so far,
//      leaning on what its kind (else the run) cost as if some of its rows
//      had been copied at that cost: PriorShare of its rows, or PriorMs of
//      work at that cost when that is fewer rows. So a slow table raises the
//      time left by at most about 1 / PriorShare seconds a second while it
//      shows how slow it is, and a fast one drops it within PriorMs; the row
//      in progress counts with the time it has taken.
// It is shown only once the run has worked EstimateAfterMs and done
// EstimateAfterShare of its rows.
//
// Time is given by the caller in milliseconds of one steady clock, so the
// model reads no clock of its own. Not thread-safe.
class TTransferProgress {
public:
    explicit TTransferProgress(std::vector<TTableRows> plannedRows = {});

    void Start(qint64 nowMs);
    // Row `row` of `tableTotal` of `table` is about to be copied.
    void TakeRow(const QString& table, qint64 row, qint64 tableTotal, qint64 nowMs);
    // The run got through every table: all planned rows count as done.
    void Finish(qint64 nowMs);
    // The run waits on the administrator; nested calls count once.
    void Pause(qint64 nowMs);
    void Resume(qint64 nowMs);

    qint64 RowsDone() const;
    qint64 RowsTotal() const;
    // Each table's rows: the engine's count once it named the table, else the planned one.
    const std::vector<TTableRows>& Tables() const { return totals_; }
    double Fraction() const;  // 0 … 1
    qint64 ElapsedMs(qint64 nowMs) const { return nowMs - startMs_; }
    qint64 WorkedMs(qint64 nowMs) const;  // elapsed, less the pauses

    // None until MinRateSpanMs have been worked.
    std::optional<double> RowsPerSecond(qint64 nowMs) const;
    // Rows left at that rate, in whole seconds rounded up; 0 once finished.
    std::optional<qint64> SecondsLeft(qint64 nowMs) const;

    static constexpr qint64 RateMemoryMs = 20000;
    static constexpr qint64 MinRateSpanMs = 500;
    static constexpr qint64 EstimateAfterMs = 2000;
    static constexpr double EstimateAfterShare = 0.01;
    static constexpr double PriorShare = 1.0 / 3.0;
    static constexpr double PriorMs = 3000.0;

private:
    struct TCost {
        double Ms = 0.0;
        double Rows = 0.0;
    };
    void Sample(qint64 nowMs);
    std::optional<double> MsLeft(qint64 nowMs) const;

    std::vector<TTableRows> totals_;
    std::vector<qint64> done_;     // per entry of totals_
    std::vector<qint64> spentMs_;  // per entry: work in the tables left behind
    qint64 enteredWorkMs_ = 0;     // work when the table in progress was entered
    size_t current_ = 0;           // the table being copied; earlier ones are done
    bool started_ = false;         // the engine has named a table
    bool finished_ = false;
    qint64 startMs_ = 0;

    int pauses_ = 0;  // open Pause calls
    qint64 pausedSinceMs_ = 0;
    qint64 pausedMs_ = 0;  // closed pauses

    // The weighted sums as of sampledWorkMs_ of work.
    double weightedRows_ = 0.0;
    double weightedMs_ = 0.0;
    qint64 sampledWorkMs_ = 0;
    qint64 sampledDone_ = 0;
};

// When a progress display may redraw: at most once per MinIntervalMs when
// something changed (about 30 times a second, what a screen shows), and at
// least once per MaxIntervalMs so that the clock-driven figures move even
// while the run waits on one long statement (the caller asks at least every
// TickMs then).
class TProgressThrottle {
public:
    static constexpr qint64 MinIntervalMs = 33;
    static constexpr qint64 MaxIntervalMs = 400;
    static constexpr qint64 TickMs = 100;

    // True when a redraw is due now; the redraw then counts as done.
    bool Due(qint64 nowMs, bool changed);

private:
    std::optional<qint64> lastMs_;
};

// "m:ss", or "h:mm:ss" from an hour on.
QString DurationText(qint64 seconds);

// The line that sums a run up once it has ended at finishedMs: "Перенесено
// строк: n из m за t (r строк/с)", or "Экспорт прерван, перенесено строк: …"
// when it was cancelled; the rate only when any time went by. A run whose
// changes were rolled back moved nothing: its rows are only "обработано".
QString RunSummaryText(const TTransferProgress& progress, qint64 finishedMs, bool cancelled, bool rolledBack = false);
