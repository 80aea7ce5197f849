#include "DGlobal.h"
#include "FExportDB.h"
#include "FMain.h"
#include "TADOQuery.h"
#include "TBaseList.h"
#include "TCommitDroppingProxy.h"
#include "TMemo.h"
#include "TModalDriver.h"
#include "TOnPendingEvents.h"
#include "TProgressLine.h"
#include "TSessionRun.h"
#include "TStatusBar.h"
#include "TTransferCheck.h"
#include "TVerificationTab.h"
#include "TWorkLogStamp.h"
#include "TestCluster.h"
#include "TestDatabases.h"
#include "TestQueries.h"
#include "TransferPlan.h"
#include "procAdmin.h"
#include "procFolderPath.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

// The cancel tests stop at row 40 of basa, so the generated source has to be large enough for that
// row to come with more still to follow.
constexpr int SourceRows = 1500;
constexpr int DestRows = 300;  // the destination has rows of its own, which the run replaces

// One database of a pair: a SQLite file or a database on the test server.
struct TSide {
    testdb::TBackendKind Kind;
    QString Name;  // file path, or database name

    bool MariaDb() const { return Kind == testdb::TBackendKind::MariaDb; }
    QString ToolKind() const { return testdb::KindName(Kind); }
    QString ConnectionString() const { return testdb::ConnectionString(Kind, Name); }
    // For a server, Location is a connection string fragment and the credentials travel in their
    // own fields. For SQLite it is just the file path, and Kind keeps its default.
    TBasa Basa() const {
        TBasa basa;
        if (MariaDb()) {
            const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
            basa.Kind = KindMySql;
            basa.Location = QString("SERVER=%1;PORT=%2;DATABASE=%3;").arg(facts.Host).arg(facts.Port).arg(Name);
            basa.UserName = facts.User;
            basa.Password = facts.Password;
        } else {
            basa.Location = Name;
        }
        return basa;
    }
    // The same database as an entry of the base list the user chooses from. The password is left
    // out on purpose of the entry: the tests hand it to the driver when the base is chosen.
    TBaseEntry Entry() const {
        TBaseEntry entry;
        entry.Name = "Приемник";
        if (MariaDb()) {
            const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
            entry.Kind = KindMySql;
            entry.Server = facts.Host;
            entry.Port = facts.Port;
            entry.Database = Name;
            entry.UserName = facts.User;
        } else {
            entry.File = Name;
        }
        return entry;
    }
};

// The tool is expected in the same directory as the test binary.
QString Tool() { return QCoreApplication::applicationDirPath() + "/vostrel-db"; }

// Returns an empty string on success and a readable reason otherwise, so callers can pass the
// result straight to QVERIFY2.
QString RunTool(const QStringList& arguments) {
    QProcess process;
    process.start(Tool(), arguments);
    // The limit is two minutes. The wait also gives false when the process could not be started,
    // so a missing tool ends up here too.
    if (!process.waitForFinished(120000)) return "vostrel-db did not finish";
    // The exit code means nothing after a crash, so the exit status is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return "vostrel-db " + arguments.join(' ') + " failed: " + QString::fromUtf8(process.readAllStandardError()) +
               QString::fromUtf8(process.readAllStandardOutput());
    }
    return QString();
}

// What must not change in one table: every row in key order.
QByteArray TableFingerprint(db::TADOConnection& connection, const QString& table) {
    db::TADOQuery query(&connection);
    query.SetSQL("select * from " + table + " order by kod");
    query.Open();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (; !query.Eof(); query.Next()) {
        for (int i = 0; i < query.FieldCount(); ++i) {
            const db::TField& field = query.Fields(i);
            // A null is hashed as \N so that it differs from an empty string. The tab closes each
            // field and the newline each row, so that "ab","c" and "a","bc" do not give the same
            // bytes.
            hash.addData((field.IsNull() ? QString("\\N") : field.AsString()).toUtf8() + '\t');
        }
        hash.addData("\n");
    }
    return hash.result();
}

