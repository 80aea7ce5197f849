#include "TPostedEvents.h"

#include <utility>

void TPostedLines::Add(const QString& line) {
    worker_.Post([this, line] { target_.Add(line); });
}

void TPostedLines::Clear() {
    worker_.Post([this] { target_.Clear(); });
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
