#include "OleDate.h"

#include <cmath>

namespace db {

namespace {
const QDate kOleEpoch(1899, 12, 30);
constexpr qint64 kMsecsPerDay = 86400000;
}  // namespace

double DateTimeToOle(const QDateTime& value) {
    if (!value.isValid()) return 0.0;
    const qint64 days = kOleEpoch.daysTo(value.date());
    const double time = double(value.time().msecsSinceStartOfDay()) / kMsecsPerDay;
    return days >= 0 ? double(days) + time : double(days) - time;
}

// The integer part (toward zero) is the day, the fraction's magnitude the
// time; rounding to the millisecond may carry into the next day away from
// the epoch.
QDateTime OleToDateTime(double ole) {
    if (!std::isfinite(ole)) return QDateTime();
    double whole = 0.0;
    const double fraction = std::fabs(std::modf(ole, &whole));
    qint64 days = qint64(whole);
    qint64 msecs = std::llround(fraction * kMsecsPerDay);
    if (msecs >= kMsecsPerDay) {
        msecs -= kMsecsPerDay;
        days += ole < 0 ? -1 : 1;
    }
    return QDateTime(kOleEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(msecs)), Qt::UTC);
}

}  // namespace db
