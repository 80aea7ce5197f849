#pragma once

#include "TADOConnection.h"
#include "TBackendKind.h"
#include "TVostrelShape.h"

#include <QStringList>
#include <QVariant>

// How TVostrelDatabase makes each set of tables.
namespace testdb::vostreltables {

// A value as SQL: NULL, a quoted text, or a number.
QString Literal(const QVariant& value);

// The Full tables through vostrel-db's writer; the connection string.
QString MakeFull(TBackendKind kind, const QString& where, const TVostrelShape& shape);

// The Links tables on an open empty database; the tables made, lower-case.
QStringList MakeLinks(db::TADOConnection& connection, TBackendKind kind, const TVostrelShape& shape);
// The integer columns of a Links table (links, then self-links, without duplicates).
QStringList LinkColumns(const QString& table);

// The Users tables and rows on an open empty database.
void MakeUsers(db::TADOConnection& connection, const TVostrelShape& shape);

}  // namespace testdb::vostreltables
