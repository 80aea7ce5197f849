#pragma once

#include "TTransferEvents.h"

#include <QString>
#include <cassert>
#include <vector>

// Holds the rows' events of a batch of rows until the batch is known to be
// saved: then Replay tells them, in their order, as if each row had been
// saved on its own; a batch that must be done again row by row drops them
// (Clear), and the rows tell them anew.
class TDeferredEvents : public TTransferObserver {
public:
    void RowStarts(const QString& table, int row, int total) override;
    void ErrorLine(TErrorKind kind, const QString& text) override;
    void LogLine(const QString& text, TLogStamp stamp) override;

    size_t Count() const { return events_.size(); }
    // The events of a row taken back: those after the first `count`.
    void DropFrom(size_t count) {
        assert(count <= events_.size());
        events_.resize(count);
    }
    void Clear() { events_.clear(); }
    void Replay(TTransferObserver* observer) const;  // nullptr: nothing is told

private:
    enum class TKind { Row, Error, Log };
    struct TEvent {
        TKind Kind;
        QString Text;  // the table of a row
        int Row = 0;
        int Total = 0;
        TErrorKind Error = TErrorKind::Error;
        TLogStamp Stamp = TLogStamp::Stamped;
    };
    std::vector<TEvent> events_;
};
