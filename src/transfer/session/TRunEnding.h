#pragma once

#include "TStepErrorTally.h"
#include "TTransferEvents.h"
#include "TTransferSession.h"

#include <QString>
#include <QStringList>
#include <optional>

// How a run ended, as the administrator reads it once it is over.
enum class TRunEnding {
    Copied,     // a real run went through every table
    Rehearsed,  // a rehearsal went through every table and was rolled back
    Cancelled,  // stopped on request; rolled back, or per-row commits kept
    Aborted,    // a row failed to save
    Failed,     // an error ended the run; rolled back
};

// outcome: none when an error ended the run.
TRunEnding RunEndingOf(TRunKind kind, std::optional<TTransferOutcome> outcome);

// What the end of a run tells, the same in the window's closing message and
// at the end of quarnel-transfer.
struct TRunEnd {
    TRunEnding Ending = TRunEnding::Copied;
    TRunKind Kind = TRunKind::Real;
    bool CommitEachRow = false;
    QStringList KeptChanges;  // tables that kept changes through a rollback
    QString Failure;          // the error that ended a Failed run
    TStepErrorTally::TCounts Lines;
    QString CheckOutcome;  // the check's verdict, or why there is none; empty: CheckNotDoneText
};

// The lines of that message: what happened to the destination, the error
// lines and notices in all (ErrorCountsText), and the check's verdict.
QStringList RunEndLines(const TRunEnd& end);
// Whether the end is one that went wrong (shown as an error).
bool RunEndIsFailure(TRunEnding ending);
// Why no check followed a run that ended so; empty for the endings that are
// always checked.
QString CheckNotDoneText(TRunEnding ending);

// "ошибок: n, замечаний совместимости: m", and as a line of its own
// ("Ошибок: …, … m.").
QString ErrorCountsText(const TStepErrorTally::TCounts& counts);
QString ErrorCountsLine(const TStepErrorTally::TCounts& counts);
// "Client — ошибок: 1, замечаний: 0; …" for the tables that have any, or "нет".
QString ErrorCountsByTableText(const TStepErrorTally& tally);
