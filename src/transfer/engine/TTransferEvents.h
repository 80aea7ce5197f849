#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

struct TPlanStep;

enum class TTransferOutcome {
    Completed,  // every step ran and nothing failed to save
    Aborted,    // a row failed to save; the engine reported it
    Cancelled,  // stopped on request before the next row
};

// The two kinds of line of the error list.
enum class TErrorKind {
    Error,          // something the run could not do as asked
    Compatibility,  // a value the run changed so the destination takes it
};

// Whether a work-log line carries the local date and time in front.
enum class TLogStamp { Stamped, Plain };

// What happens in a transfer run, as the engine, the plan runner and the
// session report it. Whoever shows a run (memos, status bar, terminal,
// progress, error tally) overrides what it shows and builds its own texts;
// nothing here is a text to be read back.
//
// Order within a run: RunStarts; per plan step ProbeStarts and TableProbed
// (probed steps only), then StepSkipped, or StepRuns unless an aborted run
// passes over the step; per copied table TableStarts, RowStarts for each row
// of the first pass, TableEnds at its normal end; ErrorLine and LogLine as
// they come; RunEnds last, however the run ends. An engine driven without a
// session or a plan reports its own part only.
//
// Everything is called on the run's thread. RowStarts comes once per copied
// row: an override keeps it cheap.
class TTransferObserver {
public:
    virtual ~TTransferObserver() = default;

    virtual void RunStarts() {}
    // outcome: none when an error ended the run.
    virtual void RunEnds(std::optional<TTransferOutcome> outcome) { Q_UNUSED(outcome); }

    // table: as the plan writes it ("SpMol").
    virtual void ProbeStarts(const QString& table) { Q_UNUSED(table); }
    virtual void TableProbed(const QString& table, bool onBothSides) {
        Q_UNUSED(table);
        Q_UNUSED(onBothSides);
    }
    virtual void StepSkipped(const TPlanStep& step) { Q_UNUSED(step); }
    // The engine is about to copy the step's table, or only to empty it. Not
    // told of the steps that an aborted run passes over.
    virtual void StepRuns(const TPlanStep& step) { Q_UNUSED(step); }

    // table: lower-cased, as the engine uses it.
    virtual void TableStarts(const QString& table) { Q_UNUSED(table); }
    // Row `row` (from 1) of the `total` rows of `table` is about to be copied.
    virtual void RowStarts(const QString& table, int row, int total) {
        Q_UNUSED(table);
        Q_UNUSED(row);
        Q_UNUSED(total);
    }
    virtual void TableEnds(const QString& table) { Q_UNUSED(table); }

    virtual void ErrorLine(TErrorKind kind, const QString& text) {
        Q_UNUSED(kind);
        Q_UNUSED(text);
    }
    virtual void LogLine(const QString& text, TLogStamp stamp) {
        Q_UNUSED(text);
        Q_UNUSED(stamp);
    }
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
