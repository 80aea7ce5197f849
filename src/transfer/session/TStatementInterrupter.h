#pragma once

#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace db {
class TADOConnection;
}

// While it lives, a cancel request (`cancelRequested` turning true, say
// from a signal handler) stops the statement that runs at that moment on
// either connection, instead of waiting for it to end (a lock another session
// holds may keep it for the whole lock wait):
//   1. at its start it opens, for each server connection (MySQL/MariaDB), a
//      second session of the same login and learns the run's session id;
//      a side where that fails is stopped by the request only between rows;
//   2. a thread of its own looks at the request ten times a second and, the
//      first time it is set, sends KILL QUERY for each server side and
//      interrupts each SQLite side (sqlite3_interrupt);
//   3. the destructor stops that thread before it returns, so nothing is
//      interrupted after it (a rollback, say).
// The statement so stopped fails with the database's own "interrupted" error
// on the connection's thread; the caller tells that from other errors by the
// request itself. The connections must stay open while it lives.
class TStatementInterrupter {
public:
    TStatementInterrupter(db::TADOConnection& source, db::TADOConnection& dest,
                          const std::atomic<bool>& cancelRequested);
    ~TStatementInterrupter();
    TStatementInterrupter(const TStatementInterrupter&) = delete;
    TStatementInterrupter& operator=(const TStatementInterrupter&) = delete;

private:
    struct TSide {
        db::TADOConnection* Connection = nullptr;
        bool File = false;                           // SQLite: interrupted in place
        std::unique_ptr<db::TADOConnection> Killer;  // servers only
        qint64 SessionId = 0;
    };
    static TSide Prepare(db::TADOConnection& connection);
    void Watch();
    void InterruptAll();

    std::vector<TSide> sides_;
    const std::atomic<bool>& cancelRequested_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread watcher_;
};
