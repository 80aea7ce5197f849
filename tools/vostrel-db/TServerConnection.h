#pragma once

#include <QString>

// How the tool reaches its databases.
//
// A MariaDB server is named by options, else by the test server's facts file
// (QUARNEL_TEST_DB_FACTS, else build/test-db/facts.env). The password is
// never an option: it comes from --password-file, else the environment
// (QUARNEL_MARIADB_PASSWORD), else the facts file.
namespace vostrel {

struct TServerOptions {
    QString Host;
    int Port = 0;
    QString User;
    QString PasswordFile;
    QString FactsFile;  // empty: the default places
};

struct TServerFacts {
    QString Host;
    int Port = 0;
    QString User;
    QString Password;
};

// Raises std::runtime_error naming what is missing.
TServerFacts ResolveServerFacts(const TServerOptions& options);

// A database name usable as written in SQL: letters, digits, '_' and '$'.
// Raises std::runtime_error otherwise.
void CheckDatabaseName(const QString& name);

// ADO connection strings as the program itself opens them; an empty database
// names the server alone.
QString MariaDbConnectionString(const TServerFacts& facts, const QString& database);
QString SqliteConnectionString(const QString& path);

// "sqlite:PATH" or "mariadb:DATABASE" as a connection string.
QString ConnectionStringFor(const QString& description, const TServerOptions& server);

// The first line of a secret's file, without its line end. Raises when the
// file cannot be read or the line is empty.
QString ReadSecretFile(const QString& path);

}  // namespace vostrel
