#pragma once

#include "procAdmin.h"

#include <QString>

// One database of a headless transfer, described by a small ini file:
//
//   [Database]
//   Kind=sqlite            sqlite | mariadb (also: mysql) | oracle
//   File=vostrel.db        sqlite: the database file, relative to this file's folder
//   Server=db.example      mariadb: server, Port (3306), Database
//   DataSource=VOSTREL     oracle: the ODBC data source
//   User=…                 mariadb, oracle
//   Password=…             optional; without it the password is asked on the terminal
//
// A file that holds a password must be closed to group and others (as
// chmod 600 leaves it). The connection string quotes the sqlite File and the
// mariadb User and Password, so they may hold any character; the other
// values (Server, Database, DataSource, the oracle User and Password) must
// not hold ';', '"', '{' or '}', nor begin with "'".
struct TConnectionDescription {
    QString File;  // where the description was read from
    TBasa Basa;    // Location, Kind, UserName; Password when the file gives one
    bool HasPassword = false;
    QString Place;  // the database as messages name it: file, server:port/database, data source

    bool NeedsPassword() const { return Basa.Kind == KindMySql || Basa.Kind == KindOracle; }
};

// Raises std::runtime_error with a message naming the file and what is wrong.
TConnectionDescription ReadConnectionDescription(const QString& file);

// Refuses a value (`what` names it) that the connection string cannot carry unchanged.
void CheckConnectionValue(const QString& value, const QString& what);
// The same for a password of `description`'s kind, where it is not quoted.
void CheckPassword(const TConnectionDescription& description, const QString& password, const QString& what);
