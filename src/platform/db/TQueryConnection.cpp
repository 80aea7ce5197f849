/*
 * Lends queries the open session, raising without one, while an interrupt then does nothing;
 * attached queries are held as non-owning pointers.
 */
#include "TQueryConnection.h"

#include "EDatabaseError.h"
#include "TBackend.h"

#include <algorithm>

namespace db {

// Defined here, where TBackend is complete, because destroying `backend_` needs its full type.
TQueryConnection::TQueryConnection() = default;
TQueryConnection::~TQueryConnection() = default;

TBackend& TQueryConnection::Backend() {
    if (!backend_) throw EDatabaseError("Операция недопустима, когда объект закрыт.");
    return *backend_;
}

void TQueryConnection::Interrupt() {
    if (backend_) backend_->Interrupt();
}

void TQueryConnection::Attach(TADOQuery* query) { queries_.push_back(query); }

// Removes every entry equal to `query`; without a match nothing changes.
void TQueryConnection::Detach(TADOQuery* query) { std::erase(queries_, query); }

}  // namespace db
