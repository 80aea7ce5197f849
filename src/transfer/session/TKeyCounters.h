#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace db {
class TADOConnection;
}

// The auto-increment counters of a server's tables, which InnoDB does not
// roll back with a transaction: a rehearsal would leave every counter it
// moved higher, and a later real run's keys would start there.
//   1. Read() takes the counters of the connection's database before the
//      rehearsal begins (information_schema.tables); a database without
//      that catalogue has none (SQLite rolls its sqlite_sequence back itself).
//   2. Restore(), after the rollback, outside any transaction: each counter
//      that moved is set back with "alter table t auto_increment = n" (InnoDB
//      takes no value below the table's largest key + 1) and read again. It
//      returns the tables whose counter is not back where it was, with the
//      server's message when it refused.
class TKeyCounters {
public:
    void Read(db::TADOConnection& connection);
    QStringList Restore(db::TADOConnection& connection) const;

private:
    QHash<QString, qint64> counters_;  // by table name as the catalogue writes it
};
