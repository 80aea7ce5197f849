#include "TestDatabases.h"

#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TServerFactsFile.h"
#include "TestQueries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace testdb {

TMariaDbFacts MariaDbFacts() {
    const TServerFactsFile file = TServerFactsFile::Read(qEnvironmentVariable("QUARNEL_TEST_DB_FACTS"));
    TMariaDbFacts facts;
    facts.Host = file.Host;
    facts.Port = file.Port;
    facts.User = file.User;
    facts.Password = file.Password;
    facts.Available = !facts.Host.isEmpty() && facts.Port > 0 && !facts.User.isEmpty();
    return facts;
}

bool RequireMariaDb() {
    if (MariaDbFacts().Available) return true;
    if (qEnvironmentVariable("CI") == "true") {
        QTest::qFail("the test MariaDB server is not running (scripts/test-db start)", __FILE__, __LINE__);
    } else {
        QTest::qSkip("the test MariaDB server is not running (scripts/test-db start)", __FILE__, __LINE__);
    }
    return false;
}

static QString ServerAttributes(const TMariaDbFacts& f, const QString& database) {
    QString text = QString("SERVER=%1;PORT=%2;").arg(f.Host).arg(f.Port);
    if (!database.isEmpty()) text += QString("DATABASE=%1;").arg(database);
    return text;
}

static QString ConnectionStringFor(const QString& attributes) {
    const TMariaDbFacts f = MariaDbFacts();
    return QString(
               "Provider=MSDASQL.1;Driver={MySQL ODBC 5.1 Driver};Extended Properties=\"%1UID=%2;PWD=%3;OPTION=3;\"")
        .arg(attributes, f.User, f.Password);
}

static void OnServer(const QString& sql) {
    db::TADOConnection connection;
    connection.SetConnectionString(ConnectionStringFor(ServerAttributes(MariaDbFacts(), QString())));
    connection.Open();
    connection.Execute(sql);
}

namespace {

QList<QPair<QString, TDatabaseDrop>>& LeftToDrop() {
    static QList<QPair<QString, TDatabaseDrop>> databases;
    return databases;
}

// Runs while the application object is destroyed, when connections still work.
void DropLeftDatabases() {
    for (const auto& [name, drop] : std::as_const(LeftToDrop())) {
        try {
            drop(name);
        } catch (const db::EDatabaseError& error) {
            qWarning("cannot drop test database %s: %s", qPrintable(name), qPrintable(error.Message()));
        }
    }
    LeftToDrop().clear();
}

}  // namespace

void DropAtExit(const QString& name, TDatabaseDrop drop) {
    if (LeftToDrop().contains(qMakePair(name, drop))) return;
    if (LeftToDrop().isEmpty()) qAddPostRoutine(DropLeftDatabases);
    LeftToDrop().append(qMakePair(name, drop));
}

void DropAtExit(const QString& name) { DropAtExit(name, DropMariaDbDatabase); }

QString CreateMariaDbDatabase(const QString& name) {
    DropAtExit(name);
    OnServer("DROP DATABASE IF EXISTS `" + name + "`");
    OnServer("CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
    return ServerAttributes(MariaDbFacts(), name);
}

void DropMariaDbDatabase(const QString& name) { OnServer("DROP DATABASE IF EXISTS `" + name + "`"); }

QString MariaDbConnectionString(const QString& database) {
    return ConnectionStringFor(ServerAttributes(MariaDbFacts(), database));
}

QString JetConnectionString(const QString& sqliteFile) {
    const QString exeFolder = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    return QString("Provider=Microsoft.Jet.OLEDB.4.0;Password=mu4kx9wa;User ID=Excel;Data Source=%1;"
                   "Persist Security Info=True;Jet OLEDB:System database=%2/Pattern.ddw")
        .arg(sqliteFile, exeFolder);
}

QString NewSqliteFile(const QString& path) {
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s: %s", qPrintable(path), qPrintable(file.errorString()));
    return JetConnectionString(path);
}

QString Place(TBackendKind kind, const QString& name, const QTemporaryDir& dir) {
    return kind == TBackendKind::MariaDb ? name : dir.filePath(name + ".sqlite");
}

QString FreshDatabaseAt(TBackendKind kind, const QString& where) {
    if (kind == TBackendKind::Sqlite) return NewSqliteFile(where);
    CreateMariaDbDatabase(where);
    return MariaDbConnectionString(where);
}

QString FreshDatabase(TBackendKind kind, const QString& name, const QTemporaryDir& dir) {
    return FreshDatabaseAt(kind, Place(kind, name, dir));
}

QString FreshDatabaseOfTest(TBackendKind kind, const QString& prefix, const QTemporaryDir& dir) {
    return FreshDatabase(kind, QString("%1_%2").arg(prefix, QTest::currentTestFunction()).toLower(), dir);
}

QString ConnectionString(TBackendKind kind, const QString& where) {
    return kind == TBackendKind::MariaDb ? MariaDbConnectionString(where) : JetConnectionString(where);
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable " + path.toUtf8());
}

QByteArray Snapshot(TBackendKind kind, const QString& where) {
    if (kind == TBackendKind::Sqlite) return FileBytes(where);
    db::TADOConnection connection;
    connection.SetConnectionString(ConnectionString(kind, where));
    connection.Open();
    return Checksums(connection).join('\n').toUtf8();
}

QString ScreenshotPath(const QString& name) {
    const QString dir = qEnvironmentVariable("QUARNEL_BUILD_DIR", QDir::tempPath()) + "/screenshots";
    QDir().mkpath(dir);
    return dir + "/" + name + ".png";
}

}  // namespace testdb
