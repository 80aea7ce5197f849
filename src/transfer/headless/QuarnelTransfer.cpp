// quarnel-transfer: the database transfer of Quarnel's transfer window, run
// from a script or on a server without a display. See --help.

#include "QtTranslations.h"
#include "TTerminalOutput.h"
#include "TTransferCommand.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Qt's own texts (the argument parser's messages) in Russian too.
    LoadQtTranslations(application);
    TTerminalOutput output;
    return RunTransferCommand(QCoreApplication::arguments(), output);
}
