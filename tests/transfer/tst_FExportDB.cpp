#include "BaseEntries.h"
#include "DGlobal.h"
#include "FExportDB.h"
#include "TBaseList.h"
#include "TMemo.h"
#include "TMnemonics.h"
#include "TModalDriver.h"
#include "TOnPendingEvents.h"
#include "TPostedEvents.h"
#include "TProgressLine.h"
#include "TRunHandOver.h"
#include "TStatusBar.h"
#include "TTransferCheck.h"
#include "TTransferSession.h"
#include "TVerificationReport.h"
#include "TVerificationTab.h"
#include "TVostrelDatabase.h"
#include "TWorkLogStamp.h"
#include "TestDatabases.h"
#include "TestQueries.h"
#include "TransferPlan.h"
#include "procAdmin.h"
#include "procFolderPath.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QValidator>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace {

const QString SourceVersion = "1.139.0";

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rows of table that a second connection sees: what is committed.
int CommittedRows(const QString& file, const QString& table, const QString& where) {
    db::TADOConnection connection;
    connection.SetConnectionString(testdb::JetConnectionString(file));
    connection.Open();
    return int(testdb::CountRows(connection, table, where));
}

const QString CancelSingleTransaction = "Прервать экспорт? Все изменения базы приемника будут отменены.";
const QString CancelPerRow = "Прервать экспорт? Строки, уже записанные в базу приемника, останутся в ней.";

// The verification tab's row of a table, or -1.
int RowOf(const TVerificationTab* tab, const QString& table) {
    for (int row = 0; row < tab->grdTables->rowCount(); ++row) {
        if (tab->grdTables->item(row, TVerificationTab::ColTable)->text().compare(table, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

// The status text of a row the run is about to copy.
QString RowStatus(const QString& table, int row, int total) {
    return QString("Экспорт таблицы %1: %2 из %3").arg(table).arg(row).arg(total);
}

// True when every line of `part` is in `whole`, in the same order.
bool InOrderWithin(const QStringList& part, const QStringList& whole) {
    qsizetype at = 0;
    for (const QString& line : part) {
        at = whole.indexOf(line, at);
        if (at < 0) return false;
        ++at;
    }
    return true;
}

// The work log's line of a run stopped while the status bar showed
// `status`: after that row, or, after a table's last row, before the next
// table (the run looks for a cancel again only there).
QRegularExpression StopLineFor(const QString& status) {
    static const QRegularExpression row("^Экспорт таблицы (\\w+): (\\d+) из (\\d+)$");
    const QRegularExpressionMatch shown = row.match(status);
    if (!shown.hasMatch()) return QRegularExpression("^no row was shown$");
    if (shown.captured(2) == shown.captured(3)) return QRegularExpression("^Экспорт прерван перед таблицей \\w+$");
    return QRegularExpression(QString("^Экспорт прерван после строки %1 из %2 таблицы %3$")
                                  .arg(shown.captured(2), shown.captured(3), shown.captured(1)));
}

// The first line of a closing message: what happened to the destination.
QString Headline(const QString& text) { return text.section('\n', 0, 0); }

// The errors tab's caption for the error list: its error lines and notices.
QString ErrorsCaptionFor(const QStringList& errors) {
    if (errors.isEmpty()) return " Ошибки экспорта ";
    return QString(" Ошибки экспорта (%1 / %2) ")
        .arg(errors.filter(QRegularExpression("^Ошибка: ")).size())
        .arg(errors.filter(QRegularExpression("^Совместимость: ")).size());
}

QString CellText(const TVerificationTab* tab, const QString& table, int column) {
    const int row = RowOf(tab, table);
    return row < 0 ? QString("no row for " + table) : tab->grdTables->item(row, column)->text();
}

}  // namespace

// The transfer window on SQLite databases of every plan table, with the
// destination chosen through the real start-up library.
class tst_FExportDB : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newWindow();
    void exportWithoutDestination();
    void versionTextsDiffer();
    void noToConfirmationChangesNothing();
    void run_data();
    void run();
    void runTexts();
    void secondRunStartsWithEmptyKeyMap();
    void abortedRun_data();
    void abortedRun();
    void errorEndingRunIsRolledBack();
    void cancelledChoiceKeepsDestination();
    void failedConnectionLeavesNoDestination();
    void sourceRefusedAsDestination_data();
    void sourceRefusedAsDestination();
    void sourceThatCannotTellIsNotTrusted();
    void unreadableDestinationVersion();
    void escClosesWindowAndDestination();
    void verifiesRunAndFlagsTamperedDestination();
    void checkAgreesWithCompare_data();
    void checkAgreesWithCompare();
    void checkThatCannotRunLeavesTheRun();
    void unknownSourceVersionStartsNoRun_data();
    void unknownSourceVersionStartsNoRun();
    void cancel_data();
    void cancel();
    void cancelQuestionTimeIsNoWork();
    void runWaitsBeforeItsNextRowForTheQuestion();
    void handOverShowsTheNewestRow();
    void closeDuringRun_data();
    void closeDuringRun();
    void closeDuringVerification();
    void progressLineAdvancesAndEtaHolds();
    void rehearsal_data();
    void rehearsal();
    void rehearsalNotOfferedPerRow();
    void savedReport();
    void endOfRun_data();
    void endOfRun();
    void newDestinationClearsTheLastRun();
    void geometryAcrossTwoStarts();
    void checkProgressShownAsTheCopys();

private:
    // Writes the database list of the start-up library: index 0 is dest.db.
    void WriteBases(const QList<TBaseEntry>& extra = {});
    std::unique_ptr<testdb::TVostrelDatabase> MakeDest(const QString& version = SourceVersion,
                                                       const QSet<QString>& without = {});
    void ChooseBase(int index);
    void OpenWindow();

    QTemporaryDir folders_;
    QString baseListIni_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<testdb::TVostrelDatabase> source_;
    std::unique_ptr<QWidget> owner_;
    TfrmExportDB* window_ = nullptr;
    std::unique_ptr<TModalDriver> driver_;
};

void tst_FExportDB::initTestCase() {
    qputenv("QUARNEL_SHARED_DIR", folders_.filePath("shared").toUtf8());
    qputenv("QUARNEL_APPDATA_DIR", folders_.filePath("appdata").toUtf8());
    QDir().mkpath(folders_.filePath("shared"));
    QDir().mkpath(folders_.filePath("appdata"));
    ExePath = QCoreApplication::applicationFilePath();
    // The shared layout keeps the database list out of the build folder.
    const TFolderPath first(qApp, ExePath);
    QDir().mkpath(first.SharedPath);
    QFile marker(first.SharedPath + "/win7.ini");
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    baseListIni_ = TFolderPath(qApp, ExePath).BaseListIni;
    QVERIFY(baseListIni_.startsWith(folders_.path()));
    DataGlobal = new TDataGlobal(qApp);
}

void tst_FExportDB::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_STATE_HOME", dir_->filePath("state").toUtf8());
    source_ = std::make_unique<testdb::TVostrelDatabase>(testdb::TBackendKind::Sqlite,
                                                         dir_->filePath("source-database-of-the-window.db"),
                                                         testdb::TVostrelShape::LinksOnly(SourceVersion));
    source_->FillEveryTable(1, 1);
    DataGlobal->ADOConnection1.SetConnectionString(testdb::JetConnectionString(source_->Path()));
    DataGlobal->ADOConnection1.Open();
    SourceBasa = TBasa();
    SourceBasa.Location = source_->Path();
    driver_ = std::make_unique<TModalDriver>();
    WriteBases();
    OpenWindow();
}

void tst_FExportDB::cleanup() {
    QVERIFY2(driver_->Done(), qPrintable("modal windows left unanswered or unexpected: " + driver_->Unexpected()));
    owner_.reset();
    window_ = nullptr;
    driver_.reset();
    DataGlobal->ADOConnection1.Close();
    source_.reset();
    dir_.reset();
}

void tst_FExportDB::WriteBases(const QList<TBaseEntry>& extra) {
    WriteBaseList(baseListIni_, QList<TBaseEntry>{FileBase(dir_->filePath("dest.db"), "Приемник")} + extra);
}

std::unique_ptr<testdb::TVostrelDatabase> tst_FExportDB::MakeDest(const QString& version,
                                                                  const QSet<QString>& without) {
    auto dest = std::make_unique<testdb::TVostrelDatabase>(testdb::TBackendKind::Sqlite, dir_->filePath("dest.db"),
                                                           testdb::TVostrelShape::LinksOnly(version, without));
    dest->PutSentinels();
    return dest;
}

void tst_FExportDB::OpenWindow() {
    owner_ = std::make_unique<QWidget>();
    window_ = new TfrmExportDB(owner_.get());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
}

void tst_FExportDB::ChooseBase(int index) {
    driver_->ThenChooseBase(index);
    window_->txtBasaDestButton->click();
}

void tst_FExportDB::newWindow() {
    QCOMPARE(window_->windowTitle(), QString("Vostrel - Экспорт базы данных"));
    QVERIFY(!(window_->windowFlags() & Qt::WindowMinimizeButtonHint));
    QCOMPARE(window_->size(), QSize(641, 507));
    QCOMPARE(window_->minimumSize(), QSize(641, 507));
    QVERIFY(window_->maximumSize().width() > 641 && window_->maximumSize().height() > 507);

    QVERIFY(window_->MemoError->Lines().isEmpty());
    QVERIFY(window_->txtMemoLog->Lines().isEmpty());
    QVERIFY(window_->MemoError->isReadOnly() && window_->txtMemoLog->isReadOnly());
    QCOMPARE(window_->PageControl1->currentIndex(), 0);
    QCOMPARE(window_->PageControl1->tabText(0), QString(" Ошибки экспорта "));
    QCOMPARE(window_->PageControl1->tabText(1), QString(" Лог работы "));
    QCOMPARE(window_->PageControl1->tabText(2), QString("Отладка экспорта"));
    QCOMPARE(window_->PageControl1->tabText(3), QString("Проверка"));
    QCOMPARE(window_->VerificationTab->grdTables->rowCount(), 0);
    QCOMPARE(window_->cmdExport->text(), QString("&Выполнить экспорт"));
    QCOMPARE(MnemonicFaults(window_), QStringList());

    // The whole location, though longer than the typing limit.
    QVERIFY(source_->Path().size() > 25);
    QCOMPARE(window_->txtBasaSource->text(), source_->Path());
    QVERIFY(window_->txtBasaSource->isReadOnly());
    QString typed(26, 'x');
    int position = 0;
    QCOMPARE(window_->txtBasaSource->validator()->validate(typed, position), QValidator::Invalid);
    typed.chop(1);
    QCOMPARE(window_->txtBasaSource->validator()->validate(typed, position), QValidator::Acceptable);

    QCOMPARE(window_->lblSourceVer->text(), SourceVersion);
    QCOMPARE(window_->txtBasaDest->text(), QString());
    QCOMPARE(window_->lblDestVer->text(), QString("неизвестно"));
    QVERIFY(!window_->chkTableLog->isChecked());
    QVERIFY(!window_->chkOnlySP->isChecked());
    QVERIFY(!window_->chkCommitTransactionRow->isChecked());
    QCOMPARE(window_->StatusBar1->SimpleText(), QString());
    QVERIFY(!window_->ADOConnectionDest.Connected());
    QVERIFY(!window_->Busy());

    QVERIFY(window_->grab().save(testdb::ScreenshotPath("FExportDB-new")));
}

void tst_FExportDB::exportWithoutDestination() {
    window_->MemoError->Add("earlier");
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->cmdExport->click();

    QCOMPARE(driver_->Seen().size(), 1);
    QCOMPARE(driver_->Seen()[0].Caption, QString("Ошибка"));
    QCOMPARE(driver_->Seen()[0].Text, QString("Выберите базу приемник!"));
    QCOMPARE(driver_->Seen()[0].Icon, QMessageBox::Warning);
    QCOMPARE(window_->MemoError->Lines(), QStringList{"earlier"});
}

// 1.0139.0 and 1.139.0 have the same number, but not the same text.
void tst_FExportDB::versionTextsDiffer() {
    auto dest = MakeDest("1.0139.0");
    QCOMPARE(VersionToNumber("1.0139.0"), VersionToNumber(SourceVersion));
    ChooseBase(0);
    QCOMPARE(window_->lblDestVer->text(), QString("1.0139.0"));

    driver_->ThenAnswer(QMessageBox::Ok);
    window_->cmdExport->click();
    QCOMPARE(driver_->Seen().size(), 1);
    QCOMPARE(driver_->Seen()[0].Text,
             QString("Версия источника не совпадает с версией приемника! Продолжение невозможно."));
    QVERIFY(dest->HasSentinel("clientgrup"));
    QVERIFY(window_->txtMemoLog->Lines().isEmpty());
}

void tst_FExportDB::noToConfirmationChangesNothing() {
    auto dest = MakeDest();
    ChooseBase(0);
    window_->MemoError->Add("earlier error");
    window_->txtMemoLog->Add("earlier log");
    const QByteArray before = FileBytes(dest->Path());

    driver_->ThenAnswer(QMessageBox::No);
    window_->cmdExport->click();

    QCOMPARE(driver_->Seen().size(), 1);
    QCOMPARE(driver_->Seen()[0].Caption, QString("Подтверждение"));
    QCOMPARE(driver_->Seen()[0].Text, QString("База приемника будет очищена. Продолжить?"));
    QCOMPARE(driver_->Seen()[0].Icon, QMessageBox::Question);
    QCOMPARE(FileBytes(dest->Path()), before);
    QCOMPARE(window_->MemoError->Lines(), QStringList{"earlier error"});
    QCOMPARE(window_->txtMemoLog->Lines(), QStringList{"earlier log"});
    QVERIFY(!window_->Busy());
    QVERIFY(window_->ADOConnectionDest.Connected());
}

void tst_FExportDB::run_data() {
    QTest::addColumn<bool>("onlyReferenceTables");
    QTest::addColumn<bool>("copyWorkJournal");

    QTest::newRow("everything") << false << true;
    QTest::newRow("without the work journal") << false << false;
    QTest::newRow("only reference tables") << true << true;
}

void tst_FExportDB::run() {
    QFETCH(bool, onlyReferenceTables);
    QFETCH(bool, copyWorkJournal);

    auto dest = MakeDest();
    const QByteArray sourceBefore = FileBytes(source_->Path());
    ChooseBase(0);
    window_->chkOnlySP->setChecked(onlyReferenceTables);
    window_->chkTableLog->setChecked(copyWorkJournal);
    driver_->ThenAnswer(QMessageBox::Yes);
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->cmdExport->click();

    QCOMPARE(driver_->Seen().size(), 2);
    QCOMPARE(driver_->Seen()[1].Caption, QString("Сообщение"));
    QCOMPARE(Headline(driver_->Seen()[1].Text), QString("Экспорт завершен"));
    QCOMPARE(driver_->Seen()[1].Icon, QMessageBox::Information);

    QCOMPARE(window_->StatusBar1->SimpleText(), QString());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!window_->Busy());
    QVERIFY(window_->ADOConnectionDest.Connected());
    QVERIFY(!window_->ADOConnectionDest.InTransaction());
    QCOMPARE(window_->PageControl1->currentIndex(), 0);
    QVERIFY(window_->txtMemoLog->Lines().contains("Перенос данных таблицы clientgrup"));
    QCOMPARE(FileBytes(source_->Path()), sourceBefore);

    QCOMPARE(CommittedRows(dest->Path(), "client", "name = 'r1' and KodGrup = 1001"), 1);
    QCOMPARE(CommittedRows(dest->Path(), "partsnaklad", "name = 'r1'"), int(onlyReferenceTables ? 0 : 1));
    QCOMPARE(CommittedRows(dest->Path(), "tablelog", "name = 'r1'"), int(!onlyReferenceTables && copyWorkJournal));
    QCOMPARE(CommittedRows(dest->Path(), "tablelog", "kod = 1000"), int(onlyReferenceTables));

    if (!onlyReferenceTables && copyWorkJournal) {
        QVERIFY(window_->grab().save(testdb::ScreenshotPath("FExportDB-after-run")));
    }
}

