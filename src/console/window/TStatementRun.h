#pragma once

#include <QObject>
#include <QString>

#include <atomic>

class QThread;

namespace db {
class TADOQuery;
class TQueryConnection;
}  // namespace db

// One run of the console's statement on a thread of its own, so that the
// window answers while the database works.
//
// 1. Start() executes the query once (TADOQuery::Execute) on a new thread.
//    Until the outcome arrives, the query and its connection belong to that
//    thread: the window reads neither.
// 2. Stop() asks the connection to interrupt the statement
//    (TADOConnection::Interrupt). A stop asked before the statement went to
//    the database keeps it from going at all.
// 3. The outcome arrives in the window's thread as Finished or Failed, after
//    the thread has ended; the returned rows are then the query's open
//    result, read there as the grid asks for them.
class TStatementRun : public QObject {
    Q_OBJECT
public:
    explicit TStatementRun(QObject* parent = nullptr);
    ~TStatementRun() override;  // stops a run under way and waits for its thread

    void Start(db::TADOQuery* query);
    void Stop();
    bool Running() const { return thread_ != nullptr; }
    bool StopAsked() const { return stopAsked_; }

signals:
    // The statement ran; `returnedRows` as Execute() says, `rowsAffected` as
    // TADOQuery::RowsAffected.
    void Finished(bool returnedRows, qint64 rowsAffected);
    // The database's own message; empty when a stop came before the
    // statement went to the database.
    void Failed(const QString& message);

private:
    void Deliver(bool ran, bool returnedRows, qint64 rowsAffected, const QString& message);

    QThread* thread_ = nullptr;
    db::TQueryConnection* connection_ = nullptr;
    std::atomic<bool> stopAsked_ = false;
};
