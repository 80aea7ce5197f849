#include "TServerConnection.h"

#include "TServerFactsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <stdexcept>

namespace vostrel {

namespace {

[[noreturn]] void Refuse(const QString& text) { throw std::runtime_error(text.toStdString()); }

QString FactsFilePath(const TServerOptions& options) {
    if (!options.FactsFile.isEmpty()) return options.FactsFile;
    const QString fromEnvironment = qEnvironmentVariable("QUARNEL_TEST_DB_FACTS");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    return "build/test-db/facts.env";
}

// An ODBC attribute value in braces, so that ';' and '=' stay inside it.
QString OdbcValue(const QString& value) {
    if (value.contains('"')) Refuse("a server value holds a double quote, which the connection string cannot carry");
    return "{" + QString(value).replace("}", "}}") + "}";
}

}  // namespace

TServerFacts ResolveServerFacts(const TServerOptions& options) {
    const TServerFactsFile file = TServerFactsFile::Read(FactsFilePath(options));
    TServerFacts facts;
    facts.Host = options.Host.isEmpty() ? file.Host : options.Host;
    facts.Port = options.Port > 0 ? options.Port : file.Port;
    facts.User = options.User.isEmpty() ? file.User : options.User;
    if (!options.PasswordFile.isEmpty())
        facts.Password = ReadSecretFile(options.PasswordFile);
    else if (qEnvironmentVariableIsSet("QUARNEL_MARIADB_PASSWORD"))
        facts.Password = qEnvironmentVariable("QUARNEL_MARIADB_PASSWORD");
    else
        facts.Password = file.Password;
    if (facts.Host.isEmpty() || facts.Port <= 0 || facts.User.isEmpty())
        Refuse("no MariaDB server: give --host, --port and --user, or start the test server (scripts/test-db start)");
    return facts;
}

void CheckDatabaseName(const QString& name) {
    static const QRegularExpression allowed("^[A-Za-z0-9_$]{1,64}$");
    if (!allowed.match(name).hasMatch())
        Refuse("database name \"" + name + "\": only letters, digits, '_' and '$' are allowed");
}

QString MariaDbConnectionString(const TServerFacts& facts, const QString& database) {
    QString attributes = "SERVER=" + facts.Host + ";PORT=" + QString::number(facts.Port) + ";";
    if (!database.isEmpty()) {
        CheckDatabaseName(database);
        attributes += "DATABASE=" + database + ";";
    }
    attributes += "UID=" + OdbcValue(facts.User) + ";PWD=" + OdbcValue(facts.Password) + ";OPTION=3;";
    return "Provider=MSDASQL.1;Driver={MySQL ODBC 5.1 Driver};Extended Properties=\"" + attributes + "\"";
}

QString SqliteConnectionString(const QString& path) {
    if (path.contains(';') || path.contains('"')) Refuse("the file path \"" + path + "\" holds ';' or '\"'");
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";";
}

QString ConnectionStringFor(const QString& description, const TServerOptions& server) {
    if (description.startsWith("sqlite:")) {
        const QString path = description.mid(7);
        if (!QFileInfo(path).isFile()) Refuse("no such database file: " + path);
        return SqliteConnectionString(path);
    }
    if (description.startsWith("mariadb:"))
        return MariaDbConnectionString(ResolveServerFacts(server), description.mid(8));
    Refuse("\"" + description + "\": expected sqlite:PATH or mariadb:DATABASE");
}

QString ReadSecretFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) Refuse("cannot read " + path + ": " + file.errorString());
    const QString line = QString::fromUtf8(file.readLine()).remove('\n').remove('\r');
    if (line.isEmpty()) Refuse("the first line of " + path + " is empty");
    return line;
}

}  // namespace vostrel
