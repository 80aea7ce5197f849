#include "TPostedEvents.h"

void TPostedLines::Add(const QString& line) {
    worker_.Post([this, line] { target_.Add(line); });
}

void TPostedLines::Clear() {
    worker_.Post([this] { target_.Clear(); });
}

void TPostedStatus::SetSimpleText(const QString& text) {
    worker_.Post([this, text] { target_.SetSimpleText(text); });
}

void TPostedObserver::RunStarts() {
    worker_.Post([this] { target_.RunStarts(); });
}

void TPostedObserver::RunEnds(std::optional<TTransferOutcome> outcome) {
    worker_.Post([this, outcome] { target_.RunEnds(outcome); });
}

void TPostedObserver::ProbeStarts(const QString& table) {
    worker_.Post([this, table] { target_.ProbeStarts(table); });
}

void TPostedObserver::TableProbed(const QString& table, bool onBothSides) {
    worker_.Post([this, table, onBothSides] { target_.TableProbed(table, onBothSides); });
}

// Plan steps are the plan's own data, which outlives every run.
void TPostedObserver::StepSkipped(const TPlanStep& step) {
    worker_.Post([this, &step] { target_.StepSkipped(step); });
}

void TPostedObserver::StepRuns(const TPlanStep& step) {
    worker_.Post([this, &step] { target_.StepRuns(step); });
}

void TPostedObserver::TableStarts(const QString& table) {
    worker_.Post([this, table] { target_.TableStarts(table); });
}

void TPostedObserver::RowStarts(const QString& table, int row, int total) {
    worker_.Post([this, table, row, total] { target_.RowStarts(table, row, total); });
}

void TPostedObserver::TableEnds(const QString& table) {
    worker_.Post([this, table] { target_.TableEnds(table); });
}

void TPostedObserver::ErrorLine(TErrorKind kind, const QString& text) {
    worker_.Post([this, kind, text] { target_.ErrorLine(kind, text); });
}

void TPostedObserver::LogLine(const QString& text, TLogStamp stamp) {
    worker_.Post([this, text, stamp] { target_.LogLine(text, stamp); });
}
