#include "TEngineFixture.h"

#include "TADOQuery.h"
#include "TestDatabases.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

const QStringList& Backends()
{
    static const QStringList kinds = {"sqlite", "mariadb"};
    return kinds;
}

TEngineFixture::TEngineFixture(const QString& backend, const QString& prefix)
    : mariaDb_(backend == "mariadb")
{
    if (mariaDb_) {
        testdb::CreateMariaDbDatabase(prefix + "_src");
        testdb::CreateMariaDbDatabase(prefix + "_dst");
        Source.SetConnectionString(testdb::MariaDbConnectionString(prefix + "_src"));
        Dest.SetConnectionString(testdb::MariaDbConnectionString(prefix + "_dst"));
    } else {
        for (const char* name : {"src.db", "dst.db"}) {
            QFile file(folder_.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Source.SetConnectionString(testdb::JetConnectionString(folder_.filePath("src.db")));
        Dest.SetConnectionString(testdb::JetConnectionString(folder_.filePath("dst.db")));
    }
    Source.Open();
    Dest.Open();
    NewEngine();
}

QString TEngineFixture::AutoKey(const QString& name) const
{
    return mariaDb_ ? name + " INT AUTO_INCREMENT PRIMARY KEY"
                    : name + " INTEGER PRIMARY KEY AUTOINCREMENT";
}

void TEngineFixture::Both(const QString& sql)
{
    Exec(Source, sql);
    Exec(Dest, sql);
}

void TEngineFixture::Exec(db::TADOConnection& connection, const QString& sql)
{
    connection.Execute(sql);
}

QList<QVariantList> TEngineFixture::Rows(db::TADOConnection& connection, const QString& sql)
{
    db::TADOQuery query(&connection);
    query.SetSQL(sql);
    query.Open();
    QList<QVariantList> rows;
    for (query.First(); !query.Eof(); query.Next()) {
        QVariantList row;
        for (int i = 0; i < query.FieldCount(); ++i) row.append(query.Fields(i).Value());
        rows.append(row);
    }
    return rows;
}

QVariantList TEngineFixture::Column(db::TADOConnection& connection, const QString& sql)
{
    QVariantList values;
    for (const QVariantList& row : Rows(connection, sql)) values.append(row.value(0));
    return values;
}

void TEngineFixture::NewEngine(bool commitEachRow)
{
    Engine = std::make_unique<TTableExport>(&KeyMap);
    Engine->ClearBeforeCopy = true;
    Engine->Observer = &Texts;
    Engine->SetSourceConnection(&Source);
    Engine->SetDestConnection(&Dest);
    Engine->CommitEachRow = commitEachRow;
    Engine->ShowMessage = [this](const QString& text) { Messages.append(text); };
}

void TEngineFixture::Copy(const QString& table, const QList<QPair<QString, QString>>& links,
                          const QStringList& selfLinks, bool descending)
{
    Engine->ClearLinks();
    Engine->SetTableName(table);
    for (const auto& link : links) Engine->AddLink(link.first, link.second);
    for (const QString& field : selfLinks) Engine->AddSelfLink(field);
    Engine->Descending = descending;
    Engine->CopyTable();
}

QStringList TEngineFixture::LogTexts() const
{
    const QLocale locale = QLocale::system();
    const QString format = TransferLogStampFormat();
    QStringList texts;
    for (const QString& line : Log.Lines()) {
        const qsizetype colon = line.indexOf(": ");
        const QDateTime stamp =
            colon < 0 ? QDateTime() : locale.toDateTime(line.left(colon), format);
        if (!stamp.isValid()) {
            texts.append(line);
            continue;
        }
        const qint64 age = stamp.secsTo(QDateTime::currentDateTime());
        if (age < 0 || age > 600) {
            QTest::qFail(qPrintable("timestamp not of this run: " + line), __FILE__, __LINE__);
            return {};
        }
        texts.append("@" + line.mid(colon + 2));
    }
    return texts;
}
