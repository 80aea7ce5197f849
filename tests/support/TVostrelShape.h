#pragma once

#include "TDataGenerator.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// What a test's Vostrel database holds (TVostrelDatabase makes it).
namespace testdb {

enum class TVostrelTables {
    // Our schema of the version: every plan table with its data columns, as
    // vostrel-db makes it; system's one row, or generated rows.
    Full,
    // Every plan table with only kod (auto-increment), a "name" text and one
    // integer column per link and self-link, so a test states each link.
    Links,
    // system and the start-up's users tables: groups 1 (administrators) and
    // 2 (masters), and the given users, kod 1, 2, … in order.
    Users,
};

struct TVostrelUser {
    QString Name;
    QString Password;  // stored as its argon2id hash
    bool Admin = false;
    qint32 KodMaster = 0;
    std::optional<QString> StoredHash;  // stored as it stands in place of the password's hash
};

struct TVostrelShape {
    TVostrelTables Tables = TVostrelTables::Full;
    QString Version = vostrel::NewestVersion;       // system.Ver; a null one leaves system out (Links, Users)
    bool Optional = true;                           // Full: the probed tables too
    bool ForeignKeys = false;                       // Full on MariaDB: links constrained
    std::optional<vostrel::TGenerateOptions> Rows;  // Full: generated rows instead of system's row only
    QSet<QString> Without;                          // Links: tables left out (any letter case)
    QList<TVostrelUser> Users;                      // Users

    static TVostrelShape Empty(const QString& version = vostrel::NewestVersion);
    static TVostrelShape Generated(qint64 rows, quint64 seed, const QString& version = vostrel::NewestVersion);
    static TVostrelShape LinksOnly(const QString& version, const QSet<QString>& without = {});
    static TVostrelShape UsersOf(const QString& version, const QList<TVostrelUser>& users = {});
};

// A fast argon2id hash (libsodium's least limits; verification reads them from the hash).
QString FastPasswordHash(const QString& password);

}  // namespace testdb