// What a whole run leaves in the two memos and shows in the status bar, line
// by line and byte for byte; "@" stands for a line's date and time.
void tst_FExportDB::runTexts() {
    source_->Exec("insert into client (kod, name, KodGrup) values (2, 'r2', 0), (3, 'r3', 7)");
    auto dest = MakeDest();
    ChooseBase(0);
    window_->chkTableLog->setChecked(true);
    driver_->ThenAnswer(QMessageBox::Yes);
    driver_->ThenAnswer(QMessageBox::Ok);
    QStringList shown;
    const TOnPendingEvents watch([&] {
        const QString text = window_->StatusBar1->SimpleText();
        if (!text.isEmpty() && (shown.isEmpty() || shown.last() != text)) shown << text;
    });
    window_->cmdExport->click();
    QCOMPARE(driver_->Seen().size(), 2);
    QCOMPARE(Headline(driver_->Seen()[1].Text), QString("Экспорт завершен"));

    const QStringList tables = {"clientgrup",
                                "clientcategory",
                                "client",
                                "equip",
                                "repair",
                                "sptovarbrend",
                                "sptovarview",
                                "units",
                                "sppolomka",
                                "sppoint",
                                "spsklad",
                                "spappearance",
                                "master",
                                "servicegrup",
                                "service",
                                "typephone",
                                "phone",
                                "partsgrup",
                                "parts",
                                "spusersgroup",
                                "spusersprava",
                                "spusers",
                                "spvaluta",
                                "spvalutakurs",
                                "importscheme",
                                "blacklist",
                                "options",
                                "spkassapayform",
                                "partsnaklad",
                                "partsnakladcon",
                                "basa",
                                "basakvitan",
                                "basaclientagreement",
                                "clientnotice",
                                "equipbasa",
                                "spvaluedop",
                                "basavaluedop",
                                "spvaluedopprava",
                                "system",
                                "tablelog",
                                "basadebt",
                                "basaparts",
                                "basaplanservice",
                                "basaservice",
                                "basazakazparts",
                                "brakparts",
                                "kassa",
                                "SpMol",
                                "SkladBasa",
                                "SkladBasaHistory",
                                "SkladBasaHistoryEquip",
                                "SkladClientSync"};
    QStringList log;
    QStringList status;
    for (const QString& table : tables) {
        if (table != table.toLower()) log << "@Проверяем наличие таблицы " + table << "@Таблица " + table + " найдена";
        log << "Перенос данных таблицы " + table.toLower() << "Перенос данных таблицы завершен.";
        const int rows = table == "client" ? 3 : 1;
        for (int row = 1; row <= rows; ++row)
            status << QString("Экспорт таблицы %1: %2 из %3").arg(table.toLower()).arg(row).arg(rows);
    }
    log << "@" + window_->VerificationTab->Outcome();
    QStringList marked;
    for (const QString& line : window_->txtMemoLog->Lines()) {
        const testdb::TStampedLine stamped = testdb::SplitStamp(line);
        marked << (stamped.Stamp.isValid() ? "@" + stamped.Text : line);
    }
    QCOMPARE(marked, log);
    // partsnaklad's own row refers to itself, read before it is copied.
    const QString missing =
        "Ошибка: Не найдено значение поля %1 равное %2 для таблицы %3 в базе приемника (таблица %4)";
    QCOMPARE(window_->MemoError->Lines(),
             (QStringList{"Совместимость: Значение поля kodgrup для таблицы client равно 0 в базе источника, "
                          "обнуляется (r2)",
                          missing.arg("kodgrup").arg(7).arg("clientgrup", "client"),
                          missing.arg("kodnak1").arg(1).arg("partsnaklad", "partsnaklad"),
                          missing.arg("kodnak2").arg(1).arg("partsnaklad", "partsnaklad")}));
    // The bar takes every row's text in order; the window looks at it when the
    // run hands over, at least at each table's first and last row.
    QVERIFY2(InOrderWithin(shown, status), qPrintable(shown.join("\n")));
    for (const QString& table : tables) {
        const int rows = table == "client" ? 3 : 1;
        QVERIFY2(shown.contains(RowStatus(table.toLower(), 1, rows)), qPrintable(table));
        QVERIFY2(shown.contains(RowStatus(table.toLower(), rows, rows)), qPrintable(table));
    }
    QCOMPARE(window_->StatusBar1->SimpleText(), QString());
}

void tst_FExportDB::secondRunStartsWithEmptyKeyMap() {
    auto dest = MakeDest();
    ChooseBase(0);
    for (int run = 0; run < 2; ++run) {
        driver_->ThenAnswer(QMessageBox::Yes);
        driver_->ThenAnswer(QMessageBox::Ok);
        window_->cmdExport->click();
    }
    QCOMPARE(driver_->Seen().size(), 4);
    QCOMPARE(Headline(driver_->Seen()[3].Text), QString("Экспорт завершен"));
    // The second run's keys continue after the first run's.
    QCOMPARE(CommittedRows(dest->Path(), "clientgrup", "name = 'r1' and kod = 1002 and root = 1002"), 1);
    QCOMPARE(CommittedRows(dest->Path(), "client", "name = 'r1' and KodGrup = 1002"), 1);
    for (const QString& line : window_->MemoError->Lines()) {
        QVERIFY2(!line.contains("уже есть в базе приемника"), qPrintable(line));
    }
}

