#pragma once

#include <QString>

namespace db {
class TADOConnection;
}

// Description of one database connection, filled by the start-up library.
struct TBasa {
    QString Location;  // Jet: file path; Oracle: data source name; MySQL: "ATTR=…;" pairs
    qint32 Kind = 0;   // 1 MySQL through ODBC, 2 Oracle, anything else Jet
    QString UserName;
    QString Password;
    QString Provider;  // empty: the kind's default
    QString Driver;    // empty: the default ODBC driver (MySQL only)
};

constexpr qint32 KindMySql = 1;
constexpr qint32 KindOracle = 2;

// The Jet workgroup password unless options.ini gives one (General, JetPassword).
inline constexpr char DefaultJetPassword[] = "mu4kx9wa";

// What a user without administrator rights is told, at the window's login and at quarnel-transfer's.
inline constexpr char AdminOnlyRefusal[] = "Доступ разрешен только с администраторскими правами.";

// Process-wide values, set once at start-up.
extern QString ProgramTitle;
extern QString OptionsIniPath;
extern QString ExePath;
extern TBasa SourceBasa;

QString BuildConnectionString(TBasa basa);
QString ReadDatabaseVersion(db::TADOConnection* connection);  // never null
qint32 VersionToNumber(const QString& text);
QString ReadIniString(const QString& key, const QString& defaultValue, const QString& section,
                      const QString& file = QString());  // empty file: OptionsIniPath
