#include "ShellFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The first of the system-wide data folders (XDG_DATA_DIRS), after the
// user's own one that QStandardPaths lists first.
QString MachineDataFolder() {
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    return folders.size() > 1 ? folders.at(1) : QString();
}

QString FolderOf(int csidl) {
    switch (csidl) {
    case CSIDL_APPDATA:
        return qEnvironmentVariable("QUARNEL_APPDATA_DIR",
                                    QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    case CSIDL_COMMON_DOCUMENTS:
        return qEnvironmentVariable("QUARNEL_SHARED_DIR", MachineDataFolder());
    case CSIDL_PROGRAM_FILES:
        return qEnvironmentVariable("QUARNEL_PROGRAMFILES_DIR", QUARNEL_INSTALL_PREFIX);
    default:
        return QString();
    }
}

}  // namespace

bool SHGetSpecialFolderPath(QString* path, int csidl, bool create) {
    const QString folder = FolderOf(csidl);
    if (folder.isEmpty()) return false;
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    if (create) QDir().mkpath(clean);
    if (!QFileInfo(clean).isDir()) return false;
    *path = clean;
    return true;
}
