#pragma once

#include "TStrings.h"
#include "TTransferEvents.h"
#include "TWorkerThread.h"

// What a run on a worker thread tells the window's widgets, posted to the
// GUI thread (TWorkerThread::Post) in the order it was told; the widgets get
// it when the worker next hands over (a Hand or a Call: TRunHandOver). The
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
class TPostedStatus : public TStatusText {
public:
    TPostedStatus(TStatusText& target, TWorkerThread& worker) : target_(target), worker_(worker) {}
    void SetSimpleText(const QString& text) override;
    QString SimpleText() const override { return target_.SimpleText(); }

private:
    TStatusText& target_;
    TWorkerThread& worker_;
};

// Every event of a run, for an observer that is a widget.
class TPostedObserver : public TTransferObserver {
public:
    TPostedObserver(TTransferObserver& target, TWorkerThread& worker) : target_(target), worker_(worker) {}

    void RunStarts() override;
    void RunEnds(std::optional<TTransferOutcome> outcome) override;
    void ProbeStarts(const QString& table) override;
    void TableProbed(const QString& table, bool onBothSides) override;
    void StepSkipped(const TPlanStep& step) override;
    void StepRuns(const TPlanStep& step) override;
    void TableStarts(const QString& table) override;
    void RowStarts(const QString& table, int row, int total) override;
    void TableEnds(const QString& table) override;
    void ErrorLine(TErrorKind kind, const QString& text) override;
    void LogLine(const QString& text, TLogStamp stamp) override;

private:
    TTransferObserver& target_;
    TWorkerThread& worker_;
};