// Two generated databases, the destination with rows of its own.
void Generate(const TSide& source, const TSide& dest) {
    for (const TSide* side : {&source, &dest}) {
        // A server database has to exist before the tool can fill it; for SQLite the tool gets a
        // file path instead.
        if (side->MariaDb()) testdb::CreateMariaDbDatabase(side->Name);
    }
    // The two sides use different seeds and row counts. A run that copied nothing therefore cannot
    // pass for a good transfer.
    QString failure = RunTool({"generate", "--kind", source.ToolKind(), "--target", source.Name, "--rows",
                               QString::number(SourceRows), "--seed", "7", "--force"});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = RunTool({"generate", "--kind", dest.ToolKind(), "--target", dest.Name, "--rows",
                       QString::number(DestRows), "--seed", "8", "--force"});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// The data module's source connection opened on `source`, as the start-up
// sequence leaves it.
void OpenSource(const TSide& source) {
    // SourceBasa is assigned first because the connection string is built from it.
    SourceBasa = source.Basa();
    DataGlobal->ADOConnection1.SetConnectionString(BuildConnectionString(SourceBasa));
    DataGlobal->ADOConnection1.Open();
}

// Starts the run and clicks the button again, which cancels, once the status
// bar shows basa's first row (the run then waits for the window): at once,
// or, `later`, from the window's own loop while the run goes on. Basa's row
// count as shown then, or 0 when that row never came.
int RunAndCancelInBasa(TfrmExportDB& window, bool later) {
    static const QRegularExpression basaRow("^Экспорт таблицы basa: 1 из (\\d+)$");
    int total = 0;
    const TOnPendingEvents watch([&] {
        const QRegularExpressionMatch shown = basaRow.match(window.StatusBar1->SimpleText());
        if (total != 0 || !shown.hasMatch()) return;
        total = shown.captured(1).toInt();
        if (later) {
            TModalDriver::ClickLater(window.cmdExport);
        } else {
            window.cmdExport->click();
        }
    });
    window.cmdExport->click();
    return total;
}

// Answers the cancel question yes, noting the status bar's text then.
void ThenCancelNoting(TModalDriver& driver, const TfrmExportDB& window, QString& shown) {
    driver.Then(
        [&](QWidget* modal) {
            shown = window.StatusBar1->SimpleText();
            TModalDriver::ClickLater(static_cast<QMessageBox*>(modal)->button(QMessageBox::Yes));
        },
        TModalDriver::IsMessageBox);
}

// The row a cancelled run's work log says it stopped after.
int StoppedAfterRow(const QString& line) { return line.section("после строки ", 1).section(' ', 0, 0).toInt(); }

// What a memo has on screen, read without asking it to show what it holds.
QStringList OnScreen(const TMemo* memo) {
    const QString text = memo->document()->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
}

}  // namespace

// From the console's button to a checked destination: the real start-up
// library chooses the destination, the whole plan runs on generated
// databases, and the transfer checker judges the result.
class tst_FExportDBEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void transfer_data();
    void transfer();
    void cancel_data();
    void cancel();
    void serverSourceRefusedUnderAnotherName_data();
    void serverSourceRefusedUnderAnotherName();
    void tablesThatCannotRollBack();
    void clusterDestination();
    void lostCommitIsFoundOut();
    void errorTabShowsEveryLineOfTheRun();
    void cancelStopsAStatementWaitingForALock();

private:
    // Holds the shared and application data folders of the run and removes them when the test
    // object goes.
    QTemporaryDir folders_;
    // Each test overwrites this list with a single entry, which is why the driver always chooses
    // index 0.
    QString baseListIni_;
};

void tst_FExportDBEndToEnd::initTestCase() {
    qputenv("QUARNEL_SHARED_DIR", folders_.filePath("shared").toUtf8());
    qputenv("QUARNEL_APPDATA_DIR", folders_.filePath("appdata").toUtf8());
    qputenv("XDG_STATE_HOME", folders_.filePath("state").toUtf8());
    QDir().mkpath(folders_.filePath("appdata"));
    ExePath = QCoreApplication::applicationFilePath();
    const TFolderPath first(qApp, ExePath);
    QDir().mkpath(first.SharedPath);
    QFile marker(first.SharedPath + "/win7.ini");
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    baseListIni_ = TFolderPath(qApp, ExePath).BaseListIni;
    QVERIFY(baseListIni_.startsWith(folders_.path()));
    DataGlobal = new TDataGlobal(qApp);
    ProgramTitle = "Vostrel - Quarnel v1.13";
}

void tst_FExportDBEndToEnd::transfer_data() {
    using testdb::TBackendKind;
    QTest::addColumn<TBackendKind>("sourceKind");
    QTest::addColumn<TBackendKind>("destKind");
    // The row names are more than labels. transfer() makes server database names from them and
    // compares one literally to decide on the screenshot.
    QTest::newRow("SQLite to SQLite") << TBackendKind::Sqlite << TBackendKind::Sqlite;
    QTest::newRow("SQLite to MariaDB") << TBackendKind::Sqlite << TBackendKind::MariaDb;
    QTest::newRow("MariaDB to SQLite") << TBackendKind::MariaDb << TBackendKind::Sqlite;
    QTest::newRow("MariaDB to MariaDB") << TBackendKind::MariaDb << TBackendKind::MariaDb;
}

