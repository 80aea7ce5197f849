#pragma once

#include <QString>
#include <optional>
#include <vector>

struct TPlanStep;

enum class TTransferOutcome {
    Completed,   // every step ran and nothing failed to save
    Aborted,     // a row failed to save; the engine reported it
    Cancelled,   // stopped on request before the next row
};

// The two kinds of line of the error list.
enum class TErrorKind {
    Error,           // something the run could not do as asked
    Compatibility,   // a value the run changed so the destination takes it
};

// Whether a work-log line carries the local date and time in front.
enum class TLogStamp { Stamped, Plain };

// What happens in a transfer run, as the engine, the plan runner and the
// session report it. Whoever shows a run (memos, status bar, terminal,
// progress, error tally) overrides what it shows and builds its own texts;
// nothing here is a text to be read back.
//
// Order within a run: RunStarts; per plan step ProbeStarts / TableProbed
// (probed steps only), then StepSkipped or StepRuns; per copied table
// TableStarts, RowStarts for each row of the first pass, TableEnds at its
// normal end; ErrorLine and LogLine as they come; RunEnds last, however the
// run ends. An engine driven without a session or a plan reports its part only.
//
// Everything is called on the run's thread. RowStarts comes once per copied
// row: an override keeps it cheap.
class TTransferObserver {
public:
    virtual ~TTransferObserver() = default;

    virtual void RunStarts() {}
    // outcome: none when an error ended the run.
    virtual void RunEnds(std::optional<TTransferOutcome> outcome) { (void)outcome; }

    virtual void ProbeStarts(const QString& table) { (void)table; }
    virtual void TableProbed(const QString& table, bool onBothSides) { (void)table, (void)onBothSides; }
    virtual void StepSkipped(const TPlanStep& step) { (void)step; }
    // The engine is about to copy the step's table, or only to empty it. Not
    // told of the steps that an aborted run passes over.
    virtual void StepRuns(const TPlanStep& step) { (void)step; }

    // table: lower-cased, as the engine uses it.
    virtual void TableStarts(const QString& table) { (void)table; }
    // Row `row` (from 1) of the `total` rows of `table` is about to be copied.
    virtual void RowStarts(const QString& table, int row, int total) { (void)table, (void)row, (void)total; }
    virtual void TableEnds(const QString& table) { (void)table; }

    virtual void ErrorLine(TErrorKind kind, const QString& text) { (void)kind, (void)text; }
    virtual void LogLine(const QString& text, TLogStamp stamp) { (void)text, (void)stamp; }
};

// Tells every event to each observer added, in the order they were added.
// The observers must outlive it.
class TTransferObservers : public TTransferObserver {
public:
    void Add(TTransferObserver& observer) { observers_.push_back(&observer); }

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
    std::vector<TTransferObserver*> observers_;
};
