#pragma once

#include "TOdbcSession.h"

#include <algorithm>
#include <sqlext.h>
#include <string>

// The statement handle of an ODBC session and the reading of one cell with
// SQLGetData, shared by the session's statements and its cursors.
namespace db {

// A statement handle freed with its owner.
class TStmtHandle {
public:
    TStmtHandle(const TOdbcSession& session, SQLHDBC dbc) : session_(session) {
        session.CheckUsable();
        session.Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle_), SQL_HANDLE_DBC, dbc);
    }
    TStmtHandle(const TStmtHandle&) = delete;
    TStmtHandle& operator=(const TStmtHandle&) = delete;
    ~TStmtHandle() { SQLFreeHandle(SQL_HANDLE_STMT, handle_); }
    SQLHSTMT Get() const { return handle_; }
    void Check(SQLRETURN rc) const { session_.Check(rc, SQL_HANDLE_STMT, handle_); }
    void CheckUsable() const { session_.CheckUsable(); }
    const TOdbcSession& Session() const { return session_; }

private:
    const TOdbcSession& session_;
    SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

// Reads a character or binary column: a first piece, then all that the
// driver says is left in one more call. A driver may convert the whole rest
// of the value on every call, so many small pieces would cost time growing
// with the square of the length. A driver that cannot tell the length gets
// a buffer twice as large each time. The value is the first `length` units
// of `out`, which only grows, so that no call clears room it already has.
template <typename Unit>
bool ReadLong(const TStmtHandle& stmt, SQLUSMALLINT column, SQLSMALLINT cType, std::basic_string<Unit>& out,
              size_t& length) {
    const size_t terminator = cType == SQL_C_BINARY ? 0 : 1;
    size_t used = 0;
    size_t room = 4096;  // units offered to the next call, terminator included
    length = 0;
    for (;;) {
        if (out.size() < used + room) out.resize(used + room);
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(stmt.Get(), column, cType, out.data() + used, SQLLEN(room * sizeof(Unit)), &indicator);
        if (rc == SQL_NO_DATA) break;
        stmt.Check(rc);
        if (indicator == SQL_NULL_DATA) return false;
        const size_t filled = room - terminator;
        if (rc == SQL_SUCCESS) {
            const size_t units = indicator == SQL_NO_TOTAL ? filled : size_t(indicator) / sizeof(Unit);
            used += std::min(filled, units);
            break;
        }
        used += filled;
        const bool known = indicator != SQL_NO_TOTAL && size_t(indicator) / sizeof(Unit) > filled;
        room = known ? size_t(indicator) / sizeof(Unit) - filled + terminator : room * 2;
    }
    length = used;
    return true;
}

template <typename T>
bool ReadFixed(const TStmtHandle& stmt, SQLUSMALLINT column, SQLSMALLINT cType, T& value) {
    SQLLEN indicator = 0;
    stmt.Check(SQLGetData(stmt.Get(), column, cType, &value, sizeof(value), &indicator));
    return indicator != SQL_NULL_DATA;
}

}  // namespace db
