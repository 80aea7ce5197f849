/*
 * Lets a cancel request break into a statement that is blocking its own thread. The constructor
 * prepares both sides and then starts a watcher, which polls the request and interrupts both sides
 * once; the destructor stops and joins it. Only `stop_` needs the mutex, since `sides_` is
 * complete before the thread starts and is not altered afterwards.
 */
#include "TStatementInterrupter.h"

#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TDatabaseIdentity.h"

#include <chrono>

TStatementInterrupter::TStatementInterrupter(db::TADOConnection& source, db::TADOConnection& dest,
                                             const std::atomic<bool>& cancelRequested)
    : cancelRequested_(cancelRequested) {
    sides_.push_back(Prepare(source));
    sides_.push_back(Prepare(dest));
    watcher_ = std::thread(&TStatementInterrupter::Watch, this);
}

TStatementInterrupter::~TStatementInterrupter() {
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the watcher's
        // test of `stop_` and its wait. It also waits for an InterruptAll already under way, which
        // runs with the mutex held.
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    watcher_.join();
}

TStatementInterrupter::TSide TStatementInterrupter::Prepare(db::TADOConnection& connection) {
    TSide side;
    side.Connection = &connection;
    side.File = DatabaseKindOf(connection) == TDatabaseKind::File;
    if (DatabaseKindOf(connection) != TDatabaseKind::MySql) return side;
    try {
        db::TADOQuery id(&connection);
        id.SetSQL("select connection_id()");
        id.Open();
        // The id has to be read on the run's own connection, since KILL QUERY must name that
        // session and not the second one.
        side.SessionId = id.Fields(0).AsLargeInt();
        id.Close();
        auto killer = std::make_unique<db::TADOConnection>();
        killer->SetConnectionString(connection.ConnectionString());
        killer->Open();
        // Stored only once it is open, so a side with a Killer also has a valid SessionId.
        side.Killer = std::move(killer);
    } catch (const db::EDatabaseError&) {
        // Without a second session the request still stops the run between rows.
        side.Killer.reset();
    }
    return side;
}

void TStatementInterrupter::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (cancelRequested_.load()) {
            InterruptAll();
            return;
        }
        // Setting the request notifies nobody, hence the 100 ms limit; the notification serves
        // only to end the wait early at destruction.
        wake_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

void TStatementInterrupter::InterruptAll() {
    for (TSide& side : sides_) {
        if (side.File) side.Connection->Interrupt();
        if (!side.Killer) continue;
        // Caught per side, so a failed kill on the source does not keep the destination from being
        // interrupted.
        try {
            side.Killer->Execute("KILL QUERY " + QString::number(side.SessionId));
        } catch (const db::EDatabaseError&) {
            // The statement has ended meanwhile, or the second session is
            // gone: the run then stops at its next row.
        }
    }
}
