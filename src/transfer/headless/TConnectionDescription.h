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
// chmod 600 leaves it). Values must not hold ';', '"', '{' or '}', nor begin
// with "'": the connection string would read them as its own syntax.
struct TConnectionDescription {
    QString File;            // where the description was read from
    TBasa Basa;              // Location, Kind, UserName; Password when the file gives one
    bool HasPassword = false;
    QString Place;           // the database as messages name it: file, server:port/database, data source

    bool NeedsPassword() const { return Basa.Kind == KindMySql || Basa.Kind == KindOracle; }
};

// Raises std::runtime_error with a message naming the file and what is wrong.
TConnectionDescription ReadConnectionDescription(const QString& file);

// Refuses a value (`what` names it) that the connection string cannot carry unchanged.
void CheckConnectionValue(const QString& value, const QString& what);