void tst_FExportDB::abortedRun_data() {
    QTest::addColumn<bool>("commitEachRow");
    QTest::newRow("single transaction") << false;
    QTest::newRow("commit each row") << true;
}

// Step 36, SpValueDop, cannot take rows. While its message box is open the
// run is paused: the window is busy, and what it saved so far is committed
// only when each row is.
void tst_FExportDB::abortedRun() {
    QFETCH(bool, commitEachRow);

    auto dest = MakeDest();
    dest->Exec(
        "create trigger refuse before insert on spvaluedop begin select raise(abort, 'refused by the test'); end");
    ChooseBase(0);
    window_->chkCommitTransactionRow->setChecked(commitEachRow);
    driver_->ThenAnswer(QMessageBox::Yes);
    driver_->Then(
        [&](QWidget* modal) {
            auto* box = static_cast<QMessageBox*>(modal);
            QVERIFY2(box->text().contains("refused by the test"), qPrintable(box->text()));
            QVERIFY(window_->Busy());
            QVERIFY(QApplication::overrideCursor());
            QVERIFY(!window_->txtBasaDestButton->isEnabled());
            QVERIFY(!window_->chkOnlySP->isEnabled());
            QVERIFY(!window_->chkTableLog->isEnabled());
            QCOMPARE(window_->cmdExport->text(), QString("&Прервать"));
            QVERIFY(window_->ADOConnectionDest.Connected());
            QCOMPARE(CommittedRows(dest->Path(), "basa", "name = 'r1'"), commitEachRow ? 1 : 0);
            // The count on the tab is that of the lines above the box, not of a moment before.
            QVERIFY(!window_->MemoError->Lines().isEmpty());
            QCOMPARE(window_->PageControl1->tabText(0), ErrorsCaptionFor(window_->MemoError->Lines()));
            TModalDriver::ClickLater(box->button(QMessageBox::Ok));
        },
        TModalDriver::IsMessageBox);
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->cmdExport->click();

    QCOMPARE(driver_->Seen().size(), 3);  // no "Экспорт завершен"
    // The engine's own box: the error's text and one OK button, in the application's name.
    QCOMPARE(driver_->Seen()[1].Caption, QString("Vostrel - Quarnel"));
    QCOMPARE(driver_->Seen()[1].Icon, QMessageBox::NoIcon);
    // Then the run's end, once the check is through.
    QCOMPARE(driver_->Seen()[2].Caption, QString("Ошибка"));
    QCOMPARE(driver_->Seen()[2].Text.split('\n'),
             (QStringList{"Экспорт прерван: строку не удалось сохранить. " + PartialCommitNote(),
                          QString("Ошибок: %1, замечаний совместимости: %2.")
                              .arg(window_->MemoError->Lines().filter(QRegularExpression("^Ошибка: ")).size())
                              .arg(window_->MemoError->Lines().filter(QRegularExpression("^Совместимость: ")).size()),
                          "Проверка НЕ пройдена: таблиц с расхождениями: 1 из 37"}));
    QCOMPARE(CommittedRows(dest->Path(), "basa", "name = 'r1'"), 1);
    QCOMPARE(CommittedRows(dest->Path(), "spvaluedop", "1 = 1"), 0);
    QCOMPARE(CommittedRows(dest->Path(), "kassa", "kod = 1000"), 1);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!window_->Busy());
    QVERIFY(window_->txtBasaDestButton->isEnabled());
    QVERIFY(!window_->ADOConnectionDest.InTransaction());
    QCOMPARE(window_->StatusBar1->SimpleText(), QString());
    QCOMPARE(window_->txtMemoLog->Lines().filter("Попытка записи строки приемника").isEmpty(), !commitEachRow);

    // Checked up to the failing table, and the work journal, which was emptied;
    // the outcome is told without bringing the tab to the front.
    const TVerificationTab* tab = window_->VerificationTab;
    QCOMPARE(window_->PageControl1->currentIndex(), 0);
    QCOMPARE(window_->PageControl1->tabText(3), QString("Проверка (расхождений: 1)"));
    QVERIFY2(window_->txtMemoLog->Lines().last().endsWith(": Проверка НЕ пройдена: таблиц с расхождениями: 1 из 37"),
             qPrintable(window_->txtMemoLog->Lines().last()));
    QCOMPARE(tab->grdTables->rowCount(), 37);
    QCOMPARE(tab->Mismatches(), 1);
    QCOMPARE(CellText(tab, "SpValueDop", TVerificationTab::ColMatch), QString("НЕТ"));
    QCOMPARE(CellText(tab, "SpValueDop", TVerificationTab::ColErrors), QString("1"));
    QCOMPARE(CellText(tab, "SpValueDop", TVerificationTab::ColSourceRows), QString("1"));
    QCOMPARE(CellText(tab, "SpValueDop", TVerificationTab::ColDestRows), QString("0"));
    QCOMPARE(CellText(tab, "Basa", TVerificationTab::ColMatch), QString("да"));
    QCOMPARE(CellText(tab, "TableLog", TVerificationTab::ColMatch), QString("да, очищена"));
    QCOMPARE(RowOf(tab, "Kassa"), -1);
}

// A table missing at a step without probe ends the run: nothing of it is
// kept, the window is usable again, and a later run can go through.
void tst_FExportDB::errorEndingRunIsRolledBack() {
    auto dest = MakeDest(SourceVersion, {"Options"});
    ChooseBase(0);
    driver_->ThenAnswer(QMessageBox::Yes);
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->cmdExport->click();

    QCOMPARE(driver_->Seen().size(), 2);
    QCOMPARE(driver_->Seen()[1].Caption, QString("Ошибка"));
    QVERIFY2(driver_->Seen()[1].Text.contains("options"), qPrintable(driver_->Seen()[1].Text));
    QVERIFY(!window_->Busy());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(window_->StatusBar1->SimpleText(), QString());
    QCOMPARE(window_->VerificationTab->lblSummary->text(),
             QString("Проверка не выполнялась: экспорт завершился ошибкой."));
    QVERIFY(!window_->ADOConnectionDest.InTransaction());
    QVERIFY(window_->ADOConnectionDest.Connected());
    QCOMPARE(CommittedRows(dest->Path(), "clientgrup", "kod = 1000"), 1);
    QCOMPARE(CommittedRows(dest->Path(), "clientgrup", "name = 'r1'"), 0);

    dest->Exec("create table options (kod integer primary key autoincrement, name varchar(50))");
    driver_->ThenAnswer(QMessageBox::Yes);
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->cmdExport->click();
    QCOMPARE(driver_->Seen().size(), 4);
    QCOMPARE(Headline(driver_->Seen()[3].Text), QString("Экспорт завершен"));
    QCOMPARE(CommittedRows(dest->Path(), "options", "name = 'r1'"), 1);
}

void tst_FExportDB::cancelledChoiceKeepsDestination() {
    auto dest = MakeDest();
    ChooseBase(0);
    driver_->ThenCancelBaseChoice();
    window_->txtBasaDestButton->click();

    QCOMPARE(window_->txtBasaDest->text(), dest->Path());
    QCOMPARE(window_->lblDestVer->text(), SourceVersion);
    QVERIFY(window_->ADOConnectionDest.Connected());
    QVERIFY(driver_->Seen().isEmpty());
}

void tst_FExportDB::failedConnectionLeavesNoDestination() {
    auto dest = MakeDest();
    WriteBases({FileBase(dir_->filePath("missing.db"), "Нет такой")});
    ChooseBase(0);
    driver_->ThenChooseBase(1);
    driver_->Then(
        [](QWidget* modal) {
            QVERIFY(QApplication::overrideCursor());  // the box comes before the pointer returns
            TModalDriver::ClickLater(static_cast<QMessageBox*>(modal)->button(QMessageBox::Ok));
        },
        TModalDriver::IsMessageBox);
    window_->txtBasaDestButton->click();

    QCOMPARE(driver_->Seen().size(), 1);
    const TModalDriver::TSeenBox& box = driver_->Seen()[0];
    QCOMPARE(box.Caption, QString("Vostrel - Quarnel Ошибка"));
    QCOMPARE(box.Icon, QMessageBox::Warning);
    const QStringList lines = box.Text.split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString("Не могу соединиться с базой данных."));
    QVERIFY2(lines[1].startsWith('(') && lines[1].endsWith(')') && lines[1].size() > 2, qPrintable(lines[1]));
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!window_->ADOConnectionDest.Connected());
    QCOMPARE(window_->txtBasaDest->text(), dest->Path());
    QCOMPARE(window_->lblDestVer->text(), SourceVersion);
}

void tst_FExportDB::sourceRefusedAsDestination_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("through ./x/../") << "dotdot";
    QTest::newRow("a hard link") << "hardlink";
    QTest::newRow("a symbolic link") << "symlink";
    QTest::newRow("a bind mount of its folder") << "bind";
}

// The source, under any other name of its file, is never emptied.
void tst_FExportDB::sourceRefusedAsDestination() {
    QFETCH(QString, how);
    const QString name = QFileInfo(source_->Path()).fileName();
    const QByteArray sourcePath = source_->Path().toLocal8Bit();
    QVERIFY(QDir().mkpath(dir_->filePath("x")));
    QString otherName;
    QString bindTarget;
    if (how == "dotdot") {
        otherName = dir_->path() + "/x/../" + name;
    } else if (how == "hardlink") {
        otherName = dir_->filePath("x/hard.db");
        QCOMPARE(link(sourcePath.constData(), otherName.toLocal8Bit().constData()), 0);
    } else if (how == "symlink") {
        otherName = dir_->filePath("x/soft.db");
        QVERIFY(QFile::link(source_->Path(), otherName));
    } else {
        if (geteuid() != 0) QSKIP("a bind mount needs root");
        bindTarget = dir_->filePath("x");
        QCOMPARE(mount(dir_->path().toLocal8Bit().constData(), bindTarget.toLocal8Bit().constData(), nullptr, MS_BIND,
                       nullptr),
                 0);
        otherName = bindTarget + "/" + name;
    }
    const auto unmount = qScopeGuard([&] {
        if (!bindTarget.isEmpty()) umount2(bindTarget.toLocal8Bit().constData(), MNT_DETACH);
    });
    const int clients = CommittedRows(source_->Path(), "client", "1 = 1");
    QVERIFY(clients > 0);
    WriteBases({FileBase(otherName, "Источник")});
    driver_->ThenChooseBase(1);
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->txtBasaDestButton->click();

    QCOMPARE(driver_->Seen().size(), 1);
    QCOMPARE(driver_->Seen()[0].Caption, QString("Ошибка"));
    QCOMPARE(driver_->Seen()[0].Text, QString("База приемник совпадает с базой источником! Выберите другую базу."));
    QVERIFY(!window_->ADOConnectionDest.Connected());
    QCOMPARE(window_->txtBasaDest->text(), QString());
    QCOMPARE(window_->lblDestVer->text(), QString("неизвестно"));
    QVERIFY(!QApplication::overrideCursor());

    // With no destination left, nothing can be emptied.
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->cmdExport->click();
    QCOMPARE(driver_->Seen().size(), 2);
    QCOMPARE(driver_->Seen()[1].Text, QString("Выберите базу приемник!"));
    QCOMPARE(CommittedRows(source_->Path(), "client", "1 = 1"), clients);
}

