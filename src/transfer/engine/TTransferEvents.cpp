/*
 * Hands each event on by a plain loop of direct calls, so one observer finishes before the next
 * hears of it, and an empty list does nothing. Nothing is caught here: an exception from one
 * observer leaves those after it untold and reaches the caller. An event newly added to
 * TTransferObserver needs its own loop here, or it ends in the base class's empty body. Observers
 * must not call Add from within an event, since growing the vector invalidates the running loop.
 */
#include "TTransferEvents.h"

void TTransferObservers::RunStarts() {
    for (TTransferObserver* observer : observers_) observer->RunStarts();
}

void TTransferObservers::RunEnds(std::optional<TTransferOutcome> outcome) {
    for (TTransferObserver* observer : observers_) observer->RunEnds(outcome);
}

void TTransferObservers::ProbeStarts(const QString& table) {
    for (TTransferObserver* observer : observers_) observer->ProbeStarts(table);
}

void TTransferObservers::TableProbed(const QString& table, bool onBothSides) {
    for (TTransferObserver* observer : observers_) observer->TableProbed(table, onBothSides);
}

void TTransferObservers::StepSkipped(const TPlanStep& step) {
    for (TTransferObserver* observer : observers_) observer->StepSkipped(step);
}

void TTransferObservers::StepRuns(const TPlanStep& step) {
    for (TTransferObserver* observer : observers_) observer->StepRuns(step);
}

void TTransferObservers::TableStarts(const QString& table) {
    for (TTransferObserver* observer : observers_) observer->TableStarts(table);
}

void TTransferObservers::RowStarts(const QString& table, int row, int total) {
    for (TTransferObserver* observer : observers_) observer->RowStarts(table, row, total);
}

void TTransferObservers::TableEnds(const QString& table) {
    for (TTransferObserver* observer : observers_) observer->TableEnds(table);
}

void TTransferObservers::ErrorLine(TErrorKind kind, const QString& text) {
    for (TTransferObserver* observer : observers_) observer->ErrorLine(kind, text);
}

void TTransferObservers::LogLine(const QString& text, TLogStamp stamp) {
    for (TTransferObserver* observer : observers_) observer->LogLine(text, stamp);
}
