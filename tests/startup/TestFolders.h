#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A temporary shared-documents layout (win7.ini present), put in place of
// the shell's special folders for the life of the object. BaseList.ini and
// options.ini then lie in UserPath().
class TTestFolders {
public:
    TTestFolders();
    ~TTestFolders();
    TTestFolders(const TTestFolders&) = delete;
    TTestFolders& operator=(const TTestFolders&) = delete;

    QString Root() const { return dir_.path(); }
    QString UserPath() const { return Root() + "/appdata/Vostrel"; }
    QString BaseListIni() const { return UserPath() + "/BaseList.ini"; }
    QString OptionsIni() const { return UserPath() + "/options.ini"; }
    // The same folders for a child process.
    QProcessEnvironment Environment() const;

private:
    QTemporaryDir dir_;
};
