#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace db {
class TADOConnection;
}

// What a Galera node allows one transaction to write, and how a run keeps
// within it. The node counts every row a transaction deletes, inserts or
// updates against wsrep_max_ws_rows, and its bytes against wsrep_max_ws_size;
// either one exceeded rolls the whole transaction back, at the latest at its
// commit. Streaming replication (in fragments of wsrep_trx_fragment_size)
// lifts the limit on bytes, never the one on rows.
struct TWriteSetLimits {
    qint64 MaxRows = 0;    // 0: no limit
    qint64 MaxBytes = 0;   // 0: not told
    bool Streams = false;  // the node offers streaming replication
};

// The limits of the node `dest` reaches; nullopt when it is no Galera node
// (ClusterStateOf). Errors say they come from the destination.
std::optional<TWriteSetLimits> WriteSetLimits(db::TADOConnection& dest);

// What a run into a Galera node needs, said before it starts; nullopt when
// `dest` is no Galera node. Errors say they come from the destination.
std::optional<QString> ClusterNotice(db::TADOConnection& dest);

// The rows a run writes through one node, as the node counts them.
struct TWriteSetRows {
    qint64 Deleted = 0;
    qint64 Inserted = 0;
    qint64 Updated = 0;  // by second passes: at most one update per row of a table with self-links
    qint64 Total() const { return Deleted + Inserted + Updated; }
};

// Why a run cannot start: `rows` in one transaction (of `table` in per-row
// mode, where each table's delete and each second pass is one transaction)
// against the node's limit.
QString WriteSetRowsRefusal(const TWriteSetRows& rows, qint64 limit, const QString& table = QString());

// For the life of the object the session on `dest` replicates each
// transaction in fragments of at most half the node's byte limit (16 MiB at
// most), so a run larger than the limit still commits; the session's own
// setting comes back when it goes, unless a transaction is still open there
// (the connection is then the caller's to close). Made outside any
// transaction. FragmentBytes() is 0 where the node has no streaming.
class TStreamedWriteSet {
public:
    TStreamedWriteSet(db::TADOConnection& dest, const TWriteSetLimits& limits);
    ~TStreamedWriteSet();
    TStreamedWriteSet(const TStreamedWriteSet&) = delete;
    TStreamedWriteSet& operator=(const TStreamedWriteSet&) = delete;

    qint64 FragmentBytes() const { return fragmentBytes_; }
    // The work-log line that says how the run replicates.
    QString Text(const TWriteSetLimits& limits) const;

private:
    db::TADOConnection& dest_;
    qint64 fragmentBytes_ = 0;
    QString unit_;  // the session's own, put back at the end
    qint64 size_ = 0;
};
