#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Work-log lines as they read in the tests' fixed locale (LC_ALL=ru_RU.UTF-8,
// set by CMake for each test that reads them): "21.12.2026 02:54:46: text",
// the local date and time, then ": " and the text.
namespace testdb {

struct TStampedLine {
    QDateTime Stamp;  // invalid when the line starts with no stamp
    QString Text;     // the line after its stamp, or all of it
};

TStampedLine SplitStamp(const QString& line);

// The lines without their stamps, so two runs can be compared line by line.
QStringList Unstamped(const QStringList& lines);

}  // namespace testdb
