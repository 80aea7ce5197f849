#pragma once

#include <QString>

class QCoreApplication;

// The product's folder layout, worked out once when the object is made.
//
// Install-folder layout: everything lies in the folder of Vostrel.exe.
// Shared-documents layout, chosen by a file win7.ini in SharedPath: shared
// data under the shared documents folder, per-user settings under the
// user's application data folder. Making the object creates the folders
// that the layout calls for; a folder that cannot be made stays missing.
// All paths use "/" and have no final "/", except the root "/".
class TFolderPath {
public:
    // exeFile: the program's own file; empty means the running executable.
    explicit TFolderPath(QCoreApplication* owner, const QString& exeFile = QString());

    QString BasePath;
    QString BaseListIni;
    QString LogsPath;
    QString OptionsIni;
    QString PosIni;
    QString ImagePath;
    QString BackupPath;
    QString SettingsPath;
    QString ProductFolderName;
    QString SharedPath;
    QString UserPath;
    QString VirtualStorePath;
    QString ReportWhsDocPath;
    QString ReportPath;
    QString ProgramFilesPath;
    QString InstallPath;
    QCoreApplication* OwnerApplication;  // not owned

private:
    void BuildSharedLayout();
    void BuildInstallLayout();
};

// The path of a shell special folder (CSIDL number), made when missing;
// empty when the shell cannot give it.
QString GetSpecialFolder(int csidl);

// Makes the last level of path when no folder is there; the outcome is
// not reported (a missing parent simply leaves it missing).
void EnsureFolder(const QString& path);

// name in the folder of path (sameFolder) or in that folder's parent.
// At the root the result stays in the root.
QString PathBeside(const QString& path, const QString& name, bool sameFolder);

// The folder of startPath or of one of its three enclosing folders that
// holds a file named like exeName's file part, the nearest first; the
// folder of startPath when none does.
QString FindInstallFolder(const QString& startPath, const QString& exeName);
