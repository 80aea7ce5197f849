#pragma once

#include "THeadlessTransfer.h"
#include "TStrings.h"
#include "TTransferSession.h"

#include <QStringList>

namespace db {
class TADOConnection;
}

// A run of the whole plan from a source of `sourceVersion`, the work journal included.
TTransferSettings WholePlan(qint32 sourceVersion);

// A real transfer run between two open connections, wired as the command
// without a window wires it (THeadlessTransfer); the work log, the error
// list, the status text and the messages of failed rows are kept for the
// test to read.
class TSessionRun {
public:
    TSessionRun(db::TADOConnection& source, db::TADOConnection& dest);
    TSessionRun(const TSessionRun&) = delete;
    TSessionRun& operator=(const TSessionRun&) = delete;

    TTransferOutcome Run(const TTransferSettings& settings) { return Session.Run(settings); }
    const TdxMemData& KeyMap() const { return Session.KeyMap(); }

    TStringList Log;
    TStringList Errors;
    TStatusTextHolder Status;
    QStringList Messages;

private:
    THeadlessTransfer transfer_;  // on the lines above

public:
    TTransferSession& Session;
};
