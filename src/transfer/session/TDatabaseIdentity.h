#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace db {
class TADOConnection;
}

// What kind of database an open connection reaches, by the provider its
// connection string names (the same choice the db layer makes when it opens).
enum class TDatabaseKind { File, MySql, Oracle };
TDatabaseKind DatabaseKindOf(const db::TADOConnection& connection);

// The state UUID of the Galera cluster that the server behind `connection`
// is a node of, which every node of one cluster reports alike; nullopt for a
// server outside any cluster, including one without wsrep variables, and for
// databases of other kinds than MySQL.
// Raises EDatabaseError when the server cannot be asked.
std::optional<QString> ClusterStateOf(db::TADOConnection& connection);

// IsSameDatabase: whether two open connections reach one database, decided
// by what the databases show of themselves, never by how their locations
// are spelt:
//   1. connections of different kinds reach different databases;
//   2. files: the same device and inode of the file each one opened;
//   3. MySQL/MariaDB: both have the same current database (by the source
//      server's rule for the letter case of names) on one server or one
//      Galera cluster:
//      a. two nodes of a cluster are one when they report the same cluster
//         state UUID (ClusterStateOf), and a node and a server outside any
//         cluster are two;
//      b. otherwise a user lock of a random name taken on `source` and seen
//         from `dest` as held by the source's connection makes them one
//         (released before it returns); a lock not seen makes them two only
//         when one side is known to be outside any cluster;
//      with neither test decisive it raises EDatabaseError rather than guess;
//   4. Oracle: the same unique database name, server host and schema.
// A database that cannot tell raises EDatabaseError saying which one it is.
bool IsSameDatabase(db::TADOConnection& source, db::TADOConnection& dest);
