#include "procAdmin.h"

#include "DGlobal.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TIniFile.h"

#include <algorithm>
#include <limits>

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
// here stay in this copy of the record.
QString BuildConnectionString(TBasa basa) {
    if (basa.Kind == KindMySql) {
        const QString attributes =
            QString(basa.Location).remove('"') + "UID=" + basa.UserName + ";PWD=" + basa.Password + ";";
        if (basa.Provider.isEmpty()) basa.Provider = "MSDASQL.1";
        if (basa.Driver.isEmpty()) basa.Driver = "MySQL ODBC 5.1 Driver";
        return "Provider=" + basa.Provider + ";Driver={" + basa.Driver + "};Extended Properties=\"" + attributes +
               "OPTION=3;\"";
    }
    if (basa.Kind == KindOracle) {
        const QString credentials = "User ID=" + basa.UserName + ";Password=" + basa.Password + ";";
        if (basa.Provider.isEmpty()) basa.Provider = "OraOLEDB.Oracle";
        return "Provider=" + basa.Provider + ";Data Source=" + basa.Location + ";" + credentials;
    }
    const QString exeFolder = ExePath.left(qMax<qsizetype>(ExePath.lastIndexOf('/'), 0));
    return "Provider=Microsoft.Jet.OLEDB." + JetVersion() + ";Password=" + JetPassword() +
           ";User ID=Excel;Data Source=" + basa.Location +
           ";Persist Security Info=True;Jet OLEDB:System database=" + exeFolder + "/Pattern.ddw";
}

QString ReadDatabaseVersion(db::TADOConnection* connection) {
    db::TADOQuery query(connection != nullptr ? connection : &DataGlobal->ADOConnection1);
    query.SetSQL("select Ver from system");
    query.Open();
    return query.Eof() ? QString() : query.Fields(0).AsString().toLower();
}

// Parts beyond the 32-bit range of the result saturate, so that a huge
// version still compares above every threshold.
qint32 VersionToNumber(const QString& text) {
    QStringView rest(text);
    qint64 parts[3] = {};
    for (qint64& part : parts) {
        const qsizetype dot = rest.indexOf('.');
        part = PartToNumber(dot < 0 ? rest : rest.left(dot));
        rest = dot < 0 ? QStringView() : rest.mid(dot + 1);
    }
    const qint64 number = parts[0] * 1000000 + parts[1] * 100 + parts[2];
    return static_cast<qint32>(std::clamp<qint64>(number, std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max()));
}

QString ReadIniString(const QString& key, const QString& defaultValue, const QString& section, const QString& file) {
    return TIniFile(file.isEmpty() ? OptionsIniPath : file).ReadString(section, key, defaultValue);
}
