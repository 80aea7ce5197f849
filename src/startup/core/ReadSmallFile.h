#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

// What reading a small file of settings or secrets found.
struct TSmallFile {
    enum TStatus {
        Read,        // Bytes hold the whole file
        Missing,     // nothing at the path, or it cannot be opened (Reason says why)
        NotRegular,  // a FIFO, a device, a folder, ...
        TooLarge,    // more than the limit
    };
    TStatus Status = Missing;
    QByteArray Bytes;
    mode_t Mode = 0;  // of the file opened
    QString Reason;   // the system's words when it could not be opened
};

// Reads a regular file of at most `maxBytes`. The type, size and mode are
// those of the file actually opened, the open does not wait for a writer, and
// no more than the limit is ever taken, even from a file that grows meanwhile.
TSmallFile ReadSmallFile(const QString& path, qint64 maxBytes);
