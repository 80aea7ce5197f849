/*
 * Passes a worker's lines, status text and rows on to targets used on the GUI thread. Off the
 * worker a new value goes straight to the target; on it the value is kept until the worker thread
 * object calls PostKept, which posts it as a task. Each object registers itself on construction
 * and leaves on destruction, so the worker keeps no pointer to a dead one.
 */
#include "TPostedEvents.h"

#include <utility>

TPostedLines::TPostedLines(TStrings& target, TWorkerThread& worker) : target_(target), worker_(worker) {
    worker_.Keep(*this);
}

TPostedLines::~TPostedLines() { worker_.Forget(*this); }

void TPostedLines::Add(const QString& line) {
    if (!worker_.OnWorker()) return target_.Add(line);
    added_.append(line);
}

void TPostedLines::Clear() {
    // Lines not posted yet must go too, or they would be posted after the clearing and turn up in
    // the emptied target.
    added_.clear();
    worker_.Post([this] { target_.Clear(); });
}

void TPostedLines::PostKept() {
    if (added_.isEmpty()) return;
    worker_.Post([this, lines = std::exchange(added_, {})] {
        for (const QString& line : lines) target_.Add(line);
    });
}

TPostedStatus::TPostedStatus(TStatusText& target, TWorkerThread& worker) : target_(target), worker_(worker) {
    worker_.Keep(*this);
}

TPostedStatus::~TPostedStatus() { worker_.Forget(*this); }

void TPostedStatus::SetSimpleText(const QString& text) {
    if (!worker_.OnWorker()) return target_.SetSimpleText(text);
    newest_ = text;
}

void TPostedStatus::PostKept() {
    if (!newest_) return;
    worker_.Post([this, text = std::move(*newest_)] { target_.SetSimpleText(text); });
    // Moving the text out leaves the optional engaged, so without the reset the next hand-over
    // would post again.
    newest_.reset();
}

TPostedRows::TPostedRows(TTransferObserver& target, TWorkerThread& worker) : target_(target), worker_(worker) {
    worker_.Keep(*this);
}

TPostedRows::~TPostedRows() { worker_.Forget(*this); }

void TPostedRows::RowStarts(const QString& table, int row, int total) {
    if (!worker_.OnWorker()) return target_.RowStarts(table, row, total);
    newest_ = TRow{table, row, total};
}

void TPostedRows::PostKept() {
    if (!newest_) return;
    worker_.Post([this, row = std::move(*newest_)] { target_.RowStarts(row.Table, row.Row, row.Total); });
    newest_.reset();
}
