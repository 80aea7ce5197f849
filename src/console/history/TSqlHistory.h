#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct TBasa;

// The statements the console ran on one database, newest first.
//
// 1. A database is known by its identity: its kind and its location, with
//    every password attribute taken out of the location. Nothing else of a
//    connection (user, password, connection string) goes into it.
// 2. Each database has a file of its own in the history folder, named by a
//    hash of the identity. The file repeats the identity, so that a file of
//    another database is never read as this one.
// 3. Only a regular file of at most MaxFileBytes is read. A missing file is an
//    empty history; an unreadable, oversized or corrupt one is an empty
//    history too, with the reason in Error().
// 4. Add puts a statement first, whatever its run's outcome, rereads the
//    file so that what another console added meanwhile is kept, keeps up to
//    MaxEntries newest first, leaving out any that no longer fits in
//    MaxFileBytes, and replaces the file: a new file, owner-only from its
//    creation, renamed over the old one.
// 5. StepOlder / StepNewer walk the entries from the text being edited, which
//    is kept and given back when the walk returns past the newest entry.
//    Add ends the walk.
// 6. A history kept in an earlier folder (formerFolder) is read from there
//    once, when this folder has none for the database yet: it is written
//    here and, once that worked, removed there.
// A text of blanks only is not kept: there is nothing in it to recall.
class TSqlHistory {
public:
    static constexpr int MaxEntries = 500;
    static constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;

    // From the description's kind and location alone.
    static QString DatabaseIdentity(const TBasa& basa);
    // Vostrel/QuarnelHistory of the user's state folder (the history is
    // state, not settings); empty when there is no such folder.
    static QString DefaultFolder();
    // Where histories were kept before: Vostrel/QuarnelHistory of the per-user
    // data folder, the user's config folder.
    static QString FormerFolder();

    TSqlHistory(const QString& folder, const QString& identity, const QString& formerFolder = QString());

    const QString& Identity() const { return identity_; }
    QString FilePath() const { return FileIn(folder_); }
    const QStringList& Entries() const { return entries_; }
    const QString& Error() const { return error_; }

    // False when the file could not be replaced; Error() says why.
    bool Add(const QString& statement);

    // False, text unchanged, when there is nothing further that way.
    bool StepOlder(QString* text);
    bool StepNewer(QString* text);

private:
    QString FileIn(const QString& folder) const;
    std::optional<QStringList> Read() { return ReadFile(FilePath()); }
    std::optional<QStringList> ReadFile(const QString& path);  // nullopt: unreadable, Error() set
    void MoveFrom(const QString& formerFolder);
    bool Write(const QStringList& entries);

    QString folder_;
    QString identity_;
    QStringList entries_;
    QString error_;
    int position_ = -1;  // -1: the text being edited, not an entry
    QString draft_;
};
