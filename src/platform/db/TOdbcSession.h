#pragma once

#include <sql.h>

namespace db {

// What a statement handle and the cursor reading through it need of their
// ODBC session: the session's judgement of each call's result, and what its
// driver can do. TOdbcBackend is the session; it is set up before any
// handle exists and outlives them all.
class TOdbcSession {
public:
    // Raises EDatabaseError with the diagnostics of `handle` unless `rc` succeeded.
    // Records a lost session or a transaction the server rolled back.
    virtual void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle) const = 0;
    // Raises EDatabaseError once the session or its transaction is lost.
    virtual void CheckUsable() const = 0;

    // The driver reads unbound columns with SQLGetData beside bound ones.
    bool ReadsBesideBoundColumns() const { return readsBesideBound_; }
    // The driver reads a bound column with SQLGetData too, from its first byte.
    bool ReadsBoundColumns() const { return readsBound_; }
    // The session's texts travel as UTF-8 (MariaDB's driver on a UTF-8
    // connection), so narrow (SQL_C_CHAR) buffers hold them as the row store
    // keeps them, with no conversion either way.
    bool TalksUtf8() const { return utf8_; }

protected:
    TOdbcSession() = default;
    ~TOdbcSession() = default;
    TOdbcSession(const TOdbcSession&) = delete;
    TOdbcSession& operator=(const TOdbcSession&) = delete;

    bool readsBesideBound_ = false;
    bool readsBound_ = false;
    bool utf8_ = false;
};

}  // namespace db
