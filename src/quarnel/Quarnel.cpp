#include "DGlobal.h"
#include "FMain.h"
#include "NoCoreDumps.h"
#include "ProgramVersion.h"
#include "QtTranslations.h"
#include "QuarnelHelp.h"
#include "StartupSequence.h"
#include "proc_dll_share.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

// --help and --version are answered before QApplication exists, since it
// needs a display and they do not. Every other argument is left to Qt
// (-platform, -style, …), which takes its own options from the command line.
std::optional<int> AnswerWithoutWindow(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    // Qt's one-dash options such as -reverse must not read as -r -e -v ….
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption(QStringList{"h", "help"}));
    parser.addOption(QCommandLineOption("version"));
    parser.parse(arguments);  // unknown options are Qt's, not errors here
    QString text;
    if (parser.isSet("help"))
        text = QuarnelHelpText();
    else if (parser.isSet("version"))
        text = ProgramVersionLine("quarnel") + '\n';
    else
        return std::nullopt;
    std::fputs(text.toUtf8().constData(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    NoCoreDumps();
    if (const std::optional<int> answered = AnswerWithoutWindow(argc, argv)) return *answered;
    QApplication application(argc, argv);
    LoadQtTranslations(application);
    const TPortvane* portvane = nullptr;
    try {
        portvane = &LoadPortvane(QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
    } catch (const std::runtime_error& error) {
        const QString text = QString("Не могу загрузить библиотеку запуска %1.\n(%2)")
                                 .arg(PortvaneFileName, QString::fromLocal8Bit(error.what()));
        qCritical("%s", qPrintable(text));
        ApplicationMessageBox(text, StartupErrorCaption, mb::Ok | mb::IconWarning);
        return 1;
    }
    return RunStartupSequence(application, *portvane, [] {
        frmMain = new TfrmMain();
        return frmMain;
    });
}
