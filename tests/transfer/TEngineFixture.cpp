/*
 * Sets up a source and a destination database for copy-engine tests and runs the engine between
 * them. The constructor opens both connections before NewEngine gives the engine pointers to them,
 * to the key map and to the texts, so the fixture must outlive its use of the engine. Copy
 * configures and starts that engine.
 */
#include "TEngineFixture.h"

#include "TWorkLogStamp.h"

#include <QDateTime>

TEngineFixture::TEngineFixture(testdb::TBackendKind kind, const QString& prefix) : kind_(kind) {
    Source.SetConnectionString(testdb::FreshDatabase(kind, prefix + "_src", folder_));
    Dest.SetConnectionString(testdb::FreshDatabase(kind, prefix + "_dst", folder_));
    Source.Open();
    Dest.Open();
    NewEngine();
}

void TEngineFixture::Both(const QString& sql) {
    Source.Execute(sql);
    Dest.Execute(sql);
}

void TEngineFixture::NewEngine(bool commitEachRow) {
    Engine = std::make_unique<TTableExport>(&KeyMap);
    Engine->ClearBeforeCopy = true;
    Engine->Observer = &Texts;
    Engine->SetSourceConnection(&Source);
    Engine->SetDestConnection(&Dest);
    Engine->CommitEachRow = commitEachRow;
    Engine->ShowMessage = [this](const QString& text) { Messages.append(text); };
}

void TEngineFixture::Copy(const QString& table, const QList<QPair<QString, QString>>& links,
                          const QStringList& selfLinks, bool descending) {
    // One engine serves several Copy calls, so the links of the table before have to go first.
    Engine->ClearLinks();
    Engine->SetTableName(table);
    for (const auto& link : links) Engine->AddLink(link.first, link.second);
    for (const QString& field : selfLinks) Engine->AddSelfLink(field);
    Engine->Descending = descending;
    Engine->CopyTable();
}

QStringList TEngineFixture::LogTexts() const {
    QStringList texts;
    for (const QString& line : Log.Lines()) {
        const testdb::TStampedLine stamped = testdb::SplitStamp(line);
        if (!stamped.Stamp.isValid()) {
            texts.append(line);
            continue;
        }
        // An age of 0 to 600 seconds passes: a stamp 5 seconds old is kept, while one in the
        // future or 601 seconds old fails the test.
        const qint64 age = stamped.Stamp.secsTo(QDateTime::currentDateTime());
        if (age < 0 || age > 600) {
            QTest::qFail(qPrintable("timestamp not of this run: " + line), __FILE__, __LINE__);
            return {};
        }
        texts.append("@" + stamped.Text);
    }
    return texts;
}
