#pragma once

#include <QList>
#include <QString>

constexpr qint32 KindFileDatabase = 0;

// One database remembered in BaseList.ini. Passwords are never kept.
struct TBaseEntry {
    QString Name;
    qint32 Kind = KindFileDatabase;  // KindFileDatabase, KindMySql or KindOracle
    QString File;                    // file database: the SQLite file
    QString Server;                  // MySQL
    int Port = 3306;
    QString Database;
    QString DataSource;  // Oracle: ODBC data source name
    QString UserName;    // MySQL, Oracle

    // The location handed to the program: the file, "SERVER=…;PORT=…;DATABASE=…;" or the data source.
    QString Location() const;
    QString KindText() const;
    QString PlaceText() const;  // the location as the list shows it
    bool NeedsPassword() const { return Kind != KindFileDatabase; }
};

// Sections [Base1], [Base2], … in list order. A missing file is an empty list.
QList<TBaseEntry> ReadBaseList(const QString& iniFile);
// Raises std::runtime_error with the file system's message.
void WriteBaseList(const QString& iniFile, const QList<TBaseEntry>& bases);
