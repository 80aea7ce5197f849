#pragma once

#include <QStringList>

namespace db {
class TADOConnection;
}

// The tables of `tables` (lower-cased names) that a rollback on `connection`
// cannot undo: on MySQL/MariaDB those in the current database whose engine
// the server itself lists as without transactions (MyISAM, Aria, MEMORY…),
// lower-cased, in the order of `tables`. Empty for the other kinds, whose
// tables all roll back. Raises EDatabaseError when the server cannot tell.
QStringList NonTransactionalTables(db::TADOConnection& connection, const QStringList& tables);
