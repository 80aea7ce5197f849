#pragma once

#include "TQueryConnection.h"

#include <QString>

namespace db {

// A database connection described by an ADO connection string.
//
// Providers: Microsoft.Jet.OLEDB.* opens the SQLite file of "Data Source"
// (the file must exist; workgroup attributes are accepted and ignored);
// MSDASQL* opens unixODBC with "DRIVER={<Driver>};" followed by the text
// inside "Extended Properties"; OraOLEDB.Oracle opens unixODBC with
// "Data Source" as DSN and "User ID"/"Password" as UID/PWD. Any other
// provider raises an error naming it.
//
// Statements run in auto-commit mode unless a transaction was begun.
// Every failure raises EDatabaseError with the database's own message.
// Closing the connection closes the queries attached to it, and a query
// outliving its connection is left without one, as on the platform.
class TADOConnection : public TQueryConnection {
public:
    TADOConnection();
    ~TADOConnection();
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    QString ConnectionString() const { return connectionString_; }
    void SetConnectionString(const QString& text);  // closes an open connection first
    bool LoginPrompt = false;                       // kept for the platform's shape; never prompts

    void Open();
    void Close();  // rolls back an open transaction

    void BeginTrans();
    // Raises ECommitUnknown when the session is lost before the answer.
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const;
    // The database itself ended the transaction begun here (a full disk, a
    // deadlock, a lost session, ...): until RollbackTrans nothing more runs.
    bool TransactionLost() const;
    // The session is gone (TBackend::SessionLost), in a transaction or not.
    bool SessionLost() const;

    // Executes a statement that returns no rows (DDL, DML).
    void Execute(const QString& sql);

private:
    void CloseQueries();

    QString connectionString_;
    bool inTransaction_ = false;
};

}  // namespace db
