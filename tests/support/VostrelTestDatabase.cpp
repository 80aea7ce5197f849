#include "VostrelTestDatabase.h"

#include "TADOConnection.h"
#include "TestDatabases.h"

#include <sodium.h>
#include <stdexcept>

namespace testvostrel {

namespace {

QString Quoted(const QString& text) { return "'" + QString(text).replace("'", "''") + "'"; }

}  // namespace

QString HashPassword(const QString& password) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    char hash[crypto_pwhash_STRBYTES];
    const QByteArray secret = password.toUtf8();
    if (crypto_pwhash_str(hash, secret.constData(), secret.size(), crypto_pwhash_OPSLIMIT_MIN,
                          crypto_pwhash_MEMLIMIT_MIN) != 0)
        throw std::runtime_error("crypto_pwhash_str failed");
    return QString::fromLatin1(hash);
}

void FillVostrel(db::TADOConnection& connection, const QString& version, const QList<TTestUser>& users) {
    if (!version.isNull()) {
        connection.Execute("CREATE TABLE system (kod INTEGER PRIMARY KEY, Ver VARCHAR(50))");
        connection.Execute("INSERT INTO system (kod, Ver) VALUES (1, " + Quoted(version) + ")");
    }
    connection.Execute("CREATE TABLE spusersgroup (kod INTEGER PRIMARY KEY, name VARCHAR(100), IsAdmin BOOLEAN)");
    connection.Execute("INSERT INTO spusersgroup (kod, name, IsAdmin) VALUES (1, 'Администраторы', 1)");
    connection.Execute("INSERT INTO spusersgroup (kod, name, IsAdmin) VALUES (2, 'Мастера', 0)");
    connection.Execute("CREATE TABLE spusers (kod INTEGER PRIMARY KEY, name VARCHAR(100), PasswordHash VARCHAR(255), "
                       "KodUserGroup INTEGER, KodMaster INTEGER)");
    connection.Execute("CREATE TABLE spusersprava (kod INTEGER PRIMARY KEY, KodUserGroup INTEGER, Prava VARCHAR(50))");
    for (qsizetype i = 0; i < users.size(); ++i) {
        const TTestUser& user = users.at(i);
        const QString hash = user.StoredHash ? *user.StoredHash : HashPassword(user.Password);
        connection.Execute(QString("INSERT INTO spusers (kod, name, PasswordHash, KodUserGroup, KodMaster) "
                                   "VALUES (%1, %2, %3, %4, %5)")
                               .arg(i + 1)
                               .arg(Quoted(user.Name), Quoted(hash))
                               .arg(user.Admin ? 1 : 2)
                               .arg(user.KodMaster));
    }
}

void CreateVostrelFile(const QString& path, const QString& version, const QList<TTestUser>& users) {
    db::TADOConnection connection;
    connection.SetConnectionString(testdb::NewSqliteFile(path));
    connection.Open();
    FillVostrel(connection, version, users);
}

void OpenVostrelFile(db::TADOConnection& connection, const QString& path, const QString& version,
                     const QList<TTestUser>& users) {
    CreateVostrelFile(path, version, users);
    connection.SetConnectionString(testdb::JetConnectionString(path));
    connection.Open();
}

}  // namespace testvostrel