// A source whose file is gone from its folder cannot show which file it is:
// no destination is trusted then.
void tst_FExportDB::sourceThatCannotTellIsNotTrusted() {
    auto dest = MakeDest();
    QVERIFY(QFile::remove(source_->Path()));
    driver_->ThenChooseBase(0);
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->txtBasaDestButton->click();

    QCOMPARE(driver_->Seen().size(), 1);
    const QStringList lines = driver_->Seen()[0].Text.split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString("Не удалось проверить, что база приемник не совпадает с базой источником."));
    QVERIFY2(lines[1].startsWith("(База источника: Файл " + source_->Path() + ": "), qPrintable(lines[1]));
    QVERIFY(!window_->ADOConnectionDest.Connected());
    QCOMPARE(window_->lblDestVer->text(), QString("неизвестно"));
    QVERIFY(!QApplication::overrideCursor());
}

void tst_FExportDB::unreadableDestinationVersion() {
    auto dest = MakeDest();
    ChooseBase(0);
    QCOMPARE(window_->lblDestVer->text(), SourceVersion);

    testdb::TVostrelDatabase withoutVersion(testdb::TBackendKind::Sqlite, dir_->filePath("no-system.db"),
                                            testdb::TVostrelShape::LinksOnly(QString()));
    WriteBases({FileBase(withoutVersion.Path(), "Без версии")});
    driver_->ThenChooseBase(1);
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->txtBasaDestButton->click();

    QCOMPARE(driver_->Seen().size(), 1);
    QCOMPARE(driver_->Seen()[0].Caption, QString("Ошибка"));
    QVERIFY2(driver_->Seen()[0].Text.contains("system"), qPrintable(driver_->Seen()[0].Text));
    QVERIFY(window_->ADOConnectionDest.Connected());
    QCOMPARE(window_->txtBasaDest->text(), withoutVersion.Path());
    QCOMPARE(window_->lblDestVer->text(), QString("неизвестно"));
    QVERIFY(!QApplication::overrideCursor());
}

void tst_FExportDB::escClosesWindowAndDestination() {
    auto dest = MakeDest();
    ChooseBase(0);
    QVERIFY(window_->ADOConnectionDest.Connected());
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_));
    window_->chkOnlySP->setFocus();
    QTest::keyClick(window_->chkOnlySP, Qt::Key_Escape);
    QVERIFY(!window_->isVisible());
    QVERIFY(!window_->ADOConnectionDest.Connected());
}

// Every step that ran gets a row with its counts, and the check passes; a
// row changed in the destination afterwards is found by the next check,
// which reads both databases without writing either.
void tst_FExportDB::verifiesRunAndFlagsTamperedDestination() {
    source_->Exec("update client set KodGrup = 77 where kod = 1");  // no such group: an error line
    source_->Exec("update phone set TypePhone = 0 where kod = 1");  // a zero link: a notice
    auto dest = MakeDest();
    ChooseBase(0);
    window_->chkTableLog->setChecked(true);
    driver_->ThenAnswer(QMessageBox::Yes);
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->cmdExport->click();
    QCOMPARE(driver_->Seen().size(), 2);
    QCOMPARE(Headline(driver_->Seen()[1].Text), QString("Экспорт завершен"));

    const TVerificationTab* tab = window_->VerificationTab;
    QCOMPARE(tab->grdTables->rowCount(), 52);
    QCOMPARE(tab->Mismatches(), 0);
    const QString passed = "Проверка пройдена: приемник совпадает с источником, таблиц проверено: 52";
    QCOMPARE(tab->lblSummary->text(), passed);
    QVERIFY2(window_->txtMemoLog->Lines().last().endsWith(": " + passed),
             qPrintable(window_->txtMemoLog->Lines().last()));
    QCOMPARE(window_->PageControl1->tabText(3), QString("Проверка (совпадает)"));
    QCOMPARE(window_->PageControl1->currentIndex(), 0);
    QCOMPARE(CellText(tab, "Client", TVerificationTab::ColErrors), QString("1"));
    QCOMPARE(CellText(tab, "Client", TVerificationTab::ColNotices), QString("0"));
    QCOMPARE(CellText(tab, "Client", TVerificationTab::ColMatch), QString("да"));
    QCOMPARE(CellText(tab, "Phone", TVerificationTab::ColNotices), QString("1"));
    QCOMPARE(CellText(tab, "Phone", TVerificationTab::ColErrors), QString("0"));
    QCOMPARE(CellText(tab, "Basa", TVerificationTab::ColSourceRows), QString("1"));
    QCOMPARE(CellText(tab, "Basa", TVerificationTab::ColDestRows), QString("1"));
    // PartsNaklad's references to itself find no copied row.
    QCOMPARE(CellText(tab, "PartsNaklad", TVerificationTab::ColErrors), QString("2"));
    QCOMPARE(window_->MemoError->Lines().size(), 4);

    dest->Exec("update client set name = 'tampered' where name = 'r1'");
    const QByteArray sourceBefore = FileBytes(source_->Path());
    const QByteArray destBefore = FileBytes(dest->Path());
    window_->VerifyTransfer();
    QCOMPARE(FileBytes(source_->Path()), sourceBefore);
    QCOMPARE(FileBytes(dest->Path()), destBefore);
    QVERIFY(driver_->Seen().size() == 2);

    QCOMPARE(tab->Mismatches(), 1);
    QCOMPARE(CellText(tab, "Client", TVerificationTab::ColMatch), QString("НЕТ"));
    const QString difference = CellText(tab, "Client", TVerificationTab::ColDifference);
    QVERIFY2(difference.contains("name") && difference.contains("tampered"), qPrintable(difference));
    QCOMPARE(CellText(tab, "ClientGrup", TVerificationTab::ColMatch), QString("да"));
    QCOMPARE(tab->lblSummary->text(), QString("Проверка НЕ пройдена: таблиц с расхождениями: 1 из 52"));
    QCOMPARE(window_->PageControl1->tabText(3), QString("Проверка (расхождений: 1)"));
    QCOMPARE(window_->PageControl1->currentIndex(), 0);
    QVERIFY(!window_->Busy());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(window_->grab().save(testdb::ScreenshotPath("FExportDB-verification")));
}

void tst_FExportDB::checkAgreesWithCompare_data() {
    QTest::addColumn<QStringList>("sourceSql");
    QTest::addColumn<QStringList>("destSql");
    QTest::addColumn<QString>("tamperSql");  // on the destination after the run
    QTest::addColumn<QString>("table");      // the one table it breaks
    const QStringList none;
    QTest::newRow("column only in the source")
        << QStringList{"alter table repair add column Extra varchar(20) default 'x'"} << none << ""
        << "";
    QTest::newRow("column only in the destination")
        << none << QStringList{"alter table repair add column Extra varchar(20) default 'нет'"} << ""
        << "";
    QTest::newRow("names differing in letter case")
        << QStringList{"drop table repair",
                       "create table repair (KOD integer primary key autoincrement, NAME varchar(100))",
                       "insert into repair (KOD, NAME) values (1, 'r1')"}
        << none << ""
        << "";
    QTest::newRow("source table without kod")
        << QStringList{"drop table sppolomka", "create table sppolomka (name varchar(100))",
                       "insert into sppolomka (name) values ('a'), ('a'), ('b')"}
        << none << ""
        << "";
    QTest::newRow("natural order is not key order")
        << QStringList{"drop table repair", "create table repair (kod int primary key, name varchar(100))",
                       "insert into repair (kod, name) values (2, 'r2'), (1, 'r1')"}
        << none << ""
        << "";
    QTest::newRow("the descending step")
        << QStringList{"insert into partsnaklad (kod, name, kodnak1) values (3, 'r3', 2), (2, 'r2', 3)"} << none << ""
        << "";
    QTest::newRow("changed value") << none << none << "update repair set name = 'x' where name = 'r1'"
                                   << "Repair";
    QTest::newRow("missing row") << none << none << "delete from client where name = 'r1'"
                                 << "Client";
    QTest::newRow("link to the wrong row") << none << none << "update basa set KodRepair = KodRepair + 1"
                                           << "Basa";
    QTest::newRow("extra destination row") << none << none << "insert into repair (name) values ('лишний')"
                                           << "Repair";
}

// The window's check and the pairing of vostrel-db compare come to the same
// verdict, and the window tells it without bringing its tab to the front.
// Only the window, which has the run's keys, knows where a missing row's
// links went: compare may flag the tables that link to it as well.
void tst_FExportDB::checkAgreesWithCompare() {
    QFETCH(QStringList, sourceSql);
    QFETCH(QStringList, destSql);
    QFETCH(QString, tamperSql);
    QFETCH(QString, table);
    const int mismatches = table.isEmpty() ? 0 : 1;
    for (const QString& sql : sourceSql) source_->Exec(sql);
    auto dest = MakeDest();
    for (const QString& sql : destSql) dest->Exec(sql);
    ChooseBase(0);
    driver_->ThenAnswer(QMessageBox::Yes);
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->cmdExport->click();
    QCOMPARE(driver_->Seen().size(), 2);
    QCOMPARE(Headline(driver_->Seen()[1].Text), QString("Экспорт завершен"));
    QCOMPARE(window_->VerificationTab->Mismatches(), 0);
    if (!tamperSql.isEmpty()) {
        dest->Exec(tamperSql);
        window_->VerifyTransfer();
    }

    TTransferSettings settings;
    settings.SourceVersion = VersionToNumber(SourceVersion);
    const TTransferCheckResult compared =
        CheckTransfer(DataGlobal->ADOConnection1, dest->Connection(), settings, nullptr);
    QCOMPARE(compared.Passed(), table.isEmpty());
    for (const TTableCheck& check : compared.Tables) {
        if (check.Table == table) QVERIFY(!check.Passed());
    }
    QCOMPARE(window_->VerificationTab->Mismatches(), mismatches);
    if (!table.isEmpty())
        QCOMPARE(CellText(window_->VerificationTab, table, TVerificationTab::ColMatch), QString("НЕТ"));
    QCOMPARE(window_->PageControl1->tabText(3),
             mismatches == 0 ? QString("Проверка (совпадает)") : QString("Проверка (расхождений: 1)"));
    QCOMPARE(window_->PageControl1->currentIndex(), 0);
    QVERIFY(window_->txtMemoLog->Lines().last().endsWith(": " + window_->VerificationTab->lblSummary->text()));
}

