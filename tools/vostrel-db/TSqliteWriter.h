#pragma once

#include "TDatabaseWriter.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vostrel {

// Writes a new SQLite file through the sqlite3 C API, for speed: one
// transaction, one prepared insert per table. The file must not exist
// unless `replace` is set; an unfinished file is removed again.
class TSqliteWriter : public TDatabaseWriter {
public:
    TSqliteWriter(const QString& path, bool replace);
    ~TSqliteWriter() override;

    TDialect Dialect() const override { return TDialect::Sqlite; }
    void CreateTables(const std::vector<TSchemaTable>& tables) override;
    void BeginRows(const TSchemaTable& table, const std::vector<QString>& columns) override;
    void AddRow(const std::vector<TCell>& row) override;
    void EndRows() override;
    void Finish() override;

private:
    void Exec(const QString& sql);
    [[noreturn]] void Fail(const QString& what);

    QString path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    bool finished_ = false;
};

}  // namespace vostrel
