#include "EDatabaseError.h"
#include "TBackend.h"
#include "TConnectionString.h"
#include "TOdbcBackend.h"
#include "TSqliteBackend.h"

namespace db {

// Chooses the stand-in of the provider the string names:
//  1. Microsoft.Jet.OLEDB.*: the SQLite file of "Data Source"; the other
//     Jet attributes (workgroup user, password, system database) are not
//     needed by SQLite and are ignored.
//  2. MSDASQL*: ODBC with "DRIVER={<Driver>};" and the text inside
//     "Extended Properties".
//  3. OraOLEDB.Oracle: ODBC with "Data Source" as DSN and "User ID" and
//     "Password" as UID and PWD.
// The passwords of the string are kept out of every message.
std::unique_ptr<TBackend> OpenBackend(const QString& connectionString) {
    const TConnectionString attributes = TConnectionString::Parse(connectionString);
    const QString provider = attributes.Value("Provider");
    if (provider.startsWith("Microsoft.Jet.OLEDB.", Qt::CaseInsensitive))
        return std::make_unique<TSqliteBackend>(attributes.Value("Data Source"));
    if (provider.startsWith("MSDASQL", Qt::CaseInsensitive)) {
        const QString extended = attributes.Value("Extended Properties");
        const TConnectionString inner = TConnectionString::Parse(extended);
        QString text;
        if (attributes.Has("Driver")) text = "DRIVER={" + QString(attributes.Value("Driver")).replace("}", "}}") + "};";
        text += extended;
        return std::make_unique<TOdbcBackend>(text, QStringList{inner.Value("PWD"), inner.Value("Password"),
                                                                attributes.Value("Password")});
    }
    if (provider.startsWith("OraOLEDB.Oracle", Qt::CaseInsensitive)) {
        const QString password = attributes.Value("Password");
        const QString text = OdbcAttribute("DSN", attributes.Value("Data Source")) +
                             OdbcAttribute("UID", attributes.Value("User ID")) + OdbcAttribute("PWD", password);
        return std::make_unique<TOdbcBackend>(text, QStringList{password});
    }
    if (provider.isEmpty()) throw EDatabaseError("В строке подключения не указан поставщик (Provider).");
    throw EDatabaseError(QString("Поставщик '%1' не найден. Возможно, он неправильно установлен.").arg(provider));
}

}  // namespace db