void tst_FExportDBEndToEnd::transfer() {
    QFETCH(testdb::TBackendKind, sourceKind);
    QFETCH(testdb::TBackendKind, destKind);
    if (!testdb::RequireKind(sourceKind) || !testdb::RequireKind(destKind)) return;

    QTemporaryDir dir;
    const QString tag = QString(QTest::currentDataTag()).replace(' ', '_').toLower();
    const auto where = [&](testdb::TBackendKind kind, const QString& database, const QString& file) {
        return kind == testdb::TBackendKind::MariaDb ? database + tag : dir.filePath(file);
    };
    TSide source{sourceKind, where(sourceKind, "tst_e2e_src_", "source.db")};
    TSide dest{destKind, where(destKind, "tst_e2e_dst_", "dest.db")};
    Generate(source, dest);
    if (QTest::currentTestFailed()) return;
    WriteBaseList(baseListIni_, {dest.Entry()});

    OpenSource(source);
    const QByteArray sourceBefore = testdb::Snapshot(source.Kind, source.Name);

    auto* console = new TfrmMain();
    console->show();
    QVERIFY(QTest::qWaitForWindowExposed(console));

    TModalDriver driver;
    QString sourceVersion;
    QString destVersion;
    int errorLines = -1;
    int verifiedTables = -1;
    int mismatches = -1;
    const auto isTransferWindow = [](QWidget* modal) { return qobject_cast<TfrmExportDB*>(modal) != nullptr; };
    driver.Then([](QWidget* modal) { TModalDriver::ClickLater(static_cast<TfrmExportDB*>(modal)->txtBasaDestButton); },
                isTransferWindow);
    driver.ThenChooseBase(0, testdb::MariaDbFacts().Password);
    driver.Then(
        [&](QWidget* modal) {
            auto* window = static_cast<TfrmExportDB*>(modal);
            sourceVersion = window->lblSourceVer->text();
            destVersion = window->lblDestVer->text();
            window->chkTableLog->setChecked(true);
            TModalDriver::ClickLater(window->cmdExport);
        },
        [&](QWidget* modal) {
            return isTransferWindow(modal) && static_cast<TfrmExportDB*>(modal)->ADOConnectionDest.Connected();
        });
    driver.ThenAnswer(QMessageBox::Yes);
    driver.ThenAnswer(QMessageBox::Ok);
    driver.Then(
        [&](QWidget* modal) {
            auto* window = static_cast<TfrmExportDB*>(modal);
            errorLines = window->MemoError->Lines().size();
            verifiedTables = window->VerificationTab->grdTables->rowCount();
            mismatches = window->VerificationTab->Mismatches();
            QCOMPARE(window->PageControl1->currentIndex(), 0);  // nothing to bring to the front
            if (QString(QTest::currentDataTag()) == "SQLite to MariaDB") {
                window->PageControl1->setCurrentWidget(window->VerificationTab);
                QVERIFY(window->grab().save(testdb::ScreenshotPath("FExportDB-end-to-end-verification")));
            }
            QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
        },
        // The closing message comes once the check is through: wait for its outcome, not for idleness.
        [&](QWidget* modal) {
            auto* window = isTransferWindow(modal) ? static_cast<TfrmExportDB*>(modal) : nullptr;
            return window && !window->Busy() && !window->VerificationTab->Outcome().isEmpty();
        });

    console->ElGraphicButton1->click();
    delete console;

    QVERIFY2(driver.Done(), qPrintable("modal windows left unanswered or unexpected: " + driver.Unexpected()));
    QVERIFY(!sourceVersion.isEmpty());
    QCOMPARE(destVersion, sourceVersion);
    QVERIFY(driver.Seen().size() == 2);
    QCOMPARE(driver.Seen()[1].Text.section('\n', 0, 0), QString("Экспорт завершен"));
    QVERIFY(errorLines > 0);  // the generated links include dangling and zero ones

    db::TADOConnection destConnection;
    destConnection.SetConnectionString(dest.ConnectionString());
    destConnection.Open();
    TTransferSettings settings;
    settings.SourceVersion = VersionToNumber(sourceVersion);
    settings.CopyWorkJournal = true;
    // The window is gone with its key map: pair as vostrel-db compare does.
    const TTransferCheckResult result = CheckTransfer(DataGlobal->ADOConnection1, destConnection, settings, nullptr);
    for (const TTableCheck& table : result.Tables) {
        QVERIFY2(table.Passed(), qPrintable(table.Table + ": " + table.FirstDifference));
    }
    QVERIFY(result.Passed());
    // The window's own verification saw every step that ran, and all of them match.
    const auto ran = std::count_if(result.Tables.begin(), result.Tables.end(),
                                   [](const TTableCheck& table) { return table.State != TTableCheckState::Skipped; });
    QCOMPARE(verifiedTables, int(ran));
    QCOMPARE(mismatches, 0);
    DataGlobal->ADOConnection1.Close();
    QCOMPARE(testdb::Snapshot(source.Kind, source.Name), sourceBefore);

    for (const TSide* side : {&source, &dest}) {
        if (side->MariaDb()) testdb::DropMariaDbDatabase(side->Name);
    }
}

void tst_FExportDBEndToEnd::cancel_data() {
    using testdb::TBackendKind;
    testdb::AddKindColumn();
    QTest::addColumn<bool>("commitEachRow");
    QTest::addColumn<bool>("batched");
    QTest::newRow("SQLite, single transaction") << TBackendKind::Sqlite << false << false;
    QTest::newRow("SQLite, commit each row") << TBackendKind::Sqlite << true << false;
    QTest::newRow("MariaDB, single transaction") << TBackendKind::MariaDb << false << false;
    QTest::newRow("MariaDB, commit each row") << TBackendKind::MariaDb << true << false;
    QTest::newRow("MariaDB, single transaction in batches") << TBackendKind::MariaDb << false << true;
}

