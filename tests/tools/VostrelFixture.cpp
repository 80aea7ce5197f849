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

std::unique_ptr<vostrel::TDatabaseWriter> TVostrelFixture::Writer(const QString& name) {
    if (MariaDb()) {
        testdb::DropAtExit(name);
        return std::make_unique<vostrel::TMariaDbWriter>(TestServer(), name, true);
    }
    return std::make_unique<vostrel::TSqliteWriter>(FilePath(name), true);
}

QString TVostrelFixture::ConnectionString(const QString& name) const {
    return testdb::ConnectionString(kind_, MariaDb() ? name : FilePath(name));
}

QString TVostrelFixture::Generate(const QString& name, const vostrel::TGenerateOptions& options,
                                  const vostrel::TSchemaOptions& schema) {
    vostrel::GenerateDatabase(*Writer(name), vostrel::BuildSchema(schema), options);
    return ConnectionString(name);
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