// A statement of the check that fails: the copy stays as the run left it and
// was reported so; the check's tab and the work log say the check did not
// run. The work journal here is a view the run can empty but the check
// cannot read once BasaParts has its copied row.
void tst_FExportDB::checkThatCannotRunLeavesTheRun() {
    auto dest = MakeDest();
    dest->Exec("drop table tablelog");
    dest->Exec(
        "create table tablelog_rows (kod integer primary key autoincrement, name varchar(100), KodBasa integer)");
    dest->Exec("insert into tablelog_rows (name) values ('x')");
    dest->Exec(
        "create view tablelog as select kod, name, KodBasa from tablelog_rows where "
        "(select count(*) from basaparts where name = 'r1') = 0 or abs(-9223372036854775807 - 1 + kod - kod) > 0");
    dest->Exec("create trigger tablelog_delete instead of delete on tablelog begin select 1; end");
    ChooseBase(0);
    driver_->ThenAnswer(QMessageBox::Yes);
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->cmdExport->click();

    QCOMPARE(driver_->Seen().size(), 2);  // no box for the check
    QCOMPARE(Headline(driver_->Seen()[1].Text), QString("Экспорт завершен"));
    QCOMPARE(dest->Count("basaparts", "name = 'r1'"), 1);
    const TVerificationTab* tab = window_->VerificationTab;
    QVERIFY2(tab->lblSummary->text().startsWith("Проверка не выполнена: ") &&
                 tab->lblSummary->text().contains("integer overflow"),
             qPrintable(tab->lblSummary->text()));
    QCOMPARE(window_->PageControl1->tabText(3), QString("Проверка (не выполнена)"));
    QCOMPARE(window_->PageControl1->currentIndex(), 0);
    QVERIFY(window_->txtMemoLog->Lines().last().endsWith(": " + tab->lblSummary->text()));
    QVERIFY(!window_->Busy());
    QVERIFY(!QApplication::overrideCursor());
}

void tst_FExportDB::unknownSourceVersionStartsNoRun_data() {
    QTest::addColumn<QString>("sourceSql");
    QTest::addColumn<bool>("readFails");
    QTest::newRow("system without rows") << "delete from system" << false;
    QTest::newRow("no system table") << "drop table system" << true;
}

// A source version that cannot be read leaves the label blank; a destination
// whose version also reads blank must not pass for the same version.
void tst_FExportDB::unknownSourceVersionStartsNoRun() {
    QFETCH(QString, sourceSql);
    QFETCH(bool, readFails);
    source_->Exec(sourceSql);
    if (readFails) driver_->ThenAnswer(QMessageBox::Ok);
    OpenWindow();
    QCOMPARE(window_->lblSourceVer->text(), QString());
    auto dest = MakeDest();
    dest->Exec("delete from system");
    ChooseBase(0);
    QCOMPARE(window_->lblDestVer->text(), QString());
    const int kept = dest->Count("clientgrup");
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->cmdExport->click();

    QCOMPARE(driver_->Seen().size(), readFails ? 2 : 1);
    QCOMPARE(driver_->Seen().last().Caption, QString("Ошибка"));
    QCOMPARE(driver_->Seen().last().Text, QString("Версия источника неизвестна! Продолжение невозможно."));
    QCOMPARE(dest->Count("clientgrup"), kept);
    QVERIFY(window_->txtMemoLog->Lines().isEmpty());
}

void tst_FExportDB::cancel_data() {
    QTest::addColumn<bool>("commitEachRow");
    QTest::newRow("single transaction") << false;
    QTest::newRow("commit each row") << true;
}

// "Прервать" while the status bar shows basa's first row of 4, clicked
// while the run waits for the window (it does at a table's first row): the
// question comes at once, the bar still shows that row when it is answered,
// and the run stops after it. Single transaction: the destination file is
// byte for byte as before. Per row: the rows before the stop stay, exactly
// as the work log says, and nothing after it is emptied or copied.
void tst_FExportDB::cancel() {
    QFETCH(bool, commitEachRow);

    source_->Exec("insert into basa (kod, name) values (2, 'r2'), (3, 'r3'), (4, 'r4')");
    auto dest = MakeDest();
    ChooseBase(0);
    window_->chkCommitTransactionRow->setChecked(commitEachRow);
    const QByteArray before = FileBytes(dest->Path());
    driver_->ThenAnswer(QMessageBox::Yes);
    QString shownWhenAnswered;
    driver_->Then(
        [&](QWidget* modal) {
            shownWhenAnswered = window_->StatusBar1->SimpleText();
            TModalDriver::ClickLater(static_cast<QMessageBox*>(modal)->button(QMessageBox::Yes));
        },
        TModalDriver::IsMessageBox);
    driver_->ThenAnswer(QMessageBox::Ok);
    bool clicked = false;
    const TOnPendingEvents watch([&] {
        if (clicked || window_->StatusBar1->SimpleText() != RowStatus("basa", 1, 4)) return;
        clicked = true;
        QCOMPARE(window_->cmdExport->text(), QString("&Прервать"));
        window_->cmdExport->click();
        QVERIFY(!window_->cmdExport->isEnabled());  // asked once
    });
    window_->cmdExport->click();

    QVERIFY(clicked);
    QCOMPARE(driver_->Seen().size(), 3);  // no "Экспорт завершен"
    QCOMPARE(driver_->Seen()[1].Caption, QString("Подтверждение"));
    QCOMPARE(driver_->Seen()[1].Text, commitEachRow ? CancelPerRow : CancelSingleTransaction);
    QCOMPARE(driver_->Seen()[2].Caption, QString("Сообщение"));
    QCOMPARE(Headline(driver_->Seen()[2].Text),
             commitEachRow ? QString("Экспорт прерван. Строки, записанные до остановки, остались в базе приемника.")
                           : QString("Экспорт прерван. Транзакция базы приемника отменена: база приемника осталась "
                                     "такой, как до экспорта."));
    QVERIFY(!window_->Busy());
    QCOMPARE(window_->cmdExport->text(), QString("&Выполнить экспорт"));
    QVERIFY(window_->cmdExport->isEnabled());
    QVERIFY(window_->txtBasaDestButton->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(window_->StatusBar1->SimpleText(), QString());
    QVERIFY(window_->ADOConnectionDest.Connected());
    QVERIFY(!window_->ADOConnectionDest.InTransaction());
    QCOMPARE(window_->VerificationTab->grdTables->rowCount(), 0);
    QCOMPARE(window_->VerificationTab->lblSummary->text(), QString("Проверка не выполнялась: экспорт прерван."));
    QCOMPARE(window_->PageControl1->tabText(3), QString("Проверка"));
    // Rows a rollback took away were not transferred.
    QVERIFY2(window_->RunProgress->Line->text().startsWith(commitEachRow
                                                               ? "Экспорт прерван, перенесено строк: "
                                                               : "Экспорт прерван, изменения отменены: обработано "),
             qPrintable(window_->RunProgress->Line->text()));

    const QStringList log = window_->txtMemoLog->Lines();
    // A run with a commit after each row names what it left, before the window's last word.
    const qsizetype stopLine = log.size() - (commitEachRow ? 3 : 2);
    QCOMPARE(shownWhenAnswered, RowStatus("basa", 1, 4));
    QVERIFY2(StopLineFor(shownWhenAnswered).match(testdb::SplitStamp(log[stopLine]).Text).hasMatch(),
             qPrintable(log[stopLine] + " / " + shownWhenAnswered));
    const int keptRows = 1;
    if (!commitEachRow) {
        QVERIFY(log.last().endsWith(
            ": Транзакция базы приемника отменена: база приемника осталась такой, как до экспорта"));
        QCOMPARE(FileBytes(dest->Path()), before);
        return;
    }
    QVERIFY(log.last().endsWith(": Строки, записанные до остановки, остались в базе приемника"));
    QVERIFY2(log[log.size() - 2].contains(": Таблицы приемника заменены: clientgrup, ") &&
                 log[log.size() - 2].contains(", partsnakladcon; частично (прежние строки удалены, новые "
                                              "перенесены до остановки): basa; остались прежними: basakvitan, "),
             qPrintable(log[log.size() - 2]));
    QCOMPARE(CommittedRows(dest->Path(), "basa", "1 = 1"), keptRows);
    QCOMPARE(CommittedRows(dest->Path(), "basa", "name in ('r1', 'r2', 'r3')"), keptRows);
    for (const TPlanStep& step : TransferPlan()) {
        if (step.Number < 31) QCOMPARE(CommittedRows(dest->Path(), step.Table, "name = 'r1'"), 1);
        if (step.Number > 31) QCOMPARE(CommittedRows(dest->Path(), step.Table, "kod = 1000"), 1);
    }
}

// The question stays open over a second and is answered No: the run goes
// on, and that second counts as no work for its rate and time left.
void tst_FExportDB::cancelQuestionTimeIsNoWork() {
    source_->Exec("insert into basa (kod, name) values (2, 'r2'), (3, 'r3'), (4, 'r4')");
    auto dest = MakeDest();
    ChooseBase(0);
    constexpr int QuestionMs = 1200;
    driver_->ThenAnswer(QMessageBox::Yes);
    driver_->Then(
        [](QWidget* modal) {
            QTest::qWait(QuestionMs);
            TModalDriver::ClickLater(static_cast<QMessageBox*>(modal)->button(QMessageBox::No));
        },
        TModalDriver::IsMessageBox);
    driver_->ThenAnswer(QMessageBox::Ok);
    bool clicked = false;
    const TOnPendingEvents watch([&] {
        if (clicked || window_->StatusBar1->SimpleText() != RowStatus("basa", 1, 4)) return;
        clicked = true;
        window_->cmdExport->click();
    });
    window_->cmdExport->click();

    QVERIFY(clicked);
    QCOMPARE(driver_->Seen().size(), 3);
    QCOMPARE(Headline(driver_->Seen()[2].Text), QString("Экспорт завершен"));
    const TTransferProgress& progress = window_->RunProgress->Progress();
    const qint64 now = window_->RunProgress->NowMs();
    QVERIFY2(progress.ElapsedMs(now) - progress.WorkedMs(now) >= QuestionMs,
             qPrintable(
                 QString("%1 ms in all, %2 ms worked").arg(progress.ElapsedMs(now)).arg(progress.WorkedMs(now))));
    QCOMPARE(CommittedRows(dest->Path(), "basa", "1 = 1"), 4);
}

// The question's wait, asked from the window's own loop while a run goes on
// between hand-overs: the run stops before its next row, what it posted up
// to that row is on the window's side then, and a stop asked meanwhile ends
// it after that row, not later.
void tst_FExportDB::runWaitsBeforeItsNextRowForTheQuestion() {
    TWorkerThread worker;
    TStatusTextHolder bar;
    TPostedStatus status(bar, worker);
    TRunHandOver handOver(worker, [] {});
    std::atomic<bool> stop = false;
    int rowsDone = 0;
    bool parked = false;
    QString shownWhenParked;
    // A hand-over that waits lets no event through here, so this comes between them.
    QTimer::singleShot(1, [&] {
        parked = worker.Park(60000);
        shownWhenParked = bar.SimpleText();
        stop = true;
        worker.Resume();
    });
    worker.Run([&] {
        handOver.RunStarts();
        for (int row = 1; !stop; ++row) {
            status.SetSimpleText(QString::number(row));
            handOver.LetThrough();
            rowsDone = row;
        }
    });
    QVERIFY(parked);
    QCOMPARE(shownWhenParked, QString::number(rowsDone));
    QCOMPARE(bar.SimpleText(), QString::number(rowsDone));
}

// Rows told far faster than hand-overs come (a row sleeps some 50 µs here,
// a hand-over comes every TRunHandOver::EveryMs): whenever the window's
// thread looks between hand-overs, the status bar and the progress show the
// newest row told before the last hand-over, and every line told up to that
// row is there, in order; what the run tells after its last hand-over is
// shown at its end.
void tst_FExportDB::handOverShowsTheNewestRow() {
    constexpr int Rows = 4000;
    QWidget host;
    auto* bar = new TStatusBar(&host);
    auto* progress = new TProgressLine(&host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    progress->Start({TTableRows("basa", Rows)});
    TWorkerThread worker;
    TStringList memo;
    TPostedLines lines(memo, worker);
    TPostedStatus status(*bar, worker);
    TPostedRows rows(*progress, worker);
    TRunHandOver handOver(worker, [] {});
    const auto line = [](int row) { return QString("строка %1").arg(row); };
    const QString last = "все строки";
    int looks = 0;
    int shownBefore = 0;
    int largestStep = 0;
    QString fault;
    const TOnPendingEvents watch([&] {
        const QString shown = bar->SimpleText();
        if (shown.isEmpty() || shown == last || !fault.isEmpty()) return;
        const int row = shown.toInt();
        const QStringList told = memo.Lines();
        const qint64 done = progress->Progress().RowsDone();
        if (told.size() != row / 3 || (!told.isEmpty() && told.last() != line(row / 3 * 3)) || done != row - 1)
            fault = QString("row %1 shown with %2 lines, the last \"%3\", and %4 rows done")
                        .arg(row)
                        .arg(told.size())
                        .arg(told.isEmpty() ? QString() : told.last())
                        .arg(done);
        ++looks;
        largestStep = std::max(largestStep, row - shownBefore);
        shownBefore = row;
    });
    worker.Run([&] {
        handOver.RunStarts();
        for (int row = 1; row <= Rows; ++row) {
            status.SetSimpleText(QString::number(row));
            rows.RowStarts("basa", row, Rows);
            if (row % 3 == 0) lines.Add(line(row));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            handOver.LetThrough();
        }
        status.SetSimpleText(last);
    });
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY2(looks > 1 && largestStep > 1,
             qPrintable(QString("%1 looks, at most %2 rows between two").arg(looks).arg(largestStep)));
    QCOMPARE(bar->SimpleText(), last);
    QCOMPARE(memo.Lines().size(), Rows / 3);
    QCOMPARE(progress->Progress().RowsDone(), qint64(Rows - 1));
}

void tst_FExportDB::closeDuringRun_data() {
    QTest::addColumn<bool>("byEsc");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("close box, yes") << false << true;
    QTest::newRow("close box, no") << false << false;
    QTest::newRow("Esc, yes") << true << true;
}

// Closing the window during a run asks the cancel question: yes stops the
// run as "Прервать" does and then closes the window; no lets it go on.
void tst_FExportDB::closeDuringRun() {
    QFETCH(bool, byEsc);
    QFETCH(bool, confirm);

    source_->Exec("insert into basa (kod, name) values (2, 'r2'), (3, 'r3'), (4, 'r4')");
    auto dest = MakeDest();
    ChooseBase(0);
    const QByteArray before = FileBytes(dest->Path());
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_));
    driver_->ThenAnswer(QMessageBox::Yes);
    driver_->ThenAnswer(confirm ? QMessageBox::Yes : QMessageBox::No);
    if (!confirm) driver_->ThenAnswer(QMessageBox::Ok);
    bool closed = false;
    const TOnPendingEvents watch([&] {
        if (closed || window_->StatusBar1->SimpleText() != RowStatus("basa", 1, 4)) return;
        closed = true;
        if (byEsc) {
            QTest::keyClick(window_->chkOnlySP, Qt::Key_Escape);
        } else {
            window_->close();
        }
        QVERIFY(window_->isVisible());
    });
    window_->cmdExport->click();

    QVERIFY(closed);
    QCOMPARE(driver_->Seen()[1].Text, CancelSingleTransaction);
    QVERIFY(!window_->Busy());
    QVERIFY(!QApplication::overrideCursor());
    if (confirm) {
        QCOMPARE(driver_->Seen().size(), 2);
        QVERIFY(!window_->isVisible());
        QVERIFY(!window_->ADOConnectionDest.Connected());
        QCOMPARE(FileBytes(dest->Path()), before);
        // The row shown when the window was closed: the run waited before it.
        const QRegularExpression stopped("Экспорт прерван после строки 1 из 4 таблицы basa$");
        QVERIFY2(window_->txtMemoLog->Lines().filter(stopped).size() == 1,
                 qPrintable(window_->txtMemoLog->Lines().join("\n").right(400)));
    } else {
        QCOMPARE(driver_->Seen().size(), 3);
        QCOMPARE(Headline(driver_->Seen()[2].Text), QString("Экспорт завершен"));
        QVERIFY(window_->isVisible());
        QCOMPARE(CommittedRows(dest->Path(), "basa", "1 = 1"), 4);
        QCOMPARE(window_->VerificationTab->Mismatches(), 0);
        QVERIFY(window_->VerificationTab->grdTables->rowCount() > 0);
    }
}

