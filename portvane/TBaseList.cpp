/*
 * Reads remembered databases from an ini file, writes them back, and renders one entry as a
 * connection location or a text for display. The kind chooses which place fields matter: Location
 * and PlaceText use those alone, and writing stores no others. Writing replaces the file's
 * sections as a whole, so callers change the list in memory and hand over the complete list.
 */
#include "TBaseList.h"

#include "TConnectionString.h"
#include "TIniFile.h"
#include "procAdmin.h"

QString TBaseEntry::Location() const {
    switch (Kind) {
    case KindMySql:
        // The port is an integer and cannot carry a semicolon, so it is formatted directly: 3307
        // gives PORT=3307;.
        return db::OdbcAttribute("SERVER", Server) + QString("PORT=%1;").arg(Port) +
               db::OdbcAttribute("DATABASE", Database);
    case KindOracle: return DataSource;
    default: return File;
    }
}

QString TBaseEntry::KindText() const {
    switch (Kind) {
    case KindMySql: return "MySQL/MariaDB (ODBC)";
    case KindOracle: return "Oracle";
    default: return "Файл базы данных";
    }
}

QString TBaseEntry::PlaceText() const {
    return Kind == KindMySql ? QString("%1:%2/%3").arg(Server).arg(Port).arg(Database) : Location();
}

QList<TBaseEntry> ReadBaseList(const QString& iniFile) {
    const TIniFile ini(iniFile);
    QList<TBaseEntry> bases;
    for (const QString& section : ini.Sections()) {
        TBaseEntry base;
        base.Name = ini.ReadString(section, "Name", section);
        base.Kind = ini.ReadString(section, "Kind", "0").toInt();
        // A Kind that is no number reads as 0, and an unknown one such as 7 is folded into the
        // file kind, so later code meets three kinds at most.
        if (base.Kind != KindMySql && base.Kind != KindOracle) base.Kind = KindFileDatabase;
        base.File = ini.ReadString(section, "File", QString());
        base.Server = ini.ReadString(section, "Server", QString());
        base.Port = ini.ReadString(section, "Port", "3306").toInt();
        base.Database = ini.ReadString(section, "Database", QString());
        base.DataSource = ini.ReadString(section, "DataSource", QString());
        base.UserName = ini.ReadString(section, "UserName", QString());
        bases.append(base);
    }
    return bases;
}

void WriteBaseList(const QString& iniFile, const QList<TBaseEntry>& bases) {
    TIniFile ini(iniFile);
    // Clearing first keeps removed entries from coming back: after a cut from three to two, Base3
    // would otherwise still be there at the next read.
    for (const QString& section : ini.Sections()) ini.EraseSection(section);
    for (qsizetype i = 0; i < bases.size(); ++i) {
        const TBaseEntry& base = bases.at(i);
        const QString section = QString("Base%1").arg(i + 1);
        ini.WriteString(section, "Name", base.Name);
        ini.WriteString(section, "Kind", QString::number(base.Kind));
        if (base.Kind == KindMySql) {
            ini.WriteString(section, "Server", base.Server);
            ini.WriteString(section, "Port", QString::number(base.Port));
            ini.WriteString(section, "Database", base.Database);
        } else if (base.Kind == KindOracle) {
            ini.WriteString(section, "DataSource", base.DataSource);
        } else {
            ini.WriteString(section, "File", base.File);
        }
        if (base.NeedsPassword()) ini.WriteString(section, "UserName", base.UserName);
    }
    ini.UpdateFile();
}
