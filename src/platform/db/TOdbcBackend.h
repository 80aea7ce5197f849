#pragma once

#include "TBackend.h"
#include "TOdbcSession.h"
#include "TTransactionState.h"

#include <sql.h>

#include <mutex>

namespace db {

// A session through unixODBC, opened with SQLDriverConnect on a complete
// ODBC connection string. Uses the wide-character API throughout, so text
// of any script survives. Every message is scrubbed of `secrets`.
//
// New keys: MariaDB 10.5 and later take "INSERT ... RETURNING <key>", which
// hands the key back in the insert's own reply; other servers report none.
// The same clause on a multi-row insert gives every row's key, in row order.
class TOdbcBackend : public TBackend, public TOdbcSession {
public:
    TOdbcBackend(const QString& connectionText, const QStringList& secrets);
    ~TOdbcBackend() override;

    std::unique_ptr<TCursor> Run(const QString& sql, TNumberForm numbers) override;
    qint64 ChangedRows() const override { return changed_; }
    // SQLCancel on the statement being executed: the driver stops it at the
    // server (MariaDB's sends KILL QUERY on a connection of its own).
    void Interrupt() override;
    std::unique_ptr<TStatement> Prepare(const QString& sql) override;
    std::unique_ptr<TQuery> PrepareQuery(const QString& sql, TNumberForm numbers) override;
    std::unique_ptr<TInsert> PrepareInsert(const QString& table, const QStringList& columns,
                                           const QString& keyColumn) override;
    bool InsertsInBatches() const override { return returning_; }
    std::unique_ptr<TBatchInsert> PrepareBatchInsert(const QString& table, const QStringList& columns,
                                                     const QString& keyColumn, int rows) override;
    QString PrimaryKeyOf(const QString& table) override;
    QString QuoteName(const QString& name) const override;
    TNativeSession Native() const override;
    bool KeepsTextBytes() const override { return false; }

    void Begin() override;
    void Commit() override;
    void Rollback() override;
    bool TransactionLost() const override;
    bool SessionLost() const override { return !connectionLost_.isEmpty(); }

    void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle) const override;
    void CheckUsable() const override;

private:
    QString Info(SQLUSMALLINT item) const;
    bool SessionTalksUtf8() const;
    bool ServerTransactionOpen() const;
    void EndTransaction(SQLSMALLINT completion);

    QStringList secrets_;
    qint64 changed_ = 0;
    // The statement Run() is executing, for Interrupt() from another thread;
    // the handle is not freed while Interrupt() holds the lock.
    std::mutex runningLock_;
    SQLHSTMT running_ = SQL_NULL_HSTMT;
    // Check() is called from const statement handles.
    mutable TTransactionState transaction_;
    mutable QString connectionLost_;
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    QString quote_;
    bool returning_ = false;
    bool mariaDb_ = false;
};

// The field type of an ODBC column description.
TFieldType OdbcFieldType(SQLSMALLINT sqlType, SQLULEN columnSize, bool isUnsigned, bool autoUnique);

}  // namespace db
