/*
 * Parts work-log lines from their leading date and time, so that the text can be compared alone.
 */
#include "TWorkLogStamp.h"

#include <QRegularExpression>

namespace testdb {

TStampedLine SplitStamp(const QString& line) {
    static const QRegularExpression stamp(R"(^(\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d):(\d\d): )");
    const QRegularExpressionMatch match = stamp.match(line);
    if (!match.hasMatch()) return {QDateTime(), line};
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDateTime when(QDate(number(3), number(2), number(1)), QTime(number(4), number(5), number(6)));
    // The right shape may still hold no real date: "31.02.2026 10:00:00: x" gives an invalid stamp
    // and keeps its whole text.
    return {when, when.isValid() ? line.mid(match.capturedLength()) : line};
}

QStringList Unstamped(const QStringList& lines) {
    QStringList texts;
    for (const QString& line : lines) texts << SplitStamp(line).Text;
    return texts;
}

}  // namespace testdb
