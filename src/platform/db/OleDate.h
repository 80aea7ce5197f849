#pragma once

#include <QDateTime>

namespace db {

// OLE Automation dates: days since 1899-12-30 00:00; the integer part counts
// days (negative before the epoch) and the absolute value of the fraction is
// the time of day, so 1899-12-29 06:00 is -1.25.
double DateTimeToOle(const QDateTime& value);
QDateTime OleToDateTime(double ole);

}  // namespace db
