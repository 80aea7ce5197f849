// The two entry points of the start-up library. Nothing thrown inside may
// leave them: every failure becomes a message and a false result.

#include "DGlobal.h"
#include "EDatabaseError.h"
#include "TBasaSelectDialog.h"
#include "TPassDialog.h"
#include "TUserDirectory.h"
#include "procAdmin.h"
#include "procFolderPath.h"
#include "proc_dll_share.h"

#include <QApplication>
#include <cstdarg>
#include <exception>

namespace {

const QString ErrorCaption = QStringLiteral("Ошибка");

void ShowFailure(const QString& what, const QString& message) {
    ApplicationMessageBox(what + "\n(" + message + ")", ErrorCaption, mb::Ok | mb::IconWarning);
}

}  // namespace

PORTVANE_EXPORT bool PortvaneBasaSelect(QApplication* application, TdxEditStyleController* style, TImageList* images,
                                        TDllString* record, std::int32_t* kind) {
    try {
        const TFolderPath folders(application, record->GetSlot(2));
        TBasaSelectDialog dialog(record->GetSlot(1), folders.BaseListIni, *style, *images);
        if (dialog.exec() != QDialog::Accepted) return false;
        const TChosenBasa chosen = dialog.Chosen();
        record->SetSlot(2, chosen.Location);
        record->SetSlot(3, chosen.UserName);
        record->SetSlot(4, chosen.Password);
        record->SetSlot(5, QString());
        record->SetSlot(6, QString());
        *kind = chosen.Kind;
        return true;
    } catch (const std::exception& error) {
        ShowFailure("Ошибка выбора базы данных.", QString::fromUtf8(error.what()));
        return false;
    }
}

// The form of the call follows the connection's version, read here by the
// program's own rule; the extra out-values are read only when that form
// passes them.
PORTVANE_EXPORT bool PortvanePassShow(QApplication* /*application*/, db::TADOConnection* connection,
                                      TdxEditStyleController* style, TImageList* images, TDllString* /*record*/,
                                      std::uint8_t* isAdmin, std::int32_t* userKod, std::int32_t* groupKod, ...) {
    std::int32_t version = 0;
    try {
        version = VersionToNumber(ReadDatabaseVersion(connection));
    } catch (const db::EDatabaseError& error) {
        ShowFailure("Не могу прочитать версию базы данных.", error.Message());
        return false;
    }
    std::int32_t* kodMaster = nullptr;
    std::int32_t* versionOut = nullptr;
    const int parameterCount = LoginParameterCount(version);
    va_list extra;
    va_start(extra, groupKod);
    if (parameterCount >= 9) kodMaster = va_arg(extra, std::int32_t*);
    if (parameterCount >= 10) versionOut = va_arg(extra, std::int32_t*);
    va_end(extra);

    try {
        const TUserDirectory directory(connection);
        const QList<TUserEntry> users = directory.Users();
        if (users.isEmpty()) {
            ApplicationMessageBox("В базе данных нет пользователей.", ErrorCaption, mb::Ok | mb::IconWarning);
            return false;
        }
        TPassDialog dialog(directory, users, *style, *images);
        if (dialog.exec() != QDialog::Accepted) return false;
        const TLoggedUser user = dialog.LoggedUser();
        *isAdmin = user.IsAdmin ? 1 : 0;
        *userKod = user.Kod;
        *groupKod = user.GroupKod;
        if (kodMaster != nullptr) *kodMaster = user.KodMaster;
        if (versionOut != nullptr) *versionOut = version;
        return true;
    } catch (const db::EDatabaseError& error) {
        ShowFailure("Не могу прочитать пользователей базы данных.", error.Message());
        return false;
    } catch (const std::exception& error) {
        ShowFailure("Ошибка входа в систему.", QString::fromUtf8(error.what()));
        return false;
    }
}