// "Прервать" at Basa's first row, while the run waits for the window there:
// the run stops after that row. Single transaction: the destination is as
// before the run (its file's bytes, or the checksum of every table on the
// server). Per row: the tables before Basa are whole, Basa holds exactly the
// row the work log names, equal to its source row, and every table after it
// is as it was. In batches (Basa's rows doubled to more than two) the rows'
// events come once their batch is saved, and the click is queued to the
// window's own loop: when the question comes while a batch is filled, the
// cancel is seen between batches. Rolled back just the same, and the work
// log names the row it stopped after: the one the status bar showed, or the
// last of the batch under way (unless the request stopped that batch's
// statement).
void tst_FExportDBEndToEnd::cancel() {
    QUARNEL_FETCH_KIND();
    QFETCH(bool, commitEachRow);
    QFETCH(bool, batched);

    QTemporaryDir dir;
    const QString tag = QString(QTest::currentDataTag()).replace(", ", "_").replace(' ', '_').toLower();
    TSide source{testdb::TBackendKind::Sqlite, dir.filePath("source.db")};
    TSide dest{kind, kind == testdb::TBackendKind::MariaDb ? "tst_e2e_cancel_" + tag : dir.filePath("dest.db")};
    Generate(source, dest);
    if (QTest::currentTestFailed()) return;
    if (batched) {
        // Basa's rows, doubled four times: more than two batches.
        db::TADOConnection file;
        file.SetConnectionString(source.ConnectionString());
        file.Open();
        QStringList columns;
        for (const QVariant& column : testdb::Column(file, "select name from pragma_table_info('basa')"))
            if (column.toString().toLower() != "kod") columns << column.toString();
        for (int i = 0; i < 4; ++i)
            file.Execute("insert into basa (kod, " + columns.join(", ") +
                         ") select kod + (select max(kod) from basa), " + columns.join(", ") + " from basa");
    }
    WriteBaseList(baseListIni_, {dest.Entry()});
    OpenSource(source);

    db::TADOConnection destConnection;
    destConnection.SetConnectionString(dest.ConnectionString());
    destConnection.Open();
    const QByteArray before = testdb::Snapshot(dest.Kind, dest.Name);
    QHash<QString, QByteArray> tablesBefore;
    for (const TPlanStep& step : TransferPlan()) {
        const QString table = QString(step.Table).toLower();
        tablesBefore[table] = TableFingerprint(destConnection, table);
    }

    QWidget owner;
    auto* window = new TfrmExportDB(&owner);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    TModalDriver driver;
    driver.ThenChooseBase(0, testdb::MariaDbFacts().Password);
    window->txtBasaDestButton->click();
    QVERIFY(window->ADOConnectionDest.Connected());
    window->chkCommitTransactionRow->setChecked(commitEachRow);
    window->chkRowByRow->setChecked(!batched);
    const int basaRows = int(testdb::Number(DataGlobal->ADOConnection1, "select count(*) from basa"));
    driver.ThenAnswer(QMessageBox::Yes);
    QString shown;
    ThenCancelNoting(driver, *window, shown);
    driver.ThenAnswer(QMessageBox::Ok);
    QCOMPARE(RunAndCancelInBasa(*window, batched), basaRows);
    const QRegularExpressionMatch shownRow =
        QRegularExpression(QString("^Экспорт таблицы basa: (\\d+) из %1$").arg(basaRows)).match(shown);
    QVERIFY2(shownRow.hasMatch(), qPrintable(shown));
    const int clickedAt = shownRow.captured(1).toInt();
    QVERIFY2(driver.Done(), qPrintable("modal windows left unanswered or unexpected: " + driver.Unexpected()));
    QCOMPARE(driver.Seen().size(), 3);  // no "Экспорт завершен"
    QVERIFY2(driver.Seen()[2].Text.startsWith("Экспорт прерван. "), qPrintable(driver.Seen()[2].Text));
    QVERIFY(!window->Busy());
    QVERIFY(!window->ADOConnectionDest.InTransaction());
    const QStringList log = window->txtMemoLog->Lines();
    const QStringList stopped = log.filter(
        QRegularExpression(QString(": Экспорт прерван после строки \\d+ из %1 таблицы basa$").arg(basaRows)));
    int keptRows = 1;
    if (!batched) {
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(clickedAt, 1);
        QCOMPARE(StoppedAfterRow(stopped[0]), keptRows);
    } else if (stopped.isEmpty()) {
        // The request reached the server while it ran the key query: the statement was stopped.
        QVERIFY2(log.filter(": Экспорт прерван по запросу во время выполнения команды").size() == 1,
                 qPrintable(log.join("\n").right(2000)));
    } else {
        // Row 1 goes alone, then batches of one size from row 2: the bar shows
        // the last row of a saved batch. The one under way is sent whole and
        // the run stops after it; or, when the request reached the server
        // while it took that batch's insert, the batch goes back to its
        // savepoint and the run stops before it.
        QCOMPARE(stopped.size(), 1);
        const int stoppedAt = StoppedAfterRow(stopped[0]);
        const int batch = stoppedAt - clickedAt;
        QVERIFY2(batch == 0 || (batch > 0 && batch <= 1000 && (stoppedAt == basaRows || (stoppedAt - 1) % batch == 0)),
                 qPrintable(QString("shown at %1, stopped at %2 of %3").arg(clickedAt).arg(stoppedAt).arg(basaRows)));
    }
    window->close();
    QVERIFY(!window->ADOConnectionDest.Connected());

    if (!commitEachRow) {
        QCOMPARE(testdb::Snapshot(dest.Kind, dest.Name), before);
    } else {
        TTransferSettings settings;
        settings.SourceVersion = VersionToNumber(ReadDatabaseVersion(&DataGlobal->ADOConnection1));
        const TTransferCheckResult result =
            CheckTransfer(DataGlobal->ADOConnection1, destConnection, settings, nullptr);
        const std::vector<TPlanStep>& plan = TransferPlan();
        for (size_t i = 0; i < plan.size(); ++i) {
            const TTableCheck& check = result.Tables[i];
            const QString table = QString(plan[i].Table).toLower();
            if (plan[i].Number < 31) {
                QVERIFY2(check.Passed(), qPrintable(check.Table + ": " + check.FirstDifference));
            } else if (plan[i].Number == 31) {
                QCOMPARE(check.DestRows, qint64(keptRows));
                QCOMPARE(check.Matches, qint64(keptRows));
            } else {
                QVERIFY2(TableFingerprint(destConnection, table) == tablesBefore[table], qPrintable(table));
            }
        }
    }
    DataGlobal->ADOConnection1.Close();
    destConnection.Close();
    if (dest.MariaDb()) testdb::DropMariaDbDatabase(dest.Name);
}

