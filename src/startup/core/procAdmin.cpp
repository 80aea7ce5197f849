#include "procAdmin.h"

#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TConnectionString.h"
#include "TIniFile.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

QString ProgramTitle;
QString OptionsIniPath;
QString ExePath;
TBasa SourceBasa;

namespace {

QString JetVersion() {
    const QString version = ReadIniString("VersionDriver", "4.0", "General");
    return version == "4.0" || version == "3.51" ? version : QStringLiteral("4.0");
}

QString JetPassword() { return ReadIniString("JetPassword", DefaultJetPassword, "General"); }

// Decimal digits with an optional sign, within 32 bits; anything else is 0.
qint32 PartToNumber(QStringView part) {
    const bool negative = part.startsWith('-');
    if (negative || part.startsWith('+')) part = part.mid(1);
    if (part.isEmpty()) return 0;
    qint64 value = 0;
    for (QChar c : part) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c.unicode() - '0');
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1) return 0;
    }
    value = negative ? -value : value;
    return value > std::numeric_limits<qint32>::max() ? 0 : static_cast<qint32>(value);
}

}  // namespace

// Joins the pieces of the kind's connection string. The defaults filled in
// here stay in this copy of the record. A value that would end or change its
// attribute is quoted the way its part of the string reads quotes (ODBC
// braces inside "Extended Properties", OLE DB double quotes outside), so an
// ordinary value keeps its exact text; one that no quoting carries raises
// EDatabaseError naming its setting.
QString BuildConnectionString(TBasa basa) {
    if (basa.Kind == KindMySql) {
        db::CheckConnectionValue(basa.UserName, "Имя пользователя базы данных", true);
        db::CheckConnectionValue(basa.Password, "Пароль базы данных", true);
        db::CheckConnectionValue(basa.Location, "Расположение базы данных", false);
        const QString attributes = QString(basa.Location).remove('"') + "UID=" + db::OdbcValue(basa.UserName) +
                                   ";PWD=" + db::OdbcValue(basa.Password) + ";";
        if (basa.Provider.isEmpty()) basa.Provider = "MSDASQL.1";
        if (basa.Driver.isEmpty()) basa.Driver = "MySQL ODBC 5.1 Driver";
        // The attributes stand inside one pair of double quotes.
        const QString quoted = QString(attributes + "OPTION=3;").replace("\"", "\"\"");
        return "Provider=" + db::AdoValue(basa.Provider) + ";Driver={" + QString(basa.Driver).replace("}", "}}") +
               "};Extended Properties=\"" + quoted + "\"";
    }
    if (basa.Kind == KindOracle) {
        db::CheckConnectionValue(basa.UserName, "Имя пользователя базы данных", true);
        db::CheckConnectionValue(basa.Password, "Пароль базы данных", true);
        db::CheckConnectionValue(basa.Location, "Источник данных Oracle", true);
        const QString credentials =
            "User ID=" + db::AdoValue(basa.UserName) + ";Password=" + db::AdoValue(basa.Password) + ";";
        if (basa.Provider.isEmpty()) basa.Provider = "OraOLEDB.Oracle";
        return "Provider=" + db::AdoValue(basa.Provider) + ";Data Source=" + db::AdoValue(basa.Location) + ";" +
               credentials;
    }
    const QString password = JetPassword();
    db::CheckConnectionValue(password, "JetPassword в " + OptionsIniPath, false);
    db::CheckConnectionValue(basa.Location, "Файл базы данных", false);
    const QString exeFolder = ExePath.left(qMax<qsizetype>(ExePath.lastIndexOf('/'), 0));
    return "Provider=Microsoft.Jet.OLEDB." + JetVersion() + ";Password=" + db::AdoValue(password) +
           ";User ID=Excel;Data Source=" + db::AdoValue(basa.Location) +
           ";Persist Security Info=True;Jet OLEDB:System database=" + db::AdoValue(exeFolder + "/Pattern.ddw");
}

QString ReadDatabaseVersion(db::TADOConnection* connection) {
    db::TADOQuery query(connection);
    query.SetSQL("select Ver from system");
    query.Open();
    return query.Eof() ? QString() : query.Fields(0).AsString().toLower();
}

// A part that is not a 32-bit number gives 0; the sum of the parts is
// clamped to the 32-bit range. A huge part does not saturate: "99999999999"
// is no number, so "99999999999.1.1" gives 101.
qint32 VersionToNumber(const QString& text) {
    QStringView rest(text);
    qint64 parts[3] = {};
    for (qint64& part : parts) {
        const qsizetype dot = rest.indexOf('.');
        part = PartToNumber(dot < 0 ? rest : rest.left(dot));
        rest = dot < 0 ? QStringView() : rest.mid(dot + 1);
    }
    const qint64 number = parts[0] * 1000000 + parts[1] * 100 + parts[2];
    return static_cast<qint32>(
        std::clamp<qint64>(number, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

// An options file that cannot be read gives the default, as a missing one
// does; the refusal is told on stderr.
QString ReadIniString(const QString& key, const QString& defaultValue, const QString& section, const QString& file) {
    try {
        return TIniFile(file.isEmpty() ? OptionsIniPath : file).ReadString(section, key, defaultValue);
    } catch (const std::runtime_error& error) {
        qWarning("%s", error.what());
        return defaultValue;
    }
}
