#pragma once

#include "TBackendKind.h"
#include "TDataGenerator.h"
#include "TServerConnection.h"
#include "VostrelSchema.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// Databases of our schema for the tools' tests: SQLite files in a temporary
// folder, or databases on the test MariaDB server.
namespace testtools {

vostrel::TServerFacts TestServer();

class TVostrelFixture {
public:
    explicit TVostrelFixture(testdb::TBackendKind kind) : kind_(kind) {}

    bool MariaDb() const { return kind_ == testdb::TBackendKind::MariaDb; }

    // A writer for a new database `name` (replacing one of that name).
    std::unique_ptr<vostrel::TDatabaseWriter> Writer(const QString& name);
    QString ConnectionString(const QString& name) const;
    QString FilePath(const QString& name) const { return folder_.filePath(name + ".db"); }

    QString Generate(const QString& name, const vostrel::TGenerateOptions& options,
                     const vostrel::TSchemaOptions& schema);
    QString CreateEmpty(const QString& name, const vostrel::TSchemaOptions& schema, const QString& version);

private:
    testdb::TBackendKind kind_;
    QTemporaryDir folder_;
};

// A writer for a new database of `kind` at `where` (a SQLite file's path, or
// a database name on the test server, dropped when the test program ends),
// replacing one there.
std::unique_ptr<vostrel::TDatabaseWriter> WriterAt(testdb::TBackendKind kind, const QString& where);
// Generates such a database; returns its connection string.
QString GenerateAt(testdb::TBackendKind kind, const QString& where, const vostrel::TGenerateOptions& options,
                   const vostrel::TSchemaOptions& schema);

// A database of the newest version (its optional tables too) with `rows` rows from `seed`.
QString GenerateNewest(testdb::TBackendKind kind, const QString& where, qint64 rows, quint64 seed);

vostrel::TSchemaOptions SchemaAt(const QString& version, bool optional = true, bool foreignKeys = false);
vostrel::TGenerateOptions RowsOf(qint64 rows, quint64 seed, const QString& version = vostrel::NewestVersion);

}  // namespace testtools
