#pragma once

#include "TBackend.h"

struct sqlite3;

namespace db {

class TTransactionState;

// A SQLite database file, which must exist already: it is opened without
// being created, so a wrong path leaves no file behind.
class TSqliteBackend : public TBackend {
public:
    explicit TSqliteBackend(const QString& path);
    ~TSqliteBackend() override;

    std::unique_ptr<TCursor> Run(const QString& sql, TNumberForm numbers) override;
    qint64 ChangedRows() const override { return changed_; }
    void Interrupt() override;
    std::unique_ptr<TStatement> Prepare(const QString& sql) override;
    std::unique_ptr<TQuery> PrepareQuery(const QString& sql, TNumberForm numbers) override;
    std::unique_ptr<TInsert> PrepareInsert(const QString& table, const QStringList& columns,
                                           const QString& keyColumn) override;
    QString PrimaryKeyOf(const QString& table) override;
    QString QuoteName(const QString& name) const override;
    TNativeSession Native() const override;
    bool KeepsTextBytes() const override { return true; }

    void Begin() override;
    void Commit() override;
    void Rollback() override;
    bool TransactionLost() const override;

private:
    void Exec(const char* sql);
    sqlite3* db_ = nullptr;
    qint64 changed_ = 0;
    std::shared_ptr<TTransactionState> transaction_;
};

// The field type of a SQLite declared column type, by its affinity words.
TFieldType SqliteDeclaredType(const QString& declared);

}  // namespace db
