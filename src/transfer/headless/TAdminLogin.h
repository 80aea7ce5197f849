#pragma once

#include <QString>

namespace db {
class TADOConnection;
}

// The Vostrel login of a headless transfer, checked on the source database
// as the start-up library checks it (TUserDirectory): the user named
// `userName` (exactly, and only one such user), `password` matching the
// user's stored hash, and administrator rights of the user's group.
// Raises std::runtime_error with the refusal's text; database errors pass
// on as db::EDatabaseError.
void RequireAdministrator(db::TADOConnection& source, const QString& userName, const QString& password);