void tst_FExportDBEndToEnd::serverSourceRefusedUnderAnotherName_data() {
    QTest::addColumn<QString>("host");
    // Three spellings that differ as text but all mean the local machine, the first being a
    // shortened form of the loopback address. A plain case-sensitive comparison of host names
    // would miss them.
    QTest::newRow("127.1") << "127.1";
    QTest::newRow("localhost") << "localhost";
    QTest::newRow("LOCALHOST") << "LOCALHOST";
}

// The source on the server, chosen again as the destination under another
// name of the server: refused, and the source keeps every row.
void tst_FExportDBEndToEnd::serverSourceRefusedUnderAnotherName() {
    QUARNEL_REQUIRE_MARIADB();
    QFETCH(QString, host);
    QTemporaryDir dir;
    TSide source{testdb::TBackendKind::MariaDb, "tst_e2e_same_src"};
    // Generate works on a pair, so it gets a second side; the test does nothing more with it.
    TSide unused{testdb::TBackendKind::Sqlite, dir.filePath("dest.db")};
    Generate(source, unused);
    if (QTest::currentTestFailed()) return;
    TBaseEntry entry = source.Entry();
    // Only the host changes. Port, database and user stay those of the source, so the entry leads
    // to the very same database.
    entry.Server = host;
    WriteBaseList(baseListIni_, {entry});
    OpenSource(source);
    const QByteArray before = testdb::Snapshot(source.Kind, source.Name);

    QWidget owner;
    auto* window = new TfrmExportDB(&owner);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    TModalDriver driver;
    driver.ThenChooseBase(0, testdb::MariaDbFacts().Password);
    // Answers the refusal raised while choosing. The second Ok is queued for the export button,
    // which must then behave as if no destination had been chosen at all.
    driver.ThenAnswer(QMessageBox::Ok);
    window->txtBasaDestButton->click();
    driver.ThenAnswer(QMessageBox::Ok);
    window->cmdExport->click();

    QVERIFY2(driver.Done(), qPrintable("modal windows left unanswered or unexpected: " + driver.Unexpected()));
    QCOMPARE(driver.Seen().size(), 2);
    QCOMPARE(driver.Seen()[0].Text, QString("База приемник совпадает с базой источником! Выберите другую базу."));
    QCOMPARE(driver.Seen()[1].Text, QString("Выберите базу приемник!"));
    QVERIFY(!window->ADOConnectionDest.Connected());
    window->close();
    // The export begins by clearing its destination, so a missed match would have destroyed the
    // source's rows.
    QCOMPARE(testdb::Snapshot(source.Kind, source.Name), before);
    DataGlobal->ADOConnection1.Close();
    testdb::DropMariaDbDatabase(source.Name);
}

// Basa is MyISAM on the destination: the confirmation names it, and after a
// cancel at its row 40 the work log says it kept the rows the server kept.
void tst_FExportDBEndToEnd::tablesThatCannotRollBack() {
    QUARNEL_REQUIRE_MARIADB();
    QTemporaryDir dir;
    TSide source{testdb::TBackendKind::Sqlite, dir.filePath("source.db")};
    TSide dest{testdb::TBackendKind::MariaDb, "tst_e2e_myisam"};
    Generate(source, dest);
    if (QTest::currentTestFailed()) return;
    WriteBaseList(baseListIni_, {dest.Entry()});
    OpenSource(source);
    db::TADOConnection destConnection;
    destConnection.SetConnectionString(dest.ConnectionString());
    destConnection.Open();
    destConnection.Execute("alter table basa engine = MyISAM");
    const QByteArray clientsBefore = TableFingerprint(destConnection, "client");

    QWidget owner;
    auto* window = new TfrmExportDB(&owner);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    TModalDriver driver;
    driver.ThenChooseBase(0, testdb::MariaDbFacts().Password);
    window->txtBasaDestButton->click();
    QVERIFY(window->ADOConnectionDest.Connected());
    driver.ThenAnswer(QMessageBox::Yes);
    QString shown;
    ThenCancelNoting(driver, *window, shown);
    driver.ThenAnswer(QMessageBox::Ok);
    const int basaRows = RunAndCancelInBasa(*window, false);
    QVERIFY(basaRows > 1);
    QVERIFY2(driver.Done(), qPrintable("modal windows left unanswered or unexpected: " + driver.Unexpected()));
    QCOMPARE(shown, QString("Экспорт таблицы basa: 1 из %1").arg(basaRows));
    const QStringList stopped = window->txtMemoLog->Lines().filter(": Экспорт прерван после строки ");
    QCOMPARE(stopped.size(), 1);
    const int keptRows = StoppedAfterRow(stopped[0]);
    QCOMPARE(keptRows, 1);
    // The closing message names what the rollback could not undo.
    QVERIFY2(driver.Seen()[2].Text.section('\n', 0, 0).endsWith("сохранили изменения экспорта: basa."),
             qPrintable(driver.Seen()[2].Text));
    QCOMPARE(driver.Seen()[0].Text, QString("База приемника будет очищена. Продолжить?\n\n"
                                            "Таблицы базы приемника без поддержки транзакций: basa. Их изменения не "
                                            "будут отменены, если экспорт прервется или завершится ошибкой."));
    QVERIFY2(window->txtMemoLog->Lines().last().endsWith(": Транзакция базы приемника отменена, но таблицы без "
                                                         "поддержки транзакций сохранили изменения экспорта: basa"),
             qPrintable(window->txtMemoLog->Lines().last()));
    window->close();
    // The server kept those rows; the InnoDB tables are as before.
    QCOMPARE(testdb::CountRows(destConnection, "basa"), keptRows);
    QCOMPARE(TableFingerprint(destConnection, "client"), clientsBefore);
    DataGlobal->ADOConnection1.Close();
    destConnection.Close();
    testdb::DropMariaDbDatabase(dest.Name);
}

