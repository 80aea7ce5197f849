#include "procFolderPath.h"

#include "ShellFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The path without its last component; a path directly in the root keeps
// the root ("/a" gives "/"), a path without "/" gives "".
QString FileDir(const QString& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// folder followed by piece ("/Base"), without doubling the root's "/".
QString Join(const QString& folder, const QString& piece) {
    return folder.endsWith('/') ? folder + piece.mid(1) : folder + piece;
}

}  // namespace

QString GetSpecialFolder(int csidl) {
    QString path;
    return SHGetSpecialFolderPath(&path, csidl, true) ? path : QString();
}

void EnsureFolder(const QString& path) {
    if (!QFileInfo(path).isDir()) QDir().mkdir(path);
}

QString PathBeside(const QString& path, const QString& name, bool sameFolder) {
    QString rest = sameFolder ? path : FileDir(path);
    const qsizetype slash = rest.lastIndexOf('/');
    if (slash >= 0) rest.truncate(slash);
    return rest + '/' + name;
}

QString FindInstallFolder(const QString& startPath, const QString& exeName) {
    const QString name = exeName.mid(exeName.lastIndexOf('/') + 1);
    QString candidate = PathBeside(startPath, name, true);
    for (int level = 0; level < 4; ++level) {
        if (level > 0) candidate = PathBeside(candidate, name, false);
        if (QFileInfo(candidate).isFile()) return FileDir(candidate);
    }
    return FileDir(startPath);
}

TFolderPath::TFolderPath(QCoreApplication* owner, const QString& exeFile) : OwnerApplication(owner) {
    InstallPath = FindInstallFolder(exeFile.isEmpty() ? QCoreApplication::applicationFilePath() : exeFile,
                                    QStringLiteral("Vostrel.exe"));
    ProductFolderName = QStringLiteral("Vostrel");
    SharedPath = Join(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS), '/' + ProductFolderName);
    if (QFileInfo(SharedPath + "/win7.ini").isFile()) {
        BuildSharedLayout();
    } else {
        BuildInstallLayout();
    }
}

void TFolderPath::BuildSharedLayout() {
    EnsureFolder(SharedPath);
    UserPath = Join(GetSpecialFolder(CSIDL_APPDATA), '/' + ProductFolderName);
    EnsureFolder(UserPath);
    BasePath = SharedPath + "/Base";
    EnsureFolder(BasePath);
    ImagePath = SharedPath + "/Image";
    EnsureFolder(ImagePath);
    LogsPath = SharedPath + "/Logs";
    EnsureFolder(LogsPath);
    PosIni = UserPath + "/pos.ini";
    OptionsIni = UserPath + "/options.ini";
    BaseListIni = UserPath + "/BaseList.ini";
    SettingsPath = SharedPath + "/Settings";
    EnsureFolder(SettingsPath);
    BackupPath = SharedPath + "/Backup";
    EnsureFolder(BackupPath);
    VirtualStorePath = Join(GetSpecialFolder(CSIDL_APPDATA), QStringLiteral("/VirtualStore"));
    const qsizetype roaming = VirtualStorePath.indexOf(QStringLiteral("/Roaming"), 0, Qt::CaseInsensitive);
    if (roaming >= 0) VirtualStorePath.replace(roaming, 8, QStringLiteral("/Local"));
    ReportPath = SharedPath + "/Report";
    EnsureFolder(ReportPath);
    ReportWhsDocPath = SharedPath + "/Report/WhsDoc";
    EnsureFolder(ReportWhsDocPath);
    ProgramFilesPath = GetSpecialFolder(CSIDL_PROGRAM_FILES);
}

void TFolderPath::BuildInstallLayout() {
    BasePath = Join(InstallPath, "/Base");
    ImagePath = Join(InstallPath, "/Image");
    LogsPath = Join(InstallPath, "/Logs");
    PosIni = Join(InstallPath, "/pos.ini");
    OptionsIni = Join(InstallPath, "/options.ini");
    BaseListIni = Join(InstallPath, "/BaseList.ini");
    SettingsPath = Join(InstallPath, "/Settings");
    BackupPath = Join(InstallPath, "/Backup");
    ReportWhsDocPath = Join(InstallPath, "/Report/WhsDoc");
    ReportPath = Join(InstallPath, "/Report");
    EnsureFolder(LogsPath);
}
