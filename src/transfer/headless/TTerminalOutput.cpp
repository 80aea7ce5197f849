#include "TTerminalOutput.h"

#include "TTransferTexts.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int BarWidth = 20;
constexpr int FallbackWidth = 80;
const char* const EraseLine = "\r\033[K";

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

}  // namespace

TTerminalOutput::TTerminalOutput()
    : out_(stdout), err_(stderr), outIsTerminal_(IsTerminal(stdout)), errIsTerminal_(IsTerminal(stderr)) {}

TTerminalOutput::~TTerminalOutput() {
    TLock lock(mutex_);
    StopTicker(lock);
}

qint64 TTerminalOutput::NowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TTerminalOutput::WriteLog(const QString& line) {
    TLock lock(mutex_);
    Write(out_, line, lock);
}

void TTerminalOutput::WriteNotice(const QString& line) {
    TLock lock(mutex_);
    Write(err_, line, lock);
}

void TTerminalOutput::Write(std::FILE* stream, const QString& line, TLock& lock) {
    // A line for the terminal goes above the progress line, which it first takes away.
    if (stream == err_ || outIsTerminal_) EraseProgress(lock);
    Put(stream, line.toUtf8() + '\n', lock);
}

void TTerminalOutput::Put(std::FILE* stream, const QByteArray& bytes, TLock&) {
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    if (std::fflush(stream) == 0 && written) return;
    if (!writeFailure_.isEmpty()) return;
    writeFailure_ = QString("не удалось записать %1 (%2)")
                        .arg(stream == out_ ? "стандартный вывод" : "стандартный вывод ошибок",
                             QString::fromLocal8Bit(std::strerror(errno)));
    std::clearerr(stream);
}

QString TTerminalOutput::WriteFailure() const {
    TLock lock(mutex_);
    return writeFailure_;
}

void TTerminalOutput::StartProgress(std::vector<TTableRows> plannedRows) {
    TLock lock(mutex_);
    progress_ = TTransferProgress(std::move(plannedRows));
    progress_.Start(NowMs());
    rowTable_.clear();
    running_ = true;
    throttle_ = TProgressThrottle();
    if (!errIsTerminal_) return;
    DrawIfDue(true, lock);
    stopTicker_ = false;
    ticker_ = std::thread(&TTerminalOutput::Tick, this);
}

void TTerminalOutput::RowStarts(const QString& table, int row, int total) {
    TLock lock(mutex_);
    if (!running_) return;
    progress_.TakeRow(table, row, total, NowMs());
    rowTable_ = table;
    row_ = row;
    rowsOfTable_ = total;
    DrawIfDue(true, lock);
}

void TTerminalOutput::FinishProgress(bool completed) {
    TLock lock(mutex_);
    if (!running_) return;
    StopTicker(lock);
    finishedMs_ = NowMs();
    if (completed) progress_.Finish(finishedMs_);
    running_ = false;
    if (!errIsTerminal_) return;
    Put(err_, (EraseLine + ProgressLine(finishedMs_, TerminalWidth()) + '\n').toUtf8(), lock);
    lineShown_ = false;
}

QString TTerminalOutput::ProgressSummary(bool rolledBack) const {
    TLock lock(mutex_);
    return RunSummaryText(progress_, finishedMs_, false, rolledBack);
}

qint64 TTerminalOutput::RowsDone() const {
    TLock lock(mutex_);
    return progress_.RowsDone();
}

qint64 TTerminalOutput::RowsTotal() const {
    TLock lock(mutex_);
    return progress_.RowsTotal();
}

void TTerminalOutput::DrawIfDue(bool changed, TLock& lock) {
    if (!errIsTerminal_) return;
    // A line that was taken away counts as a change: it is to come back soon.
    if (throttle_.Due(NowMs(), changed || !lineShown_)) Draw(lock);
}

void TTerminalOutput::Draw(TLock& lock) {
    Put(err_, (EraseLine + ProgressLine(NowMs(), TerminalWidth())).toUtf8(), lock);
    lineShown_ = true;
}

void TTerminalOutput::EraseProgress(TLock& lock) {
    if (!lineShown_) return;
    Put(err_, EraseLine, lock);
    lineShown_ = false;
}

int TTerminalOutput::TerminalWidth() const {
    winsize size = {};
    if (ioctl(fileno(err_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return FallbackWidth;
}

QString TTerminalOutput::ProgressLine(qint64 nowMs, int width) const {
    const double fraction = progress_.Fraction();
    const int filled = static_cast<int>(std::floor(fraction * BarWidth));
    const std::optional<double> rate = progress_.RowsPerSecond(nowMs);
    const std::optional<qint64> left = progress_.SecondsLeft(nowMs);
    // Most telling first: a narrow terminal cuts the line from its end.
    QString line = QString("[%1%2] %3%  осталось %4  %5 строк/с  %6 из %7 строк  прошло %8")
                       .arg(QString(filled, '#'), QString(BarWidth - filled, '.'))
                       .arg(static_cast<int>(std::floor(fraction * 100)), 3)
                       .arg(left ? DurationText(*left) : QString("--:--"))
                       .arg(rate ? QString::number(qRound64(*rate)) : QString("--"))
                       .arg(progress_.RowsDone())
                       .arg(progress_.RowsTotal())
                       .arg(DurationText(progress_.ElapsedMs(nowMs) / 1000));
    if (!rowTable_.isEmpty()) line += "  " + RowProgressText(rowTable_, row_, rowsOfTable_);
    // The last column stays free, so the line never wraps.
    return line.left(std::max(width - 1, 1));
}

void TTerminalOutput::Tick() {
    TLock lock(mutex_);
    while (!stopTicker_) {
        wake_.wait_for(lock, std::chrono::milliseconds(TProgressThrottle::TickMs));
        if (!stopTicker_) DrawIfDue(false, lock);
    }
}

void TTerminalOutput::StopTicker(TLock& lock) {
    if (!ticker_.joinable()) return;
    stopTicker_ = true;
    wake_.notify_all();
    lock.unlock();
    ticker_.join();
    lock.lock();
}

void TOutputLines::Add(const QString& line) {
    if (keep_) kept_ << line;
    if (stream_ == Out) {
        output_.WriteLog(line);
    } else {
        output_.WriteNotice(line);
    }
}
