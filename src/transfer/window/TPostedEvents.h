#pragma once

#include "TStrings.h"
#include "TTransferEvents.h"
#include "TWorkerThread.h"

#include <optional>

// What a run on a worker thread tells the window's widgets, posted to the
// GUI thread (TWorkerThread::Post); the widgets get it when the worker next
// hands over (a Hand or a Call: TRunHandOver). What is told as often as a
// row is kept on the worker's side till then (TWorkerThread::TKept): a
// memo's lines go over together, in the order they were told; of a status
// text and a row the widget gets only the newest. The targets and the
// worker thread must outlive them.

// Lines for a memo. Lines() reads the memo: the GUI thread's.
class TPostedLines : public TStrings, private TWorkerThread::TKept {
public:
    TPostedLines(TStrings& target, TWorkerThread& worker);
    ~TPostedLines() override;
    void Add(const QString& line) override;
    void Clear() override;
    QStringList Lines() const override { return target_.Lines(); }

private:
    void PostKept() override;

    TStrings& target_;
    TWorkerThread& worker_;
    QStringList added_;  // the worker's, since the last hand-over or Clear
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