// The check only reads: closing the window stops it at the next table
// without a question, and the window closes.
void tst_FExportDB::closeDuringVerification() {
    auto dest = MakeDest();
    ChooseBase(0);
    driver_->ThenAnswer(QMessageBox::Yes);
    bool closed = false;
    const TOnPendingEvents watch([&] {
        if (closed || !window_->RunProgress->Line->text().startsWith("Проверка таблицы ")) return;
        closed = true;
        QVERIFY(window_->Busy());
        QVERIFY(!window_->cmdExport->isEnabled());
        window_->close();
        QVERIFY(window_->isVisible());
    });
    window_->cmdExport->click();

    QVERIFY(closed);
    QCOMPARE(driver_->Seen().size(), 1);  // the closing message is not waited for
    QVERIFY(!window_->isVisible());
    QVERIFY(!window_->ADOConnectionDest.Connected());
    QCOMPARE(window_->VerificationTab->grdTables->rowCount(), 1);
    QVERIFY(!QApplication::overrideCursor());
}

// A run slowed down by the destination (each row of Basa costs a scan of a
// filler table) shows a bar that moves forward, rows that grow, and a time
// left that falls; at the end the line sums the run up.
void tst_FExportDB::progressLineAdvancesAndEtaHolds() {
    auto dest = MakeDest();
    dest->Exec("create table filler (text varchar(40))");
    dest->Exec("insert into filler with recursive n(x) as (select 1 union all select x + 1 from n where x < 100000) "
               "select 'filler text ' || x from n");
    dest->Exec("create trigger slow after insert on basa begin "
               "select count(*) from filler where text like '%zz%'; end");
    // Enough rows for about four and a half seconds on this machine at its
    // fastest, so that the time left (shown after two seconds) is seen even
    // when other work slowed part of the probe down; the run empties these first.
    double msPerRow = std::numeric_limits<double>::max();
    for (int batch = 0; batch < 6; ++batch) {
        QElapsedTimer probe;
        probe.start();
        for (int i = 0; i < 10; ++i) dest->Exec("insert into basa (name) values ('probe')");
        msPerRow = std::min(msPerRow, double(probe.nsecsElapsed()) / 1e7);
    }
    msPerRow = std::max(msPerRow, 0.5);
    const int SlowRows = std::clamp(int(4500 / msPerRow), 300, 9000);
    QStringList values;
    for (int key = 2; key <= SlowRows; ++key) values << QString("(%1, 'r%1')").arg(key);
    source_->Exec("insert into basa (kod, name) values " + values.join(", "));
    ChooseBase(0);
    driver_->ThenAnswer(QMessageBox::Yes);
    driver_->ThenAnswer(QMessageBox::Ok);

    struct TSample {
        qint64 Done;
        qint64 Total;
        int Bar;
        std::optional<int> SecondsLeft;
    };
    QList<TSample> samples;
    QString lastText;
    bool screenshot = false;
    static const QRegularExpression form(
        "^Осталось: (?:(?<m>\\d+):(?<s>\\d\\d)|—)    Строк: (?<done>\\d+) из (?<total>\\d+)    Скорость: .*$");
    const TOnPendingEvents watch([&] {
        if (window_->cmdExport->text() != "&Прервать") return;  // the run, not its check
        const QString text = window_->RunProgress->Line->text();
        if (text == lastText) return;
        lastText = text;
        const QRegularExpressionMatch match = form.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        TSample sample{match.captured("done").toLongLong(), match.captured("total").toLongLong(),
                       window_->RunProgress->Bar->value(), std::nullopt};
        if (match.hasCaptured("m")) sample.SecondsLeft = match.captured("m").toInt() * 60 + match.captured("s").toInt();
        samples << sample;
        if (!screenshot && sample.Done > SlowRows / 2 + 30) {
            screenshot = true;
            QVERIFY(window_->grab().save(testdb::ScreenshotPath("FExportDB-during-run")));
        }
    });
    window_->cmdExport->click();
    QCOMPARE(driver_->Seen().size(), 2);

    QVERIFY2(samples.size() >= 5, qPrintable(QString::number(samples.size())));
    const qint64 total = 51 + SlowRows - 1;  // every table but the work journal, which is only emptied
    QList<int> secondsLeft;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        QCOMPARE(samples[i].Total, total);
        if (i > 0) {
            QVERIFY(samples[i].Done >= samples[i - 1].Done);
            QVERIFY(samples[i].Bar >= samples[i - 1].Bar);
        }
        if (samples[i].SecondsLeft) secondsLeft << *samples[i].SecondsLeft;
    }
    QVERIFY(samples.last().Done > samples.first().Done);
    QVERIFY(samples.last().Bar > samples.first().Bar);
    QVERIFY2(secondsLeft.size() >= 2, qPrintable(QString::number(secondsLeft.size())));
    // How fast the estimate falls depends on the machine's speed (its rules are
    // checked on recorded sequences); on a real run it must not climb back.
    QVERIFY2(secondsLeft.first() >= secondsLeft.last(),
             qPrintable(QString("%1 → %2").arg(secondsLeft.first()).arg(secondsLeft.last())));
    for (qsizetype i = 1; i < secondsLeft.size(); ++i)
        QVERIFY2(secondsLeft[i] <= secondsLeft[i - 1] + 3,
                 qPrintable(QString("%1 → %2").arg(secondsLeft[i - 1]).arg(secondsLeft[i])));
    QVERIFY(screenshot);
    QVERIFY(window_->RunProgress->Line->text().startsWith(QString("Перенесено строк: %1 из %1 за ").arg(total)));
    QCOMPARE(window_->RunProgress->Bar->value(), window_->RunProgress->Bar->maximum());
}