namespace {

// Database `name` generated through cluster node 1, and its entry in the
// start-up dialog's list as reached through `node`.
TBaseEntry ClusterEntry(const QString& name, int node, const QString& passwordFile) {
    const testcluster::TClusterFacts facts = testcluster::ClusterFacts();
    testcluster::CreateClusterDatabase(name);
    const QString failure =
        RunTool(testcluster::GenerateArguments(name, 100, 6, passwordFile, passwordFile + ".admin"));
    if (!failure.isEmpty()) qWarning("%s", qPrintable(failure));
    TBaseEntry entry;
    entry.Name = "Узел " + QString::number(node);
    entry.Kind = KindMySql;
    entry.Server = facts.Host;
    entry.Port = facts.Ports[node - 1];
    entry.Database = name;
    entry.UserName = facts.User;
    return entry;
}

}  // namespace

// A Galera node as the destination: the source's own database through
// another node is refused, and the confirmation for another database says
// what a cluster needs.
void tst_FExportDBEndToEnd::clusterDestination() {
    QUARNEL_REQUIRE_CLUSTER();
    QTemporaryDir dir;
    const testcluster::TClusterFacts facts = testcluster::ClusterFacts();
    const QString passwordFile = dir.filePath("cluster.pw");
    {
        QFile file(passwordFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(facts.Password.toUtf8() + "\n");
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const TBaseEntry same = ClusterEntry("tst_e2e_gself", 2, passwordFile);
    const TBaseEntry other = ClusterEntry("tst_e2e_gother", 2, passwordFile);
    testcluster::WaitForReplication(1);
    WriteBaseList(baseListIni_, {same, other});
    TSide source{testdb::TBackendKind::MariaDb, "tst_e2e_gself"};
    SourceBasa = source.Basa();
    SourceBasa.Location = testcluster::NodeAttributes(1, source.Name);
    SourceBasa.UserName = facts.User;
    SourceBasa.Password = facts.Password;
    DataGlobal->ADOConnection1.SetConnectionString(BuildConnectionString(SourceBasa));
    DataGlobal->ADOConnection1.Open();
    const QStringList before = testdb::Checksums(DataGlobal->ADOConnection1);
    db::TADOConnection otherConnection;
    otherConnection.SetConnectionString(testcluster::NodeConnectionString(2, other.Database));
    otherConnection.Open();
    const QStringList otherBefore = testdb::Checksums(otherConnection);

    QWidget owner;
    auto* window = new TfrmExportDB(&owner);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    TModalDriver driver;
    driver.ThenChooseBase(0, facts.Password);
    driver.ThenAnswer(QMessageBox::Ok);
    window->txtBasaDestButton->click();
    QVERIFY(!window->ADOConnectionDest.Connected());
    driver.ThenChooseBase(1, facts.Password);
    window->txtBasaDestButton->click();
    QVERIFY(window->ADOConnectionDest.Connected());
    driver.ThenAnswer(QMessageBox::No);
    window->cmdExport->click();
    QVERIFY2(driver.Done(), qPrintable("modal windows left unanswered or unexpected: " + driver.Unexpected()));
    QCOMPARE(driver.Seen().size(), 2);
    QCOMPARE(driver.Seen()[0].Text, QString("База приемник совпадает с базой источником! Выберите другую базу."));
    QCOMPARE(driver.Seen()[1].Text, QString("База приемника будет очищена. Продолжить?\n\n"
                                            "База приемника - узел кластера Galera: на время переноса нужен "
                                            "монопольный доступ ко всему кластеру, запись через любой его узел "
                                            "прерывает перенос. Проверка после переноса читает приемник через этот "
                                            "же узел."));
    window->close();
    testcluster::WaitForReplication(2);
    QCOMPARE(testdb::Checksums(DataGlobal->ADOConnection1), before);
    QCOMPARE(testdb::Checksums(otherConnection), otherBefore);
    DataGlobal->ADOConnection1.Close();
}

// The server's answer to the run's COMMIT is lost (a proxy of the test's
// own swallows it and drops the session): the window says the outcome is
// unknown, never that it rolled back, reconnects, and its check settles it.
void tst_FExportDBEndToEnd::lostCommitIsFoundOut() {
    if (!testdb::RequireKind(testdb::TBackendKind::MariaDb)) return;
    QTemporaryDir dir;
    TSide source{testdb::TBackendKind::Sqlite, dir.filePath("source.db")};
    TSide dest{testdb::TBackendKind::MariaDb, "tst_e2e_lost_commit"};
    Generate(source, dest);
    if (QTest::currentTestFailed()) return;
    const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
    const TCommitDroppingProxy proxy(facts.Host, facts.Port, true);
    TBaseEntry entry = dest.Entry();
    entry.Port = proxy.Port();
    WriteBaseList(baseListIni_, {entry});
    OpenSource(source);

    TfrmExportDB window(nullptr);
    TModalDriver driver;
    const auto idle = [&](QWidget* modal) { return modal == &window && !window.Busy(); };
    driver.Then([&](QWidget*) { TModalDriver::ClickLater(window.txtBasaDestButton); }, idle);
    driver.ThenChooseBase(0, facts.Password);
    driver.Then([&](QWidget*) { TModalDriver::ClickLater(window.cmdExport); },
                [&](QWidget* modal) { return idle(modal) && window.ADOConnectionDest.Connected(); });
    driver.ThenAnswer(QMessageBox::Yes);
    driver.ThenAnswer(QMessageBox::Ok);
    driver.ThenAnswer(QMessageBox::Ok);
    driver.Then([&](QWidget*) { QMetaObject::invokeMethod(&window, "close", Qt::QueuedConnection); },
                [&](QWidget* modal) { return idle(modal) && !window.VerificationTab->Outcome().isEmpty(); });
    window.exec();

    QVERIFY(proxy.Dropped());
    QVERIFY2(driver.Done(), qPrintable("modal windows left unanswered or unexpected: " + driver.Unexpected()));
    QCOMPARE(driver.Seen().size(), 3);
    QVERIFY2(driver.Seen()[1].Text.contains(CommitUnknownText()), qPrintable(driver.Seen()[1].Text));
    QCOMPARE(driver.Seen()[2].Text, CommitAppliedText());
    const QStringList log = window.txtMemoLog->Lines();
    QVERIFY(!log.join('\n').contains("Транзакция базы приемника отменена"));
    QVERIFY(log.last().endsWith(CommitAppliedText()));
    QCOMPARE(window.VerificationTab->Mismatches(), 0);
    // Nothing was rolled back: neither the progress line nor the report may say the rows were taken away.
    QVERIFY2(window.RunProgress->Line->text().startsWith("Перенесено строк: "),
             qPrintable(window.RunProgress->Line->text()));
    const QString reportPath = dir.filePath("report.txt");
    QVERIFY(window.SaveReport(reportPath));
    QFile report(reportPath);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString reportText = QString::fromUtf8(report.readAll());
    QVERIFY2(reportText.contains("\nПеренесено строк: ") && !reportText.contains("изменения отменены"),
             qPrintable(reportText));
    db::TADOConnection destConnection;
    destConnection.SetConnectionString(dest.ConnectionString());
    destConnection.Open();
    QCOMPARE(testdb::CountRows(destConnection, "client"), testdb::CountRows(DataGlobal->ADOConnection1, "client"));
    DataGlobal->ADOConnection1.Close();
    testdb::DropMariaDbDatabase(dest.Name);
}

// Many error lines, coming faster than the screen is painted, with the error
// tab in front: the window shows every one of them, in the order a run
// without a window writes them, and its work log starts with that run's log;
// the view ends at the last line, at the start of the lines.
void tst_FExportDBEndToEnd::errorTabShowsEveryLineOfTheRun() {
    QTemporaryDir dir;
    TSide source{testdb::TBackendKind::Sqlite, dir.filePath("source.db")};
    TSide dest{testdb::TBackendKind::Sqlite, dir.filePath("dest.db")};
    QString failure = RunTool({"generate", "--kind", "sqlite", "--target", source.Name, "--rows", "3000", "--seed",
                               "11", "--bad-links", "0.3", "--force"});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString headlessDest = dir.filePath("headless.db");
    for (const QString& file : {dest.Name, headlessDest}) {
        failure = RunTool({"create", "--kind", "sqlite", "--target", file, "--force"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    WriteBaseList(baseListIni_, {dest.Entry()});
    OpenSource(source);

    QStringList errors;
    QStringList log;
    {
        db::TADOConnection headless;
        headless.SetConnectionString(testdb::JetConnectionString(headlessDest));
        headless.Open();
        TSessionRun run(DataGlobal->ADOConnection1, headless);
        TTransferSettings settings;
        settings.SourceVersion = VersionToNumber(ReadDatabaseVersion(&DataGlobal->ADOConnection1));
        QCOMPARE(run.Run(settings), TTransferOutcome::Completed);
        errors = run.Errors.Lines();
        log = testdb::Unstamped(run.Log.Lines());
    }
    QVERIFY2(errors.size() > 500, qPrintable(QString::number(errors.size())));

    QWidget owner;
    auto* window = new TfrmExportDB(&owner);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->PageControl1->currentWidget(), window->TabSheet1);
    TModalDriver driver;
    driver.ThenChooseBase(0);
    window->txtBasaDestButton->click();
    QVERIFY(window->ADOConnectionDest.Connected());
    driver.ThenAnswer(QMessageBox::Yes);
    QStringList errorsAtTheEnd;
    driver.Then(
        [&](QWidget* modal) {
            errorsAtTheEnd = window->MemoError->Lines();
            TModalDriver::ClickLater(static_cast<QMessageBox*>(modal)->button(QMessageBox::Ok));
        },
        TModalDriver::IsMessageBox);
    window->cmdExport->click();
    QVERIFY2(driver.Done(), qPrintable("modal windows left unanswered or unexpected: " + driver.Unexpected()));
    QCOMPARE(driver.Seen()[1].Text.section('\n', 0, 0), QString("Экспорт завершен"));

    QCOMPARE(errorsAtTheEnd, errors);
    QTRY_COMPARE(OnScreen(window->MemoError), errors);
    const QStringList windowLog = testdb::Unstamped(window->txtMemoLog->Lines());
    QCOMPARE(windowLog.mid(0, log.size()), log);
    QTRY_COMPARE(OnScreen(window->txtMemoLog).size(), windowLog.size());
    QScrollBar* down = window->MemoError->verticalScrollBar();
    QVERIFY(down->maximum() > 0);
    QCOMPARE(down->value(), down->maximum());
    QCOMPARE(window->MemoError->horizontalScrollBar()->value(), 0);
    QVERIFY(window->grab().save(testdb::ScreenshotPath("FExportDB-many-errors")));
    DataGlobal->ADOConnection1.Close();
}

// Another session holds LOCK TABLES ... READ on a destination table, so the
// run's first write there waits for the lock. The window still takes its
// events: its cancel, pressed while that statement waits, stops it, and the
// run ends rolled back with the destination as before, the lock still held.
void tst_FExportDBEndToEnd::cancelStopsAStatementWaitingForALock() {
    if (!testdb::RequireKind(testdb::TBackendKind::MariaDb)) return;
    QTemporaryDir dir;
    TSide source{testdb::TBackendKind::Sqlite, dir.filePath("source.db")};
    TSide dest{testdb::TBackendKind::MariaDb, "tst_e2e_locked"};
    Generate(source, dest);
    if (QTest::currentTestFailed()) return;
    WriteBaseList(baseListIni_, {dest.Entry()});
    OpenSource(source);
    const QByteArray destBefore = testdb::Snapshot(dest.Kind, dest.Name);
    db::TADOConnection holder;
    holder.SetConnectionString(dest.ConnectionString());
    holder.Open();
    holder.Execute("lock tables spsklad read");
    db::TADOConnection watcher;
    watcher.SetConnectionString(dest.ConnectionString());
    watcher.Open();
    const auto waiting = [&] {
        return testdb::Number(watcher, "select count(*) from information_schema.processlist where db = '" + dest.Name +
                                           "' and state like 'Waiting for table%'") > 0;
    };

    TfrmExportDB window(nullptr);
    TModalDriver driver;
    const auto idle = [&](QWidget* modal) { return modal == &window && !window.Busy(); };
    bool cancelledWhileWaiting = false;
    driver.Then([&](QWidget*) { TModalDriver::ClickLater(window.txtBasaDestButton); }, idle);
    driver.ThenChooseBase(0, testdb::MariaDbFacts().Password);
    driver.Then([&](QWidget*) { TModalDriver::ClickLater(window.cmdExport); },
                [&](QWidget* modal) { return idle(modal) && window.ADOConnectionDest.Connected(); });
    driver.ThenAnswer(QMessageBox::Yes);
    // Asked on the window's own thread while the run's statement waits.
    driver.Then(
        [&](QWidget*) {
            cancelledWhileWaiting = waiting();
            TModalDriver::ClickLater(window.cmdExport);
        },
        [&](QWidget* modal) { return modal == &window && window.Busy() && waiting(); });
    driver.ThenAnswer(QMessageBox::Yes);
    driver.ThenAnswer(QMessageBox::Ok);
    driver.Then([&](QWidget*) { QMetaObject::invokeMethod(&window, "close", Qt::QueuedConnection); }, idle);
    window.exec();

    QVERIFY2(driver.Done(), qPrintable("modal windows left unanswered or unexpected: " + driver.Unexpected()));
    QVERIFY(cancelledWhileWaiting);
    QCOMPARE(driver.Seen().size(), 3);
    QVERIFY2(driver.Seen()[2].Text.startsWith("Экспорт прерван. Транзакция базы приемника отменена"),
             qPrintable(driver.Seen()[2].Text));
    // The cancel stopped the statement, not the end of the lock wait.
    const QString log = window.txtMemoLog->Lines().join('\n');
    QVERIFY2(log.contains("Экспорт прерван по запросу во время выполнения команды") && log.contains("interrupted") &&
                 !log.contains("Lock wait timeout"),
             qPrintable(log));
    QVERIFY(!waiting());
    holder.Execute("unlock tables");
    holder.Close();
    watcher.Close();
    QCOMPARE(testdb::Snapshot(dest.Kind, dest.Name), destBefore);
    DataGlobal->ADOConnection1.Close();
    testdb::DropMariaDbDatabase(dest.Name);
}

// Supplies main() with an application object, which the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(tst_FExportDBEndToEnd)
#include "tst_FExportDBEndToEnd.moc"
