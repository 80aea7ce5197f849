// Writes the desktop icon: the picture the database choice window carries as
// its own icon, at the size asked for, as a PNG file.
// Usage: quarnel-export-icon SIZE FILE

#include "StartupImages.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char* argv[]) {
    // Needs no display and no session: it runs while building.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QGuiApplication application(argc, argv);
    const int size = argc == 3 ? QString(argv[1]).toInt() : 0;
    if (size <= 0) {
        std::fputs("usage: quarnel-export-icon SIZE FILE\n", stderr);
        return 2;
    }
    if (!DrawStartupImage(imgFileBase, size).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "quarnel-export-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