void tst_FExportDB::rehearsal_data() {
    QTest::addColumn<bool>("failingRow");
    QTest::newRow("completed") << false;
    QTest::newRow("a row fails") << true;
}

// The check runs inside the transaction and finds the copy; the rollback
// leaves the file as it was; a real run then writes the same log but for the
// rehearsal's last line (and, after a failed row, the real run's note that
// rows stay).
void tst_FExportDB::rehearsal() {
    QFETCH(bool, failingRow);
    auto dest = MakeDest();
    if (failingRow)
        dest->Exec(
            "create trigger refuse before insert on spvaluedop begin select raise(abort, 'refused by the test'); end");
    ChooseBase(0);
    window_->chkTableLog->setChecked(true);
    const QByteArray before = FileBytes(dest->Path());
    QCOMPARE(window_->cmdRehearse->text(), QString("П&робный перенос"));
    QVERIFY(window_->cmdRehearse->isEnabled());

    driver_->ThenAnswer(QMessageBox::Yes);
    if (failingRow) {
        driver_->Then(
            [&](QWidget* modal) {
                auto* box = static_cast<QMessageBox*>(modal);
                QVERIFY2(box->text().endsWith("\n" + RehearsalAbortNote()), qPrintable(box->text()));
                QVERIFY(window_->Busy());
                QVERIFY(!window_->cmdRehearse->isEnabled());
                QVERIFY(window_->ADOConnectionDest.InTransaction());
                TModalDriver::ClickLater(box->button(QMessageBox::Ok));
            },
            TModalDriver::IsMessageBox);
    }
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->cmdRehearse->click();

    QCOMPARE(driver_->Seen().size(), failingRow ? 3 : 2);
    QCOMPARE(driver_->Seen()[0].Caption, QString("Подтверждение"));
    QCOMPARE(driver_->Seen()[0].Text,
             QString("Пробный перенос: перенос выполняется полностью в одной транзакции, которая в конце будет "
                     "отменена. Ничего не будет сохранено в базе приемника. Продолжить?"));
    if (failingRow)
        QCOMPARE(Headline(driver_->Seen()[2].Text),
                 QString("Пробный перенос прерван: строку не удалось сохранить. Изменения базы приемника отменены."));
    if (!failingRow)
        QCOMPARE(Headline(driver_->Seen()[1].Text),
                 QString("Пробный перенос завершен. Изменения базы приемника отменены."));
    QCOMPARE(FileBytes(dest->Path()), before);
    QVERIFY(!window_->Busy());
    QVERIFY(window_->cmdRehearse->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!window_->ADOConnectionDest.InTransaction());
    QCOMPARE(window_->StatusBar1->SimpleText(), QString());

    const QStringList rehearsalLog = testdb::Unstamped(window_->txtMemoLog->Lines());
    QCOMPARE(rehearsalLog.last(), RehearsalRolledBackText());
    // Checked before the rollback: the copy was there to compare.
    QCOMPARE(rehearsalLog.at(rehearsalLog.size() - 2), window_->VerificationTab->Outcome());
    QCOMPARE(window_->VerificationTab->Mismatches(), failingRow ? 1 : 0);
    QVERIFY(window_->VerificationTab->grdTables->rowCount() > 0);
    const QString caption = window_->PageControl1->tabText(3);
    if (!failingRow) {
        window_->PageControl1->setCurrentIndex(1);
        QTest::qWait(2 * TStatusBar::RefreshMs);  // the emptied status text reaches the screen
        QVERIFY(window_->grab().save(testdb::ScreenshotPath("FExportDB-after-rehearsal")));
        window_->PageControl1->setCurrentIndex(0);
    }
    const QStringList rehearsalErrors = window_->MemoError->Lines();

    driver_->ThenAnswer(QMessageBox::Yes);
    driver_->ThenAnswer(QMessageBox::Ok);
    if (failingRow) driver_->ThenAnswer(QMessageBox::Ok);  // the failing row's, then the run's end
    window_->cmdExport->click();
    QVERIFY(FileBytes(dest->Path()) != before);
    QStringList realLog = testdb::Unstamped(window_->txtMemoLog->Lines());
    realLog.removeOne(PartialCommitNote());
    QCOMPARE(rehearsalLog.mid(0, rehearsalLog.size() - 1), realLog);
    QCOMPARE(window_->PageControl1->tabText(3), caption);
    QCOMPARE(testdb::Unstamped(window_->MemoError->Lines()), testdb::Unstamped(rehearsalErrors));
}

void tst_FExportDB::rehearsalNotOfferedPerRow() {
    auto dest = MakeDest();
    ChooseBase(0);
    window_->chkCommitTransactionRow->setChecked(true);
    QVERIFY(!window_->cmdRehearse->isEnabled());
    QCOMPARE(window_->cmdRehearse->toolTip(), RehearsalPerRowRefusal());
    // A click that reaches it all the same is refused before anything runs.
    const QByteArray before = FileBytes(dest->Path());
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->cmdRehearseClick();
    QCOMPARE(driver_->Seen().size(), 1);
    QCOMPARE(driver_->Seen()[0].Text, RehearsalPerRowRefusal());
    QCOMPARE(FileBytes(dest->Path()), before);
    QVERIFY(window_->txtMemoLog->Lines().isEmpty());
    window_->chkCommitTransactionRow->setChecked(false);
    QVERIFY(window_->cmdRehearse->isEnabled());
    QCOMPARE(window_->cmdRehearse->toolTip(), QString());
}

// The report of the last run, saved through the file dialog, read back.
void tst_FExportDB::savedReport() {
    auto dest = MakeDest();
    ChooseBase(0);
    QVERIFY(!window_->cmdSaveReport->isEnabled());
    SourceBasa.Password = "Пароль-источника-9";
    driver_->ThenAnswer(QMessageBox::Yes);
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->cmdRehearse->click();
    QVERIFY(window_->cmdSaveReport->isEnabled());

    const QString path = dir_->filePath("отчет.txt");
    driver_->Then(
        [&](QWidget* modal) {
            auto* dialog = static_cast<QFileDialog*>(modal);
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
            // Typed into the name field, as a user does: selectFile leaves the
            // field alone once it has the focus, and whether the dialog took
            // the focus before this poll depends on the machine's load.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name);
            name->setText(path);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        },
        [](QWidget* modal) { return qobject_cast<QFileDialog*>(modal) != nullptr; });
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->cmdSaveReport->click();

    // The dialog is answered by the driver's poll: wait for the file, not for time.
    QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(path), qPrintable(driver_->Unexpected()), 30000);
    QVERIFY2(driver_->Done(), qPrintable(driver_->Unexpected()));
    QCOMPARE(QFile::permissions(path),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    const QString text = QString::fromUtf8(FileBytes(path));
    QVERIFY(!text.contains("Пароль-источника-9"));
    const QStringList lines = text.split('\n');
    QCOMPARE(lines.mid(0, 4), (QStringList{"Отчет о переносе базы данных Vostrel",
                                           "Вид: пробный перенос (транзакция приемника отменена)",
                                           "Источник: " + source_->Path(), "Приемник: " + dest->Path()}));
    QVERIFY(lines.contains("Версия приемника: " + SourceVersion));
    QVERIFY(lines.contains("Итог: пробный перенос, экспорт завершен; транзакция приемника отменена"));
    QCOMPARE(driver_->Seen().last().Text, "Отчет сохранен: " + path);
    // PartsNaklad's two references to itself find no copied row; nothing else is wrong.
    QVERIFY2(lines.contains("Ошибки и замечания: ошибок: 2, замечаний совместимости: 0"), qPrintable(text.left(900)));
    QVERIFY(lines.contains("По таблицам: PartsNaklad — ошибок: 2, замечаний: 0"));
    // Every table has one row; the work journal is only emptied.
    QVERIFY2(lines.contains("Обработано строк: 51 из 51 (изменения отменены)"), qPrintable(text.left(800)));
    const qsizetype log = lines.indexOf("== Журнал работы ==");
    const qsizetype errors = lines.indexOf("== Ошибки ==");
    const qsizetype check = lines.indexOf("== Проверка ==");
    QVERIFY(log > 0 && errors > log && check > errors);
    QCOMPARE(lines.mid(log + 1, errors - log - 2), window_->txtMemoLog->Lines());
    QCOMPARE(lines.mid(errors + 1, check - errors - 2), window_->MemoError->Lines());
    const QStringList checkLines = lines.mid(check + 1, lines.size() - check - 2);
    QCOMPARE(checkLines.size(), window_->VerificationTab->grdTables->rowCount() + 2);
    QCOMPARE(checkLines.first(), VerificationHeader());
    QCOMPARE(checkLines.last(), window_->VerificationTab->Outcome());
    QVERIFY(checkLines.at(1).startsWith("OK "));

    // The next save starts where this one went.
    QVERIFY(QDir().mkpath(dir_->filePath("elsewhere")));
    QDir::setCurrent(dir_->filePath("elsewhere"));
    QString startedIn;
    driver_->Then(
        [&](QWidget* modal) {
            auto* dialog = static_cast<QFileDialog*>(modal);
            startedIn = dialog->directory().absolutePath();
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        },
        [](QWidget* modal) { return qobject_cast<QFileDialog*>(modal) != nullptr; });
    window_->cmdSaveReport->click();
    QTRY_VERIFY_WITH_TIMEOUT(!startedIn.isEmpty(), 30000);
    QCOMPARE(startedIn, QFileInfo(path).absolutePath());

    // A folder that is not there: the window says so and keeps the report.
    driver_->ThenAnswer(QMessageBox::Ok);
    QVERIFY(!window_->SaveReport(dir_->filePath("nowhere/отчет.txt")));
    QVERIFY2(driver_->Seen().last().Text.startsWith("Не могу создать файл отчета " +
                                                    dir_->filePath("nowhere/отчет.txt")),
             qPrintable(driver_->Seen().last().Text));
    QVERIFY(window_->cmdSaveReport->isEnabled());

    // Never over a database of the run, however its path is spelt.
    const QString other = QFileInfo(dest->Path()).absolutePath() + "/./" + QFileInfo(dest->Path()).fileName();
    const QByteArray destBytes = FileBytes(dest->Path());
    driver_->ThenAnswer(QMessageBox::Ok);
    QVERIFY(!window_->SaveReport(other));
    QVERIFY2(driver_->Seen().last().Text.startsWith("Файл отчета " + other +
                                                    " - это файл, который перенос читает или пишет"),
             qPrintable(driver_->Seen().last().Text));
    QCOMPARE(FileBytes(dest->Path()), destBytes);
}

