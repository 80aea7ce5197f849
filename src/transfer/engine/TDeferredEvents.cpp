/*
 * Turns each observer call into one tagged record, appended in call order, which Replay turns back
 * into that call.
 */
#include "TDeferredEvents.h"

void TDeferredEvents::RowStarts(const QString& table, int row, int total) {
    events_.push_back({TKind::Row, table, row, total});
}

void TDeferredEvents::ErrorLine(TErrorKind kind, const QString& text) {
    events_.push_back({TKind::Error, text, 0, 0, kind});
}

void TDeferredEvents::LogLine(const QString& text, TLogStamp stamp) {
    // The error kind only fills the place before the stamp; Replay ignores it here.
    events_.push_back({TKind::Log, text, 0, 0, TErrorKind::Error, stamp});
}

void TDeferredEvents::Replay(TTransferObserver* observer) const {
    if (!observer) return;
    // The events stay held afterwards: without Clear, another Replay repeats them.
    for (const TEvent& event : events_) {
        switch (event.Kind) {
        case TKind::Row: observer->RowStarts(event.Text, event.Row, event.Total); break;
        case TKind::Error: observer->ErrorLine(event.Error, event.Text); break;
        case TKind::Log: observer->LogLine(event.Text, event.Stamp); break;
        }
    }
}
