#pragma once

#include <QStringList>

namespace db {
class TADOConnection;
}

namespace testdb {

// Rows and key sum of every table of the transfer plan ("<table> missing"
// where the database has none): what a run that is undone or breaks off
// must leave as it found it.
QStringList PlanFingerprint(db::TADOConnection& connection);

}  // namespace testdb
