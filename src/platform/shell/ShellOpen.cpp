#include "ShellOpen.h"

#include <QProcess>
#include <QStandardPaths>

namespace {
constexpr int HandOverMs = 3000;
}

QString ShellOpen(const QString& fileName) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) return QStringLiteral("не найдена программа xdg-open (пакет xdg-utils)");

    // Not owned by anything, so nothing kills the program it may have become.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments({fileName});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted()) {
        const QString error = process->errorString();
        delete process;
        return error;
    }
    if (!process->waitForFinished(HandOverMs)) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return {};
    }
    const bool crashed = process->exitStatus() != QProcess::NormalExit;
    const int code = process->exitCode();
    const QString message = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
    delete process;
    if (!crashed && code == 0) return {};
    if (!message.isEmpty()) return message;
    return crashed ? QStringLiteral("xdg-open завершилась аварийно")
                   : QStringLiteral("xdg-open завершилась с кодом %1").arg(code);
}
