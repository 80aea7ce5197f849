/*
 * Turns row events and the caller's clock readings into rows done, a rate and the time left.
 * TakeRow moves forward through the table list, books the time of the table it leaves and ends in
 * Sample, which folds new rows and work into fading sums. RowsPerSecond reads those sums, while
 * SecondsLeft relies on the costs per table from MsLeft. The vectors `totals_`, `done_` and
 * `spentMs_` share one index and must grow together. Start comes first, as work time is measured
 * from it.
 */
#include "TTransferProgress.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <numeric>

TTransferProgress::TTransferProgress(std::vector<TTableRows> plannedRows)
    : totals_(std::move(plannedRows)), done_(totals_.size(), 0), spentMs_(totals_.size(), 0) {}

void TTransferProgress::Start(qint64 nowMs) {
    startMs_ = nowMs;
    pauses_ = 0;
    pausedMs_ = 0;
    weightedRows_ = 0.0;
    weightedMs_ = 0.0;
    sampledWorkMs_ = 0;
    // Rows already counted as done are the baseline, so they do not show up as speed in the first
    // sample.
    sampledDone_ = RowsDone();
    enteredWorkMs_ = 0;
}

void TTransferProgress::Pause(qint64 nowMs) {
    // Only the outermost call notes the time: Pause at 1000 and 2000, then Resume at 3000 and
    // 5000, gives one pause of 4000 ms.
    if (pauses_++ == 0) pausedSinceMs_ = nowMs;
}

void TTransferProgress::Resume(qint64 nowMs) {
    if (pauses_ == 0) return;
    if (--pauses_ == 0) pausedMs_ += std::max<qint64>(nowMs - pausedSinceMs_, 0);
}

qint64 TTransferProgress::WorkedMs(qint64 nowMs) const {
    // A pause still open is taken off up to now, so work time stands still while it lasts.
    const qint64 open = pauses_ > 0 ? std::max<qint64>(nowMs - pausedSinceMs_, 0) : 0;
    return std::max<qint64>(nowMs - startMs_ - pausedMs_ - open, 0);
}

void TTransferProgress::TakeRow(const QString& table, qint64 row, qint64 tableTotal, qint64 nowMs) {
    const size_t from = current_;
    // The search starts at the table in progress, so the position never moves back; repeated
    // events for that table find it at once.
    auto named = std::find_if(totals_.begin() + static_cast<std::ptrdiff_t>(from), totals_.end(),
                              [&](const TTableRows& entry) { return entry.Table == table; });
    size_t index = static_cast<size_t>(named - totals_.begin());
    if (named == totals_.end()) {
        // Not in the plan list: it comes right after the table in progress.
        index = started_ ? current_ + 1 : current_;
        totals_.insert(totals_.begin() + static_cast<std::ptrdiff_t>(index), {table, tableTotal});
        done_.insert(done_.begin() + static_cast<std::ptrdiff_t>(index), 0);
        spentMs_.insert(spentMs_.begin() + static_cast<std::ptrdiff_t>(index), 0);
    }
    for (size_t j = from; j < index; ++j) done_[j] = totals_[j].Rows;
    // The work before the first table named counts for that table.
    if (started_ && index != from) {
        const qint64 worked = WorkedMs(nowMs);
        // All work since the table was entered goes to it: entered at 1000 ms of work and left at
        // 4000, it is charged 3000.
        spentMs_[from] += worked - enteredWorkMs_;
        enteredWorkMs_ = worked;
    }
    current_ = index;
    started_ = true;
    totals_[index].Rows = tableTotal;
    // The event comes before the copy, so row 1 means 0 rows done and row 10 means 9.
    done_[index] = std::clamp<qint64>(row - 1, 0, tableTotal);
    Sample(nowMs);
}

void TTransferProgress::Finish(qint64 nowMs) {
    for (size_t j = 0; j < totals_.size(); ++j) done_[j] = totals_[j].Rows;
    finished_ = true;
    Sample(nowMs);
}

qint64 TTransferProgress::RowsDone() const { return std::accumulate(done_.begin(), done_.end(), qint64(0)); }

qint64 TTransferProgress::RowsTotal() const {
    return std::accumulate(totals_.begin(), totals_.end(), qint64(0),
                           [](qint64 sum, const TTableRows& entry) { return sum + entry.Rows; });
}

double TTransferProgress::Fraction() const {
    const qint64 total = RowsTotal();
    // With no rows planned there is nothing to divide by, so only Finish makes the share 1.
    if (total <= 0) return finished_ ? 1.0 : 0.0;
    return std::min(1.0, static_cast<double>(RowsDone()) / static_cast<double>(total));
}

std::optional<double> TTransferProgress::RowsPerSecond(qint64 nowMs) const {
    const qint64 worked = WorkedMs(nowMs);
    if (worked < MinRateSpanMs) return std::nullopt;
    // The work since the last sample brought no rows yet; it still counts as time.
    const double since = static_cast<double>(std::max<qint64>(worked - sampledWorkMs_, 0));
    // Ages the sums to now without storing them, so a silent stretch lowers the rate. With 500
    // rows over 2000 ms the rate is 250 a second; after 20000 ms without a row it is about 9.
    const double fade = std::exp(-since / static_cast<double>(RateMemoryMs));
    const double ms = weightedMs_ * fade + since;
    if (ms <= 0.0) return std::nullopt;
    return weightedRows_ * fade * 1000.0 / ms;
}

