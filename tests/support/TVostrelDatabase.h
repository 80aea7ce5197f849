#pragma once

#include "TADOConnection.h"
#include "TBackendKind.h"
#include "TVostrelShape.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

// The one way tests make a Vostrel database: of `kind` at `where` (a SQLite
// file's path, or a database's name on the test server, dropped when the
// test program ends), replacing one there, holding what `shape` says.
namespace testdb {

class TVostrelDatabase {
public:
    TVostrelDatabase(TBackendKind kind, const QString& where, const TVostrelShape& shape);

    // Makes one and hands back its connection string only.
    static QString Make(TBackendKind kind, const QString& where, const TVostrelShape& shape);
    // The same for database `name` at its Place in `dir` (TestDatabases.h).
    static QString Make(TBackendKind kind, const QString& name, const QTemporaryDir& dir, const TVostrelShape& shape);

    const QString& Path() const { return where_; }  // where it is: the file's path, or the name on the server
    const QString& ConnectionString() const { return connectionString_; }
    db::TADOConnection& Connection();  // opened on first use

    void Exec(const QString& sql);
    QVariant Value(const QString& sql);  // first column of the first row
    int Count(const QString& table, const QString& where = QString());

    // A row of a Links table: kod = key, its name, the given columns (links,
    // say) set, the rest NULL; system's row also carries the shape's Ver.
    void AddRow(const QString& table, qint32 key, const QString& name,
                const QList<QPair<QString, QVariant>>& columns = {});
    // One row in every table, named "r<key>", every link and self-link = linkValue.
    void FillEveryTable(qint32 key, qint32 linkValue);
    // A row that marks a table the run has not emptied: kod 1000, name
    // "sentinel", links NULL. Later keys of the table are then above 1000.
    void PutSentinels();
    bool HasSentinel(const QString& table);

private:
    QString where_;
    TVostrelShape shape_;
    QString connectionString_;
    QStringList tables_;  // the Links tables made, lower-case
    db::TADOConnection connection_;
};

}  // namespace testdb
