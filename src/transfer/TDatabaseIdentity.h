#pragma once

#include <QString>
#include <QStringList>

namespace db {
class TADOConnection;
}

// What kind of database an open connection reaches, by the provider its
// connection string names (the same choice the db layer makes when it opens).
enum class TDatabaseKind { File, MySql, Oracle };
TDatabaseKind DatabaseKindOf(const db::TADOConnection& connection);

// IsSameDatabase: whether two open connections reach one database, decided
// by what the databases show of themselves, never by how their locations
// are spelt:
//   1. connections of different kinds reach different databases;
//   2. files: the same device and inode of the file each one opened;
//   3. MySQL/MariaDB: a user lock of a random name taken on `source` is seen
//      from `dest` as held by the source's connection, and both have the same
//      current database (by the server's own rule for the letter case of
//      names); the lock is released before it returns;
//   4. Oracle: the same unique database name, server host and schema.
// A database that cannot tell raises EDatabaseError saying which one it is.
bool IsSameDatabase(db::TADOConnection& source, db::TADOConnection& dest);
