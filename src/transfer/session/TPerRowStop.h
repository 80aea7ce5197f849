#pragma once

#include "TTransferEvents.h"
#include "TTransferSettings.h"

#include <QString>
#include <QStringList>

namespace db {
class TADOConnection;
}

// Where a run with a commit after each row stopped, table by table, for the
// destination it left: such a run keeps everything it wrote before the stop.
//   1. As an observer of the run it notes the steps that ran, those skipped,
//      the tables whose copy ended and the table whose rows had begun.
//   2. Tables(dest, settings) sorts the planned tables: replaced (copied to
//      the end, or the work journal emptied), partial (the table the run was
//      in: its old rows deleted, new ones copied up to the stop) and
//      untouched (not reached: their old rows). For the table the run was in
//      before its first row, and for a work journal being emptied, the
//      destination's own row count decides whether its delete went through.
//   3. After CommitLost() the table the run was in is neither: its last
//      row's commit got no answer, so it is partial, or replaced when that
//      row was its last and the commit went through (PartialOrUnknown).
class TPerRowStop : public TTransferObserver {
public:
    struct TTables {
        QStringList Replaced;
        QStringList Partial;
        QStringList Untouched;
        QStringList PartialOrUnknown;
    };

    void RunStarts() override;
    void StepRuns(const TPlanStep& step) override;
    void StepSkipped(const TPlanStep& step) override;
    void TableEnds(const QString& table) override;
    void RowStarts(const QString& table, int row, int total) override;
    // The commit of the row under way was sent and its answer lost.
    void CommitLost() { commitLost_ = true; }

    TTables Tables(db::TADOConnection& dest, const TTransferSettings& settings) const;
    // A step ran: the destination may differ from before the run.
    bool Reached() const { return !ran_.isEmpty(); }

private:
    QStringList ran_;  // lower-cased, in plan order
    QStringList skipped_;
    QStringList ended_;
    QString rowsBegun_;  // the last table whose first row was reached
    bool commitLost_ = false;
};

// "Таблицы приемника заменены: …; частично: …; остались прежними: …", and
// the table whose last commit is unknown when there is one.
QString PerRowStopText(const TPerRowStop::TTables& tables);
