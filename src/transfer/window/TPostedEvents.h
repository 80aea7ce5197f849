#pragma once

#include "TStrings.h"
#include "TTransferEvents.h"
#include "TWorkerThread.h"

#include <optional>

// What a run on a worker thread tells the window's widgets, posted to the
// GUI thread (TWorkerThread::Post); the widgets get it when the worker next
// hands over (a Hand or a Call: TRunHandOver). Lines come in the order they
// were told; a status text and a row are told before every row, and the
// widget shows only the newest at a hand-over (TWorkerThread::TKept). The
// targets and the worker thread must outlive them.

// Lines for a memo. Lines() reads the memo: the GUI thread's.
class TPostedLines : public TStrings {
public:
    TPostedLines(TStrings& target, TWorkerThread& worker) : target_(target), worker_(worker) {}
    void Add(const QString& line) override;
    void Clear() override;
    QStringList Lines() const override { return target_.Lines(); }

private:
    TStrings& target_;
    TWorkerThread& worker_;
};

// The status text. SimpleText() reads the target: the GUI thread's.
class TPostedStatus : public TStatusText, private TWorkerThread::TKept {
public:
    TPostedStatus(TStatusText& target, TWorkerThread& worker);
    ~TPostedStatus() override;
    void SetSimpleText(const QString& text) override;
    QString SimpleText() const override { return target_.SimpleText(); }

private:
    void PostKept() override;

    TStatusText& target_;
    TWorkerThread& worker_;
    std::optional<QString> newest_;  // the worker's
};

// The rows of a run, for an observer that shows the row in progress (the
// progress line); the run's other events are not its.
class TPostedRows : public TTransferObserver, private TWorkerThread::TKept {
public:
    TPostedRows(TTransferObserver& target, TWorkerThread& worker);
    ~TPostedRows() override;
    void RowStarts(const QString& table, int row, int total) override;

private:
    struct TRow {
        QString Table;
        int Row = 0;
        int Total = 0;
    };
    void PostKept() override;

    TTransferObserver& target_;
    TWorkerThread& worker_;
    std::optional<TRow> newest_;  // the worker's
};
