#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace db {
class TADOConnection;
}

// A file as the file system knows it, whatever path reaches it: two paths
// name one file when device and inode agree (hard links, symbolic links,
// "..", bind mounts).
struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file `path` reaches (symbolic links followed); none
// when nothing is there.
std::optional<TFileIdentity> IdentityOfPath(const QString& path);

// The file SQLite opened for the main database of `connection`; none for a
// server database or one in memory. Raises EDatabaseError when the file
// cannot be asked for.
std::optional<TFileIdentity> DatabaseFileIdentity(db::TADOConnection& connection);

// A file a run reads or writes, as its messages name it.
struct TRunFile {
    QString Path;
    TFileIdentity Identity;
};

// The files of a run that a report must never replace: the database files of
// `source` and `dest` (when open and of the file kind) and the `others`
// (description and password files) that exist. Errors as DatabaseFileIdentity.
std::vector<TRunFile> RunFiles(db::TADOConnection& source, db::TADOConnection& dest, const QStringList& others = {});
