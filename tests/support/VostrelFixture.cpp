#include "VostrelFixture.h"

#include "TMariaDbWriter.h"
#include "TSqliteWriter.h"
#include "TestDatabases.h"
#include "procAdmin.h"

namespace testtools {

vostrel::TServerFacts TestServer() {
    const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
    return {facts.Host, facts.Port, facts.User, facts.Password};
}

std::unique_ptr<vostrel::TDatabaseWriter> WriterAt(testdb::TBackendKind kind, const QString& where) {
    if (kind == testdb::TBackendKind::MariaDb) {
        testdb::DropAtExit(where);
        return std::make_unique<vostrel::TMariaDbWriter>(TestServer(), where, true);
    }
    return std::make_unique<vostrel::TSqliteWriter>(where, true);
}

QString GenerateAt(testdb::TBackendKind kind, const QString& where, const vostrel::TGenerateOptions& options,
                   const vostrel::TSchemaOptions& schema) {
    vostrel::GenerateDatabase(*WriterAt(kind, where), vostrel::BuildSchema(schema), options);
    return testdb::ConnectionString(kind, where);
}

QString GenerateNewest(testdb::TBackendKind kind, const QString& where, qint64 rows, quint64 seed) {
    return GenerateAt(kind, where, RowsOf(rows, seed), SchemaAt(vostrel::NewestVersion));
}

std::unique_ptr<vostrel::TDatabaseWriter> TVostrelFixture::Writer(const QString& name) {
    return WriterAt(kind_, MariaDb() ? name : FilePath(name));
}

QString TVostrelFixture::ConnectionString(const QString& name) const {
    return testdb::ConnectionString(kind_, MariaDb() ? name : FilePath(name));
}

QString TVostrelFixture::Generate(const QString& name, const vostrel::TGenerateOptions& options,
                                  const vostrel::TSchemaOptions& schema) {
    return GenerateAt(kind_, MariaDb() ? name : FilePath(name), options, schema);
}

QString TVostrelFixture::CreateEmpty(const QString& name, const vostrel::TSchemaOptions& schema,
                                     const QString& version) {
    vostrel::CreateEmptyDatabase(*Writer(name), vostrel::BuildSchema(schema), version);
    return ConnectionString(name);
}

vostrel::TSchemaOptions SchemaAt(const QString& version, bool optional, bool foreignKeys) {
    vostrel::TSchemaOptions options;
    options.Version = VersionToNumber(version);
    options.Optional = optional;
    options.ForeignKeys = foreignKeys;
    return options;
}

vostrel::TGenerateOptions RowsOf(qint64 rows, quint64 seed, const QString& version) {
    vostrel::TGenerateOptions options;
    options.Rows = rows;
    options.Seed = seed;
    options.VersionText = version;
    return options;
}

}  // namespace testtools
