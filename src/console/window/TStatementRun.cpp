#include "TStatementRun.h"

#include "EDatabaseError.h"
#include "TADOQuery.h"
#include "TQueryConnection.h"

#include <QThread>
#include <cassert>

TStatementRun::TStatementRun(QObject* parent) : QObject(parent) {}

TStatementRun::~TStatementRun() {
    if (!thread_) return;
    Stop();
    thread_->wait();
    delete thread_;
}

void TStatementRun::Start(db::TADOQuery* query) {
    assert(!thread_);
    stopAsked_ = false;
    connection_ = query->Connection();
    thread_ = QThread::create([this, query] {
        bool returnedRows = false;
        qint64 rowsAffected = -1;
        QString message;
        bool ran = false;
        if (!stopAsked_) {
            try {
                returnedRows = query->Execute();
                rowsAffected = query->RowsAffected();
                ran = true;
            } catch (const db::EDatabaseError& error) {
                message = error.Message();
            }
        }
        QMetaObject::invokeMethod(
            this, [=, this] { Deliver(ran, returnedRows, rowsAffected, message); }, Qt::QueuedConnection);
    });
    thread_->start();
}

void TStatementRun::Stop() {
    if (!thread_) return;
    stopAsked_ = true;  // asked again, the interrupt goes again: the first may have come too early
    if (connection_) connection_->Interrupt();
}

// The thread has ended before the window reads the query again.
void TStatementRun::Deliver(bool ran, bool returnedRows, qint64 rowsAffected, const QString& message) {
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    connection_ = nullptr;
    if (ran)
        emit Finished(returnedRows, rowsAffected);
    else
        emit Failed(message);
}
