#pragma once

#include <QtGlobal>

// What one transfer run is asked to do. The plan runner, the session and the
// check after a run all read the same settings.
struct TTransferSettings {
    qint32 SourceVersion = 0;  // VersionToNumber of the source's version text
    bool OnlyReferenceTables = false;
    bool CopyWorkJournal = false;
    bool CommitEachRow = false;  // one destination transaction per row instead of one for the run
    // How long a statement of the run waits for another session's lock on a
    // server database before it fails (the server's own default is a day).
    int LockWaitSeconds = 60;
    // A server destination in one transaction gets its rows in batches
    // unless asked to take them one by one.
    bool RowByRow = false;
};
