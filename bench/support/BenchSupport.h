#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace db {
class TADOConnection;
}

// What the benchmarks share: timing, running the reference tools, and the
// process's peak memory. Every failure throws std::runtime_error: a
// benchmark that cannot measure must not print a figure.
namespace bench {

[[noreturn]] void Fail(const QString& text);

double Seconds(const QElapsedTimer& timer);

// Runs a program to its end with `input` on its standard input; its seconds.
double RunTimed(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// vostrel-db from the benchmark's own folder.
void RunVostrelDb(const QStringList& arguments);

void Connect(db::TADOConnection& connection, const QString& connectionString);

double PeakMegabytes();  // the process's peak resident memory so far

// Fails unless both databases hold the same rows in every one of `tables`:
// row for row by kod, value for value as the data layer reads them.
void RequireSameTables(db::TADOConnection& ours, db::TADOConnection& floor, const QStringList& tables);

}  // namespace bench
