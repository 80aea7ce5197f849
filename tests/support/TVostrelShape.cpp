#include "TVostrelShape.h"

#include <sodium.h>
#include <stdexcept>

namespace testdb {

TVostrelShape TVostrelShape::Empty(const QString& version) {
    TVostrelShape shape;
    shape.Version = version;
    return shape;
}

TVostrelShape TVostrelShape::Generated(qint64 rows, quint64 seed, const QString& version) {
    TVostrelShape shape = Empty(version);
    vostrel::TGenerateOptions options;
    options.Rows = rows;
    options.Seed = seed;
    options.VersionText = version;
    shape.Rows = options;
    return shape;
}

TVostrelShape TVostrelShape::LinksOnly(const QString& version, const QSet<QString>& without) {
    TVostrelShape shape = Empty(version);
    shape.Tables = TVostrelTables::Links;
    shape.Without = without;
    return shape;
}

TVostrelShape TVostrelShape::UsersOf(const QString& version, const QList<TVostrelUser>& users) {
    TVostrelShape shape = Empty(version);
    shape.Tables = TVostrelTables::Users;
    shape.Users = users;
    return shape;
}

QString FastPasswordHash(const QString& password) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    char hash[crypto_pwhash_STRBYTES];
    const QByteArray secret = password.toUtf8();
    if (crypto_pwhash_str(hash, secret.constData(), secret.size(), crypto_pwhash_OPSLIMIT_MIN,
                          crypto_pwhash_MEMLIMIT_MIN) != 0)
        throw std::runtime_error("crypto_pwhash_str failed");
    return QString::fromLatin1(hash);
}

}  // namespace testdb
