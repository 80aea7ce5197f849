#pragma once

#include "TADOConnection.h"
#include "TStrings.h"
#include "TTableExport.h"
#include "TTransferTexts.h"
#include "TdxMemData.h"
#include "TestDatabases.h"
#include "TestQueries.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QtTest>
#include <memory>

// Two fresh databases of one kind (SQLite files or databases on the test
// MariaDB server), a key map, memos and a status bar, and an engine set up the
// way the transfer window sets it up.
//
// Engine tests are data-driven over the kind (TBackendKind.h).
class TStatusRecorder : public TStatusText {
public:
    void SetSimpleText(const QString& text) override { Texts.append(text); }
    QString SimpleText() const override { return Texts.isEmpty() ? QString() : Texts.last(); }
    QStringList Texts;
};

class TEngineFixture {
public:
    // prefix names the MariaDB databases (unique per test executable).
    TEngineFixture(testdb::TBackendKind kind, const QString& prefix);

    bool IsMariaDb() const { return kind_ == testdb::TBackendKind::MariaDb; }

    // Column definition of an auto-numbered key "kod" for this kind.
    QString AutoKey(const QString& name = "kod") const { return testdb::AutoKey(kind_, name); }

    // The same statement on both sides.
    void Both(const QString& sql);

    // The engine for one run, on this fixture's key map, memos and status bar.
    void NewEngine(bool commitEachRow = false);

    // One CopyTable call with the given links and self-links.
    void Copy(const QString& table, const QList<QPair<QString, QString>>& links = {}, const QStringList& selfLinks = {},
              bool descending = false);

    // The work log with each timestamp replaced by "@" (plain lines as they
    // are); fails the test when a timestamp is not the local date and time
    // of this run.
    QStringList LogTexts() const;

    db::TADOConnection Source;
    db::TADOConnection Dest;
    TdxMemData KeyMap;
    TStringList Log;
    TStringList Errors;
    TStatusRecorder Status;
    TTransferTexts Texts{&Log, &Errors, &Status};
    QStringList Messages;
    std::unique_ptr<TTableExport> Engine;

private:
    testdb::TBackendKind kind_;
    QTemporaryDir folder_;
};

// Skips a MariaDB row when the server is not there (fails under CI).
#define QUARNEL_FIXTURE(fixture, prefix) \
    QUARNEL_FETCH_KIND();                \
    TEngineFixture fixture(kind, prefix)
