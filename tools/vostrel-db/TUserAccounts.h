#pragma once

#include <QString>

// Passwords of the accounts of a new database. Nothing here has a built-in
// password: it is read from a file, or made at random and handed back once.
namespace vostrel {

struct TAccountPassword {
    QString Password;
    bool Generated = false;  // made here; the caller tells it to the user once
    QString WrittenTo;       // the file the generated password was saved in, if any
};

// From `file` when it exists; when it is named but missing, a new password
// is saved in it (owner-only permissions); with no file, a new password.
TAccountPassword ObtainPassword(const QString& file);

// An argon2id string (libsodium's crypto_pwhash_str, interactive limits).
QString HashPassword(const QString& password);
bool VerifyPassword(const QString& hash, const QString& password);

}  // namespace vostrel
