/*
 * Finds which files on disk a run's connections and extra paths stand for, by device and inode.
 * DatabaseFile asks an open connection of the file kind for its path and pairs it with the
 * identity; DatabaseFileIdentity and RunFiles both build on it.
 */
#include "TRunFiles.h"

#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TDatabaseIdentity.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

std::optional<TFileIdentity> IdentityOfPath(const QString& path) {
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
    return TFileIdentity{status.st_dev, status.st_ino};
}

namespace {

// The path of the main database file SQLite opened; empty for one in memory.
QString MainDatabaseFile(db::TADOConnection& connection) {
    db::TADOQuery query(&connection);
    query.SetSQL("select file from pragma_database_list where name = 'main'");
    query.Open();
    // Eof is tested first, so the field is read only when a row came back; no row and a null path
    // both give an empty string.
    return query.Eof() || query.Fields(0).IsNull() ? QString() : query.Fields(0).AsString();
}

std::optional<TRunFile> DatabaseFile(db::TADOConnection& connection) {
    // The connection must be open before its kind is asked for, so the order of the two tests
    // matters.
    if (!connection.Connected() || DatabaseKindOf(connection) != TDatabaseKind::File) return std::nullopt;
    const QString file = MainDatabaseFile(connection);
    if (file.isEmpty()) return std::nullopt;
    const std::optional<TFileIdentity> identity = IdentityOfPath(file);
    // A database that reports a path must have a file there, so a failed lookup is an error here,
    // whereas RunFiles just leaves out such a path from `others`.
    if (!identity) throw db::EDatabaseError("Файл " + file + ": " + QString::fromLocal8Bit(std::strerror(errno)));
    return TRunFile{file, *identity};
}

}  // namespace

std::optional<TFileIdentity> DatabaseFileIdentity(db::TADOConnection& connection) {
    const std::optional<TRunFile> file = DatabaseFile(connection);
    if (!file) return std::nullopt;
    return file->Identity;
}

std::vector<TRunFile> RunFiles(db::TADOConnection& source, db::TADOConnection& dest, const QStringList& others) {
    std::vector<TRunFile> files;
    // Source comes before destination, then the other paths; a file reached twice is listed twice.
    for (db::TADOConnection* connection : {&source, &dest}) {
        if (const std::optional<TRunFile> file = DatabaseFile(*connection)) files.push_back(*file);
    }
    for (const QString& path : others) {
        if (const std::optional<TFileIdentity> identity = IdentityOfPath(path)) files.push_back({path, *identity});
    }
    return files;
}
