#include "TUserDirectory.h"

#include "TADOConnection.h"
#include "TADOQuery.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <sodium.h>
#include <stdexcept>

bool PasswordMatches(const QString& storedHash, const QString& password) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    const QByteArray hash = storedHash.toLatin1();
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES || !hash.startsWith("$argon2id$")) return false;
    const QByteArray secret = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), secret.constData(), secret.size()) == 0;
}

namespace {

// A database of an older version has no IsBlocked: there no user is blocked.
bool HasBlockedFlag(db::TADOConnection* connection) {
    db::TADOQuery probe(connection);
    probe.SetSQL("select * from spusers where 1 = 0");
    probe.Open();
    return probe.FindField("IsBlocked") != nullptr;
}

const char* const NotBlocked = " and coalesce(IsBlocked, 0) = 0";

}  // namespace

// Table names are written in lower case, as the transfer writes them: a
// MariaDB server on Linux tells "SpUsers" from "spusers". A blocked user is
// not offered.
QList<TUserEntry> TUserDirectory::Users() const {
    db::TADOQuery query(connection_);
    query.SetSQL(QString("select kod, name from spusers where 1 = 1") +
                 (HasBlockedFlag(connection_) ? NotBlocked : ""));
    query.Open();
    QList<TUserEntry> users;
    for (; !query.Eof(); query.Next()) users.append({query.Fields(0).AsInteger(), query.Fields(1).AsString()});
    SortByName(users);
    return users;
}

// A database's own order puts "user10" before "user3" and an empty name
// first, where a login list would offer it.
void SortByName(QList<TUserEntry>& users) {
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(users.begin(), users.end(), [&](const TUserEntry& a, const TUserEntry& b) {
        const bool aBlank = a.Name.trimmed().isEmpty();
        const bool bBlank = b.Name.trimmed().isEmpty();
        if (aBlank != bBlank) return bBlank;
        return collator.compare(a.Name, b.Name) < 0;
    });
}

// Keys are integers formatted here, never text from outside. A blocked user
// is refused whatever the password.
std::optional<TLoggedUser> TUserDirectory::Verify(qint32 userKod, const QString& password) const {
    db::TADOQuery query(connection_);
    query.SetSQL("select PasswordHash, KodUserGroup, KodMaster from spusers where kod = " + QString::number(userKod) +
                 (HasBlockedFlag(connection_) ? NotBlocked : ""));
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
