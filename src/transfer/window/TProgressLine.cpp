/*
 * Draws a bar and a text line from one of two progress models, the copy's or the check's. Events
 * feed the model with the current clock time and ask for a redraw, a timer asks again between
 * events, and the throttle decides whether it happens. checking_ selects the model: zero means the
 * copy, anything else the check's table with that number. Start comes before the rows, and
 * StartCheck before CheckStarts.
 */
#include "TProgressLine.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr int BarSteps = 1000;

}  // namespace

TProgressLine::TProgressLine(QWidget* parent) : QWidget(parent), Bar(new QProgressBar(this)), Line(new QLabel(this)) {
    Bar->setRange(0, BarSteps);
    Bar->setValue(0);
    Bar->setTextVisible(false);
    Bar->setFixedHeight(12);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(Bar);
    layout->addWidget(Line);
    layout->addStretch();
    tick_.setInterval(int(TProgressThrottle::TickMs));
    connect(&tick_, &QTimer::timeout, this, [this] { RedrawIfDue(false); });
    clock_.start();
}

void TProgressLine::RowStarts(const QString& table, int row, int total) {
    // The running timer doubles as the sign that a run is shown: rows told before Start or after
    // Finish or Clear change nothing.
    if (!tick_.isActive()) return;
    progress_.TakeRow(table, row, total, NowMs());
    RedrawIfDue(true);
}

void TProgressLine::Start(std::vector<TTableRows> plannedRows) {
    progress_ = TTransferProgress(std::move(plannedRows));
    throttle_ = TProgressThrottle();
    summary_.clear();
    progress_.Start(NowMs());
    tick_.start();
    Redraw();
}

void TProgressLine::Finish(bool completed, bool cancelled, bool rolledBack) {
    tick_.stop();
    finishedMs_ = NowMs();
    // A run that broke off keeps the fraction it reached, so the bar stays where the copying
    // stopped.
    if (completed) progress_.Finish(finishedMs_);
    summary_ = RunSummaryText(progress_, finishedMs_, cancelled, rolledBack);
    Restore();
}

void TProgressLine::Clear() {
    tick_.stop();
    progress_ = TTransferProgress();
    summary_.clear();
    Restore();
}

void TProgressLine::StartCheck(std::vector<TTableRows> tables) {
    // Copied before the move below, since CheckStarts looks up names and row counts here while
    // check_ takes the list itself.
    checkTables_ = tables;
    check_ = TTransferProgress(std::move(tables));
    check_.Start(NowMs());
    // Until the first CheckStarts there is no table to name, so a tick in between still draws the
    // copy's line.
    checking_ = 0;
    throttle_ = TProgressThrottle();
    tick_.start();
}

void TProgressLine::CheckStarts(const QString& table) {
    const auto named = std::find_if(checkTables_.begin(), checkTables_.end(),
                                    [&](const TTableRows& entry) { return entry.Table == table; });
    if (named == checkTables_.end()) return;
    // Counted from 1 because 0 means no check is shown: the third table has index 2 and is shown
    // as 3.
    checking_ = size_t(named - checkTables_.begin()) + 1;
    check_.TakeRow(table, 1, named->Rows, NowMs());
    RedrawIfDue(true);
}

// Needs checking_ to be at least 1, as it indexes checkTables_ with checking_ - 1; Redraw tests
// that first.
void TProgressLine::RedrawCheck() {
    const std::optional<qint64> left = check_.SecondsLeft(NowMs());
    // Rounding down keeps the bar short of full until the fraction reaches 1: 0.9996 gives 999 of
    // 1000 steps.
    Bar->setValue(static_cast<int>(std::floor(check_.Fraction() * BarSteps)));
    Line->setText(QString("Проверка таблицы %1: %2 из %3    Осталось: %4")
                      .arg(checkTables_[checking_ - 1].Table)
                      .arg(checking_)
                      .arg(checkTables_.size())
                      .arg(left ? DurationText(*left) : QStringLiteral("—")));
    Line->setToolTip(Line->text());
}

void TProgressLine::Restore() {
    tick_.stop();
    // Back to the copy's model, so that later redraws no longer go to RedrawCheck.
    checking_ = 0;
    Bar->setValue(static_cast<int>(std::floor(progress_.Fraction() * BarSteps)));
    Line->setText(summary_);
}

void TProgressLine::Pause() { progress_.Pause(NowMs()); }

void TProgressLine::Resume() { progress_.Resume(NowMs()); }

void TProgressLine::RedrawIfDue(bool changed) {
    if (throttle_.Due(NowMs(), changed)) Redraw();
}

void TProgressLine::Redraw() {
    if (checking_ > 0) {
        RedrawCheck();
        return;
    }
    const qint64 now = NowMs();
    const std::optional<double> rate = progress_.RowsPerSecond(now);
    const std::optional<qint64> left = progress_.SecondsLeft(now);
    const QString dash = QStringLiteral("—");
    Bar->setValue(static_cast<int>(std::floor(progress_.Fraction() * BarSteps)));
    // Most telling first: a narrow window cuts the line from its end.
    Line->setText(QString("Осталось: %1    Строк: %2 из %3    Скорость: %4")
                      .arg(left ? DurationText(*left) : dash)
                      .arg(progress_.RowsDone())
                      .arg(progress_.RowsTotal())
                      .arg(rate ? QString::number(qRound64(*rate)) + " строк/с" : dash));
    // The tooltip holds the whole text for when the window is too narrow to show it.
    Line->setToolTip(Line->text());
}
