#include "TUserDirectory.h"

#include "TADOQuery.h"

#include <sodium.h>
#include <stdexcept>

bool PasswordMatches(const QString& storedHash, const QString& password) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    const QByteArray hash = storedHash.toLatin1();
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES || !hash.startsWith("$argon2id$")) return false;
    const QByteArray secret = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), secret.constData(), secret.size()) == 0;
}

// Table names are written in lower case, as the transfer writes them: a
// MariaDB server on Linux tells "SpUsers" from "spusers".
QList<TUserEntry> TUserDirectory::Users() const {
    db::TADOQuery query(connection_);
    query.SetSQL("select kod, name from spusers order by name");
    query.Open();
    QList<TUserEntry> users;
    for (; !query.Eof(); query.Next()) users.append({query.Fields(0).AsInteger(), query.Fields(1).AsString()});
    return users;
}

// Keys are integers formatted here, never text from outside.
std::optional<TLoggedUser> TUserDirectory::Verify(qint32 userKod, const QString& password) const {
    db::TADOQuery query(connection_);
    query.SetSQL("select PasswordHash, KodUserGroup, KodMaster from spusers where kod = " + QString::number(userKod));
    query.Open();
    if (query.Eof() || !PasswordMatches(query.Fields(0).AsString(), password)) return std::nullopt;
    TLoggedUser user;
    user.Kod = userKod;
    user.GroupKod = query.Fields(1).AsInteger();
    user.KodMaster = query.Fields(2).AsInteger();
    query.Close();
    query.SetSQL("select IsAdmin from spusersgroup where kod = " + QString::number(user.GroupKod));
    query.Open();
    user.IsAdmin = !query.Eof() && query.Fields(0).AsBoolean();
    return user;
}
