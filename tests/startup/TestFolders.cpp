/*
 * Builds a folder tree in a temporary directory and points three environment variables at it, for
 * this process in the constructor and for child processes through Environment(). The variables are
 * process-wide, so two such objects must not overlap in time.
 */
#include "TestFolders.h"

#include <QDir>
#include <QFile>

namespace {

const char* const Variables[] = {"QUARNEL_APPDATA_DIR", "QUARNEL_SHARED_DIR", "QUARNEL_PROGRAMFILES_DIR"};

}  // namespace

TTestFolders::TTestFolders() {
    QDir().mkpath(UserPath());
    QDir().mkpath(Root() + "/shared/Vostrel");
    QDir().mkpath(Root() + "/programs");
    // Opening for writing is enough to create the file, which stays empty.
    QFile(Root() + "/shared/Vostrel/win7.ini").open(QIODevice::WriteOnly);
    const QProcessEnvironment environment = Environment();
    for (const char* name : Variables) qputenv(name, environment.value(name).toUtf8());
}

TTestFolders::~TTestFolders() {
    for (const char* name : Variables) qunsetenv(name);
}

QProcessEnvironment TTestFolders::Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUARNEL_APPDATA_DIR", Root() + "/appdata");
    environment.insert("QUARNEL_SHARED_DIR", Root() + "/shared");
    environment.insert("QUARNEL_PROGRAMFILES_DIR", Root() + "/programs");
    return environment;
}
