/*
 * Times work, runs other programs and compares databases for the benchmarks. RunVostrelDb goes
 * through RunTimed and drops its seconds, keeping only the check that the program succeeded.
 * RequireSameTables reads both sides through the data layer and stops in Fail at the first
 * difference.
 */
#include "BenchSupport.h"

#include "TADOConnection.h"
#include "TADOQuery.h"

#include <QCoreApplication>
#include <QProcess>
#include <stdexcept>
#include <sys/resource.h>

namespace bench {

void Fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

double Seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

// The time covers starting the program, feeding it and waiting for its exit.
double RunTimed(const QString& program, const QStringList& arguments, const QByteArray& input,
                const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForStarted()) Fail("cannot start " + program);
    process.write(input);
    // Gives the child its end of file; a program that reads its input to the end would otherwise
    // never finish, nor would the unlimited wait below.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    const double seconds = Seconds(timer);
    // The exit code means something only after a normal exit, so the status is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        Fail(program + " failed: " + process.readAllStandardError() + process.readAllStandardOutput());
    return seconds;
}

void RunVostrelDb(const QStringList& arguments) {
    RunTimed(QCoreApplication::applicationDirPath() + "/vostrel-db", arguments);
}

void Connect(db::TADOConnection& connection, const QString& connectionString) {
    connection.SetConnectionString(connectionString);
    connection.Open();
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes: 204800 becomes 200.0.
    return double(usage.ru_maxrss) / 1024.0;
}

void RequireSameTables(db::TADOConnection& ours, db::TADOConnection& floor, const QStringList& tables) {
    db::TADOQuery left(&ours), right(&floor);
    for (const QString& table : tables) {
        const QString sql = "select * from " + table + " order by kod";
        left.SetSQL(sql);
        right.SetSQL(sql);
        left.Open();
        right.Open();
        if (left.FieldCount() != right.FieldCount() || left.RecordCount() != right.RecordCount())
            Fail(QString("the floor's %1 has %2 rows, ours %3")
                     .arg(table)
                     .arg(right.RecordCount())
                     .arg(left.RecordCount()));
        // Both results are ordered by kod and have equal counts by now, so they step in pairs and
        // the left one's end serves for both.
        for (; !left.Eof(); left.Next(), right.Next()) {
            for (int i = 0; i < left.FieldCount(); ++i) {
                const db::TField& a = left.Fields(i);
                const db::TField& b = right.Fields(i);
                // NULL matches only NULL; values are compared when neither side is NULL.
                if (a.IsNull() != b.IsNull() || (!a.IsNull() && a.Value() != b.Value()))
                    Fail(QString("the floor's %1 differs from ours at row %2, column %3: %4 against %5")
                             .arg(table)
                             .arg(left.RecNo())
                             .arg(a.FieldName(), b.IsNull() ? QString("NULL") : b.AsString(),
                                  a.IsNull() ? QString("NULL") : a.AsString()));
            }
        }
        left.Close();
        right.Close();
    }
}

}  // namespace bench