void tst_FExportDB::endOfRun_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("check");     // how the last line starts
    QTest::addColumn<QString>("progress");  // how the progress line starts
    QTest::newRow("copied") << "copied"
                            << "Сообщение"
                            << "Экспорт завершен"
                            << "Проверка пройдена: "
                            << "Перенесено строк: 55 из 55 за ";
    QTest::newRow("rehearsed") << "rehearsed"
                               << "Сообщение"
                               << "Пробный перенос завершен. Изменения базы приемника отменены."
                               << "Проверка пройдена: "
                               << "Изменения отменены: обработано строк: 55 из 55 за ";
    QTest::newRow("cancelled and rolled back")
        << "cancelled"
        << "Сообщение"
        << "Экспорт прерван. Транзакция базы приемника отменена: база приемника осталась такой, как до экспорта."
        << "Проверка не выполнялась: экспорт прерван."
        << "Экспорт прерван, изменения отменены: обработано строк: ";
    QTest::newRow("aborted") << "aborted"
                             << "Ошибка"
                             << "Экспорт прерван: строку не удалось сохранить. " + PartialCommitNote()
                             << "Проверка НЕ пройдена: таблиц с расхождениями: 1 из 37"
                             << "Перенесено строк: ";
    QTest::newRow("failed") << "failed"
                            << "Ошибка"
                            << "Экспорт завершился ошибкой: "
                            << "Проверка не выполнялась: экспорт завершился ошибкой."
                            << "Изменения отменены: обработано строк: ";
}

// Every way a run can end closes with one message, after the check: what
// the destination holds now, the error lines and notices in all, and the
// check's verdict; the progress line claims no row a rollback took away,
// and the error tab's caption counts the lines.
void tst_FExportDB::endOfRun() {
    QFETCH(QString, ending);
    QFETCH(QString, caption);
    QFETCH(QString, headline);
    QFETCH(QString, check);
    QFETCH(QString, progress);
    source_->Exec("insert into basa (kod, name) values (2, 'r2'), (3, 'r3'), (4, 'r4')");
    source_->Exec("insert into client (kod, name, KodGrup) values (2, 'r2', 0)");
    auto dest = ending == "failed" ? MakeDest(SourceVersion, {"Options"}) : MakeDest();
    if (ending == "aborted")
        dest->Exec(
            "create trigger refuse before insert on spvaluedop begin select raise(abort, 'refused by the test'); end");
    ChooseBase(0);
    driver_->ThenAnswer(QMessageBox::Yes);
    if (ending == "aborted") driver_->ThenAnswer(QMessageBox::Ok);  // the failing row's own message
    bool cancelled = false;
    std::optional<TOnPendingEvents> watch;
    if (ending == "cancelled") {
        driver_->ThenAnswer(QMessageBox::Yes);
        watch.emplace([&] {
            if (cancelled || window_->StatusBar1->SimpleText() != RowStatus("basa", 1, 4)) return;
            cancelled = true;
            window_->cmdExport->click();
        });
    }
    QString verdictWhenShown;
    driver_->Then(
        [&](QWidget* modal) {
            // Shown once the check is through: the window is idle, its tab tells the same verdict.
            QVERIFY(!window_->Busy());
            verdictWhenShown = window_->VerificationTab->lblSummary->text();
            QVERIFY(modal->grab().save(testdb::ScreenshotPath("FExportDB-end-" + ending)));
            TModalDriver::ClickLater(static_cast<QMessageBox*>(modal)->button(QMessageBox::Ok));
        },
        TModalDriver::IsMessageBox);
    if (ending == "rehearsed") {
        window_->cmdRehearse->click();
    } else {
        window_->cmdExport->click();
    }
    QVERIFY(ending != "cancelled" || cancelled);

    const TModalDriver::TSeenBox& end = driver_->Seen().last();
    QCOMPARE(end.Caption, caption);
    // A failure's message may take lines of its own.
    const QStringList lines = end.Text.split('\n');
    QVERIFY2(lines.size() == (ending == "failed" ? 4 : 3), qPrintable(end.Text));
    QVERIFY2(lines[0].startsWith(headline), qPrintable(lines[0]));
    if (ending == "failed") QVERIFY2(lines[0].contains("options"), qPrintable(lines[0]));
    const QStringList errors = window_->MemoError->Lines();
    const qsizetype errorLines = errors.filter(QRegularExpression("^Ошибка: ")).size();
    const qsizetype notices = errors.filter(QRegularExpression("^Совместимость: ")).size();
    QCOMPARE(errorLines + notices, errors.size());
    QCOMPARE(lines.at(lines.size() - 2),
             QString("Ошибок: %1, замечаний совместимости: %2.").arg(errorLines).arg(notices));
    QVERIFY2(lines.last().startsWith(check), qPrintable(lines.last()));
    QCOMPARE(lines.last(), verdictWhenShown);
    QVERIFY2(window_->RunProgress->Line->text().startsWith(progress), qPrintable(window_->RunProgress->Line->text()));
    QCOMPARE(window_->PageControl1->tabText(0),
             errors.isEmpty() ? QString(" Ошибки экспорта ")
                              : QString(" Ошибки экспорта (%1 / %2) ").arg(errorLines).arg(notices));
    QCOMPARE(window_->PageControl1->tabToolTip(0), errors.isEmpty() ? QString() : lines.at(lines.size() - 2));
    if (ending == "copied" || ending == "rehearsed") QVERIFY(notices > 0 && errorLines > 0);
}

// A new destination: the last run's log, errors, progress and check are gone.
void tst_FExportDB::newDestinationClearsTheLastRun() {
    auto dest = MakeDest();
    ChooseBase(0);
    driver_->ThenAnswer(QMessageBox::Yes);
    driver_->ThenAnswer(QMessageBox::Ok);
    window_->cmdExport->click();
    QVERIFY(!window_->txtMemoLog->Lines().isEmpty() && !window_->MemoError->Lines().isEmpty());
    QCOMPARE(window_->PageControl1->tabText(3), QString("Проверка (совпадает)"));
    QVERIFY(window_->cmdSaveReport->isEnabled());

    ChooseBase(0);
    QVERIFY(window_->ADOConnectionDest.Connected());
    QVERIFY(window_->txtMemoLog->Lines().isEmpty());
    QVERIFY(window_->MemoError->Lines().isEmpty());
    QCOMPARE(window_->PageControl1->tabText(0), QString(" Ошибки экспорта "));
    QCOMPARE(window_->PageControl1->tabText(3), QString("Проверка"));
    QCOMPARE(window_->VerificationTab->grdTables->rowCount(), 0);
    QCOMPARE(window_->VerificationTab->lblSummary->text(), QString());
    QCOMPARE(window_->RunProgress->Line->text(), QString());
    QCOMPARE(window_->RunProgress->Bar->value(), 0);
    QVERIFY(!window_->cmdSaveReport->isEnabled());
}

// Size and place outlive the window; what it has more goes to the tabs,
// the check's table and the progress line.
void tst_FExportDB::geometryAcrossTwoStarts() {
    window_->PageControl1->setCurrentWidget(window_->VerificationTab);
    QCoreApplication::processEvents();
    const int tableHeight = window_->VerificationTab->grdTables->height();
    window_->resize(900, 700);
    window_->move(40, 30);
    QTRY_COMPARE(window_->size(), QSize(900, 700));
    const QPoint place = window_->pos();
    window_->close();
    QVERIFY(!window_->isVisible());

    OpenWindow();
    QCOMPARE(window_->size(), QSize(900, 700));
    QCOMPARE(window_->pos(), place);
    QCOMPARE(window_->PageControl1->geometry(), QRect(8, 312, 625 + 259, 174 + 193));
    QCOMPARE(window_->RunProgress->width(), 351 + 259);
    QCOMPARE(window_->StatusBar1->geometry(), QRect(0, 700 - 19, 900, 19));
    QCOMPARE(window_->txtBasaDestButton->geometry().right(), window_->txtBasaDest->width() - 2);
    window_->PageControl1->setCurrentWidget(window_->VerificationTab);
    QTRY_VERIFY(window_->VerificationTab->grdTables->height() >= tableHeight + 193);
    QVERIFY(window_->grab().save(testdb::ScreenshotPath("FExportDB-larger")));
}

// The check shows a bar and a line as the copy does: each table in turn,
// the bar going forward by rows, the line back to the run's summary at the
// end. Basa is big enough that the check takes longer than one redraw.
void tst_FExportDB::checkProgressShownAsTheCopys() {
    source_->Exec("insert into basa (kod, name) with recursive n(x) as (select 2 union all select x + 1 from n "
                  "where x < 20000) select x, 'r' || x from n");
    auto dest = MakeDest();
    ChooseBase(0);
    driver_->ThenAnswer(QMessageBox::Yes);
    driver_->ThenAnswer(QMessageBox::Ok);
    static const QRegularExpression form("^Проверка таблицы (\\w+): (\\d+) из (\\d+)    Осталось: (?:\\d+:\\d\\d|—)$");
    QStringList tables;
    QList<int> numbers;
    QList<int> bars;
    const TOnPendingEvents watch([&] {
        const QString text = window_->RunProgress->Line->text();
        if (!text.startsWith("Проверка")) return;
        const QRegularExpressionMatch match = form.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        QCOMPARE(match.captured(3).toInt(), 52);
        if (!numbers.isEmpty() && numbers.last() == match.captured(2).toInt()) return;
        tables << match.captured(1);
        numbers << match.captured(2).toInt();
        bars << window_->RunProgress->Bar->value();
    });
    window_->cmdExport->click();

    QVERIFY2(numbers.size() >= 2, qPrintable(QString::number(numbers.size())));
    for (qsizetype i = 1; i < numbers.size(); ++i) {
        QVERIFY(numbers[i] > numbers[i - 1]);
        QVERIFY(bars[i] >= bars[i - 1]);
    }
    QCOMPARE(tables.first(), QString("ClientGrup"));
    QVERIFY(bars.last() > bars.first());
    QVERIFY(numbers.last() > 31);  // past Basa
    QVERIFY(window_->RunProgress->Line->text().startsWith("Перенесено строк: 20050 из 20050 за "));
}

QTEST_MAIN(tst_FExportDB)
#include "tst_FExportDB.moc"
