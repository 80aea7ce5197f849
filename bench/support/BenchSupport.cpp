#include "BenchSupport.h"

#include "TADOConnection.h"

#include <QCoreApplication>
#include <QProcess>
#include <stdexcept>
#include <sys/resource.h>

namespace bench {

void Fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

double Seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

double RunTimed(const QString& program, const QStringList& arguments, const QByteArray& input,
                const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForStarted()) Fail("cannot start " + program);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    const double seconds = Seconds(timer);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        Fail(program + " failed: " + process.readAllStandardError() + process.readAllStandardOutput());
    return seconds;
}

void RunVostrelDb(const QStringList& arguments)
{
    RunTimed(QCoreApplication::applicationDirPath() + "/vostrel-db", arguments);
}

void Connect(db::TADOConnection& connection, const QString& connectionString)
{
    connection.SetConnectionString(connectionString);
    connection.Open();
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace bench
