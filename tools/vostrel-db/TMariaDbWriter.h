#pragma once

#include "TDatabaseWriter.h"
#include "TServerConnection.h"

#include "TADOConnection.h"

namespace vostrel {

// Writes a new MariaDB database through the db layer: the tables, then rows
// as multi-row INSERTs in one transaction. The database must not exist
// unless `replace` is set; an unfinished database is dropped again.
class TMariaDbWriter : public TDatabaseWriter {
public:
    TMariaDbWriter(const TServerFacts& server, const QString& database, bool replace);
    ~TMariaDbWriter() override;

    TDialect Dialect() const override { return TDialect::MariaDb; }
    void CreateTables(const std::vector<TSchemaTable>& tables) override;
    void BeginRows(const TSchemaTable& table, const std::vector<QString>& columns) override;
    void AddRow(const std::vector<TCell>& row) override;
    void EndRows() override;
    void Finish() override;

private:
    void Flush();

    TServerFacts server_;
    QString database_;
    db::TADOConnection connection_;
    QString insertHead_;
    QString pending_;
    int pendingRows_ = 0;
    bool finished_ = false;
};

}  // namespace vostrel
