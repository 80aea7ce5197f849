#pragma once

#include "TADOConnection.h"

#include <QSet>
#include <QString>
#include <QVariant>
#include <QtGlobal>

// A small SQLite database with every table of the transfer plan: kod as an
// auto-increment key, a "name" text, and one integer column for each link
// and self-link the plan names for the table. system also has "Ver".
// Tables named in `without` (any letter case) are left out. The rows that
// FillEveryTable and PutSentinels write into system carry `version` as Ver.
class TPlanDatabase {
public:
    TPlanDatabase(const QString& path, const QString& version, const QSet<QString>& without = {});

    const QString& Path() const { return path_; }
    db::TADOConnection& Connection() { return connection_; }

    void Exec(const QString& sql);
    QVariant Value(const QString& sql);  // first column of the first row
    int Count(const QString& table, const QString& where = QString());

    // One row in every table: kod = key, name = "r<key>", every link and
    // self-link column = linkValue.
    void FillEveryTable(qint32 key, qint32 linkValue);
    // A row that marks a table the run has not emptied: kod 1000, links NULL.
    // Later keys of the table are then above 1000.
    void PutSentinels();
    bool HasSentinel(const QString& table);

    // The integer columns of table (links, then self-links, without duplicates).
    static QStringList LinkColumns(const QString& table);

private:
    QString path_;
    QString version_;
    db::TADOConnection connection_;
};