std::optional<qint64> TTransferProgress::SecondsLeft(qint64 nowMs) const {
    if (finished_) return 0;
    if (WorkedMs(nowMs) < EstimateAfterMs || Fraction() < EstimateAfterShare) return std::nullopt;
    const std::optional<double> ms = MsLeft(nowMs);
    if (!ms) return std::nullopt;
    return static_cast<qint64>(std::ceil(*ms / 1000.0));
}

std::optional<double> TTransferProgress::MsLeft(qint64 nowMs) const {
    if (!started_) return std::nullopt;
    const auto kindOf = [this](size_t j) { return totals_[j].Kind.isEmpty() ? totals_[j].Table : totals_[j].Kind; };
    QHash<QString, TCost> kinds;
    TCost run;
    for (size_t j = 0; j < current_; ++j) {
        // A table without rows has no cost per row, and its time stays out of the run's cost too.
        if (totals_[j].Rows <= 0) continue;
        TCost& kind = kinds[kindOf(j)];
        kind.Ms += double(spentMs_[j]);
        kind.Rows += double(totals_[j].Rows);
        run.Ms += double(spentMs_[j]);
        run.Rows += double(totals_[j].Rows);
    }
    const auto perRow = [&](const QString& kind) -> std::optional<double> {
        // A kind with no finished table falls back to the cost of the whole run, and to none while
        // no table with rows is finished.
        const TCost cost = kinds.value(kind, run);
        if (cost.Rows <= 0.0) return std::nullopt;
        return cost.Ms / cost.Rows;
    };

    const double spent = double(WorkedMs(nowMs) - enteredWorkMs_);
    const double done = double(done_[current_]);
    double current = 0.0;
    if (const std::optional<double> prior = perRow(kindOf(current_))) {
        // The prior counts as `weight` rows already copied. At 2 ms a row and 3000 rows, the
        // weight is the smaller of 1000 and 1500; with 500 rows done in 2500 ms the cost is (2000
        // + 2500) / 1500 = 3 ms a row. A prior of 0 would divide by zero, so the share of rows
        // decides then.
        const double weight = std::min(double(totals_[current_].Rows) * PriorShare,
                                       *prior > 0.0 ? PriorMs / *prior : double(totals_[current_].Rows));
        current = (*prior * weight + spent) / (weight + done);
    } else if (done > 0.0) {
        current = spent / done;
    } else {
        return std::nullopt;
    }
    double left = current * double(std::max<qint64>(totals_[current_].Rows - done_[current_], 0));
    // A kind first seen in the table in progress is known by it from now on.
    if (!kinds.contains(kindOf(current_))) kinds.insert(kindOf(current_), {current, 1.0});
    for (size_t j = current_ + 1; j < totals_.size(); ++j) {
        if (totals_[j].Rows <= 0) continue;
        const std::optional<double> cost = perRow(kindOf(j));
        left += double(totals_[j].Rows) * cost.value_or(current);
    }
    return left;
}

void TTransferProgress::Sample(qint64 nowMs) {
    const qint64 worked = WorkedMs(nowMs);
    const qint64 done = RowsDone();
    const double since = static_cast<double>(std::max<qint64>(worked - sampledWorkMs_, 0));
    const double fade = std::exp(-since / static_cast<double>(RateMemoryMs));
    // A second pass over a table starts its rows again: that is no work undone.
    weightedRows_ = weightedRows_ * fade + static_cast<double>(std::max<qint64>(done - sampledDone_, 0));
    weightedMs_ = weightedMs_ * fade + since;
    // Never moves back, so a clock reading earlier than the last sample does not count the same
    // work twice.
    sampledWorkMs_ = std::max(worked, sampledWorkMs_);
    sampledDone_ = done;
}

// The first call is always due. A refused call leaves `lastMs_` alone and does not remember
// `changed`: after a redraw at 1000, a change at 1020 is refused, and the caller has to report it
// again from 1033 on, or wait until 1400.
bool TProgressThrottle::Due(qint64 nowMs, bool changed) {
    if (lastMs_) {
        const qint64 since = nowMs - *lastMs_;
        if (since < MinIntervalMs || (!changed && since < MaxIntervalMs)) return false;
    }
    lastMs_ = nowMs;
    return true;
}

// Negative input counts as 0; 65 gives "1:05" and 3725 gives "1:02:05".
QString DurationText(qint64 seconds) {
    seconds = std::max<qint64>(seconds, 0);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const QString rest = QString("%1").arg(seconds % 60, 2, 10, QChar('0'));
    if (hours > 0) return QString("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QChar('0')).arg(rest);
    return QString("%1:%2").arg(minutes).arg(rest);
}

QString RunSummaryText(const TTransferProgress& progress, qint64 finishedMs, bool cancelled, bool rolledBack) {
    // Elapsed time includes the pauses, so the rate here can be lower than one taken over work
    // time.
    const qint64 elapsedMs = progress.ElapsedMs(finishedMs);
    QString what = cancelled ? "Экспорт прерван, перенесено строк" : "Перенесено строк";
    if (rolledBack)
        what = cancelled ? "Экспорт прерван, изменения отменены: обработано строк"
                         : "Изменения отменены: обработано строк";
    QString summary = QString("%1: %2 из %3 за %4")
                          .arg(what)
                          .arg(progress.RowsDone())
                          .arg(progress.RowsTotal())
                          .arg(DurationText((elapsedMs + 500) / 1000));
    if (elapsedMs > 0)
        summary += QString(" (%1 строк/с)").arg(qRound64(double(progress.RowsDone()) * 1000.0 / double(elapsedMs)));
    return summary;
}
