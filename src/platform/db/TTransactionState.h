#pragma once

#include <QString>

namespace db {

// What a connection knows of the transaction it began.
//
// A database may end a transaction on its own: SQLite rolls it back after a
// full disk or an I/O error, MariaDB after a deadlock or when the connection
// is lost. From then on every statement of the connection would run outside
// the transaction its caller believes in, so:
//  1. Began() and Ended() follow the caller's begin, commit and roll back.
//  2. MarkLost() records that the database ended the open transaction.
//  3. CheckUsable() raises EDatabaseError while it is lost, before any
//     statement and before a commit; the caller's roll back clears it.
class TTransactionState {
public:
    void Began();
    void Ended();
    bool Open() const { return open_; }
    bool Lost() const { return !cause_.isEmpty(); }

    // `cause`: the database's own message, or what ended the transaction.
    void MarkLost(const QString& cause);
    // Asked before every statement: the test stays inline, the raise does not.
    void CheckUsable() const {
        if (Lost()) RaiseLost();
    }

private:
    [[noreturn]] void RaiseLost() const;
    bool open_ = false;
    QString cause_;
};

}  // namespace db
