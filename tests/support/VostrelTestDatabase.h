#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace db {
class TADOConnection;
}

// Small Vostrel databases for the start-up tests: `system` with one Ver,
// the users tables with two groups (1 administrators, 2 masters) and the
// given users, kod 1, 2, … in order.
namespace testvostrel {

struct TTestUser {
    QString Name;
    QString Password;  // stored as its argon2id hash
    bool Admin = false;
    qint32 KodMaster = 0;
    std::optional<QString> StoredHash;  // stored as it stands in place of the password's hash
};

// A fast argon2id hash (libsodium's least limits; verification reads them from the hash).
QString HashPassword(const QString& password);

// Makes the tables on an open connection; a null version leaves `system` out.
void FillVostrel(db::TADOConnection& connection, const QString& version, const QList<TTestUser>& users);

// A new SQLite file at path holding such a database.
void CreateVostrelFile(const QString& path, const QString& version, const QList<TTestUser>& users);
// Such a file, opened on `connection`.
void OpenVostrelFile(db::TADOConnection& connection, const QString& path, const QString& version,
                     const QList<TTestUser>& users);

}  // namespace testvostrel
