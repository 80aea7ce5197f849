#pragma once

#include "TStatementFloor.h"

struct sqlite3;

namespace bench {

// The floor on SQLite: plain libsqlite3 on the two files, opened as the data
// layer opens them.
class TSqliteFloor : public TStatementFloor {
public:
    TSqliteFloor(const QString& sourceFile, const QString& destFile, bool commitEachRow = false);
    ~TSqliteFloor() override;

    void BeginTrans() override;
    void CommitTrans() override;

private:
    bool HasTable(const QString& table) override;
    void Empty(const QString& table) override;
    void Copy(const TFloorStep& step) override;

    sqlite3* source_ = nullptr;
    sqlite3* dest_ = nullptr;
};

}  // namespace bench
