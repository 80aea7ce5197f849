#include "TAdminLogin.h"

#include "EDatabaseError.h"
#include "TUserDirectory.h"
#include "procAdmin.h"

#include <optional>
#include <stdexcept>

namespace {

[[noreturn]] void Refuse(const QString& text) { throw std::runtime_error(text.toStdString()); }

void CheckAdministrator(db::TADOConnection& source, const QString& userName, const QString& password);

}  // namespace

void RequireAdministrator(db::TADOConnection& source, const QString& userName, const QString& password) {
    try {
        CheckAdministrator(source, userName, password);
    } catch (const db::EDatabaseError& error) {
        throw db::EDatabaseError("База источника: " + error.Message());
    }
}

namespace {

void CheckAdministrator(db::TADOConnection& source, const QString& userName, const QString& password) {
    const TUserDirectory directory(&source);
    const QList<TUserEntry> users = directory.Users();
    if (users.isEmpty()) Refuse("В базе данных нет пользователей.");
    std::optional<TUserEntry> named;
    for (const TUserEntry& user : users) {
        if (user.Name != userName) continue;
        // Which of two users of one name is meant cannot be told from the name.
        if (named) Refuse("В базе данных несколько пользователей с именем " + userName + ".");
        named = user;
    }
    if (!named) Refuse("Пользователь " + userName + " не найден в базе данных.");
    const std::optional<TLoggedUser> logged = directory.Verify(named->Kod, password);
    if (!logged) Refuse("Неверный пароль.");
    if (!logged->IsAdmin) Refuse(AdminOnlyRefusal);
}

}  // namespace
