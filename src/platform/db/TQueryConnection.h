#pragma once

#include <memory>
#include <vector>

namespace db {

class TADOQuery;
class TBackend;

// The part of a connection that its queries use: the session they run on,
// and the list of the queries attached to it, which the connection
// (TADOConnection) tells before that session closes.
class TQueryConnection {
public:
    TQueryConnection(const TQueryConnection&) = delete;
    TQueryConnection& operator=(const TQueryConnection&) = delete;

    bool Connected() const { return backend_ != nullptr; }
    TBackend& Backend();  // raises when not connected

    // A connection is used by one thread at a time. Interrupt() is the
    // exception: from any thread, it stops the statement that another thread
    // is executing on this open connection (see TBackend::Interrupt).
    void Interrupt();

    // A query runs on this connection from Attach until Detach.
    void Attach(TADOQuery* query);
    void Detach(TADOQuery* query);

protected:
    TQueryConnection();
    ~TQueryConnection();

    std::unique_ptr<TBackend> backend_;
    std::vector<TADOQuery*> queries_;
};

}  // namespace db
