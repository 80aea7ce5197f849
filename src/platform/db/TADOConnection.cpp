#include "TADOConnection.h"

#include "EDatabaseError.h"
#include "TADOQuery.h"
#include "TBackend.h"

#include <QtDebug>

namespace db {

TADOConnection::TADOConnection() = default;

TADOConnection::~TADOConnection() {
    try {
        Close();
    } catch (const EDatabaseError& error) {
        qWarning("%s", qPrintable(error.Message()));  // a destructor cannot pass it on
        backend_.reset();
    }
    for (TADOQuery* query : std::vector<TADOQuery*>(queries_)) query->SetConnection(nullptr);
}

void TADOConnection::SetConnectionString(const QString& text) {
    Close();
    connectionString_ = text;
}

void TADOConnection::Open() {
    if (backend_) return;
    backend_ = OpenBackend(connectionString_);
    inTransaction_ = false;
}

void TADOConnection::Close() {
    if (!backend_) return;
    CloseQueries();
    std::unique_ptr<TBackend> backend = std::move(backend_);
    const bool rollBack = inTransaction_;
    inTransaction_ = false;
    if (rollBack) backend->Rollback();
}

void TADOConnection::BeginTrans() {
    TBackend& backend = Backend();
    if (inTransaction_) throw EDatabaseError("В этом соединении транзакция уже открыта.");
    backend.Begin();
    inTransaction_ = true;
}

void TADOConnection::CommitTrans() {
    TBackend& backend = Backend();
    if (!inTransaction_) throw EDatabaseError("Нет активной транзакции.");
    try {
        backend.Commit();
    } catch (const ECommitUnknown&) {
        inTransaction_ = false;
        throw;
    }
    inTransaction_ = false;
}

void TADOConnection::RollbackTrans() {
    TBackend& backend = Backend();
    if (!inTransaction_) throw EDatabaseError("Нет активной транзакции.");
    backend.Rollback();
    inTransaction_ = false;
}

bool TADOConnection::InTransaction() const { return inTransaction_; }

bool TADOConnection::TransactionLost() const { return inTransaction_ && backend_ && backend_->TransactionLost(); }

bool TADOConnection::SessionLost() const { return backend_ && backend_->SessionLost(); }

void TADOConnection::Execute(const QString& sql) { Backend().Run(sql, TNumberForm::Typed); }

void TADOConnection::CloseQueries() {
    for (TADOQuery* query : queries_) query->ConnectionClosing();
}

}  // namespace db
