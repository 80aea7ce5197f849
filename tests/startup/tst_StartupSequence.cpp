#include "BaseEntries.h"
#include "StartupSequence.h"

#include "DGlobal.h"
#include "DialogPilot.h"
#include "FMain.h"
#include "PortvaneSteps.h"
#include "QtTranslations.h"
#include "TBaseList.h"
#include "TVostrelDatabase.h"
#include "TestDatabases.h"
#include "TestFolders.h"
#include "procAdmin.h"

#include <QApplication>
#include <QtTest>

using namespace portvanesteps;
using testdb::TBackendKind;
using testdb::TVostrelDatabase;
using testdb::TVostrelShape;
using testdb::TVostrelUser;

namespace {

const QString ErrorCaption = "Vostrel - Quarnel Ошибка";
const QList<TVostrelUser> Users = {{"Админ", "верный пароль", true, 0, {}}, {"Мастер", "мастер", false, 3, {}}};

// The real main window; frmMain never outlives it between runs.
QWidget* NewMainWindow() {
    frmMain = new TfrmMain();
    // The handler fires from the QObject destructor, so the global is cleared whoever deletes the
    // window. TMainWindowWatch relies on this when it tests frmMain for null.
    QObject::connect(frmMain, &QObject::destroyed, [] { frmMain = nullptr; });
    return frmMain;
}

// The real start-up library beside the test.
int RunStartup() {
    // NewMainWindow goes in as a function, so the window is built only in runs that get far enough
    // to call it.
    return RunStartupSequence(*qApp, LoadPortvane(QCoreApplication::applicationDirPath()), NewMainWindow);
}

// What the main window showed once it was up; closes it, which ends the loop.
struct TMainWindowWatch {
    // Stays empty if the window never came up, which AdministratorFlagByte takes as the sign of a
    // refusal.
    QString Title;
    bool Connected = false;
    QTimer Timer;

    TMainWindowWatch() {
        // The handler captures this, and Timer is a member, so the connection ends together with
        // the object it points to.
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            // A tick does nothing until the window exists, is visible and has no modal dialog in
            // front. Dialogs are thus left to the pilot, and the values are taken from a finished
            // window.
            if (frmMain == nullptr || !frmMain->isVisible() || QApplication::activeModalWidget() != nullptr) return;
            // Title and connection state are copied before the close, because the test reads them
            // after the run has ended.
            Title = frmMain->windowTitle();
            Connected = DataGlobal->ADOConnection1.Connected();
            frmMain->grab().save(testdb::ScreenshotPath("startup-main-window"));
            // Stopped before the close, so that no later tick records or closes the window a
            // second time.
            Timer.stop();
            frmMain->close();
        });
        // Ticks need a running event loop, so the watch can be made before the run and does its
        // work inside it.
        Timer.start(50);
    }
};

// A library of the test's own that admits with a chosen flag byte.
std::uint8_t FakeFlag = 0;
// The fakes are plain functions with fixed parameters, so a case hands them its values through
// these two globals and must set both before the run.
QString FakeLocation;

// Stands for a choice already made: the path goes into slot 2, the kind is 0 for a file, and true
// means the user did not cancel.
bool FakeBasaSelect(QApplication*, TdxEditStyleController*, TImageList*, TDllString* record, std::int32_t* kind) {
    record->SetSlot(2, FakeLocation);
    *kind = 0;
    return true;
}

// Reports a completed login whatever the flag is, so admission hangs on the flag byte alone. Eight
// parameters are named; the ellipsis takes any that a longer call adds, and none of those is read.
bool FakePassShow(QApplication*, db::TADOConnection*, TdxEditStyleController*, TImageList*, TDllString*,
                  std::uint8_t* isAdmin, std::int32_t*, std::int32_t*, ...) {
    *isAdmin = FakeFlag;
    return true;
}

}  // namespace

class TestStartupSequence : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { LoadQtTranslations(*qApp); }
    // Without this, the choice of an earlier case would still be there when
    // ChoiceCancelledConnectsNothing expects an empty location.
    void init() { SourceBasa = TBasa(); }

    // Cancelling is a normal end with exit code 0. The title and both paths must be set even in a
    // run that stops at its first dialog.
    void ChoiceCancelledConnectsNothing() {
        const TTestFolders folders;
        WriteBaseList(folders.BaseListIni(), {FileBase(folders.Root() + "/vostrel.sqlite")});
        TDialogPilot pilot({CancelDialog("startup-choice")});
        QCOMPARE(RunStartup(), 0);
        // One answer was queued and one must be used; a dialog that never appeared would leave the
        // count short.
        QCOMPARE(pilot.StepsDone(), 1);
        QCOMPARE(pilot.Unexpected(), QStringList());
        QCOMPARE(SourceBasa.Location, QString());
        QCOMPARE(ProgramTitle, QString("Vostrel - Quarnel v1.13"));
        QCOMPARE(OptionsIniPath, folders.OptionsIni());
        QCOMPARE(ExePath, QCoreApplication::applicationFilePath());
        QVERIFY(DataGlobal == nullptr);
    }

    // The chosen file does not exist. Opening it has to fail, although SQLite by default would
    // create an empty database there.
    void ConnectionFailureShowsTheDatabaseMessage() {
        const TTestFolders folders;
        const QString missing = folders.Root() + "/missing.sqlite";
        WriteBaseList(folders.BaseListIni(), {FileBase(missing)});
        TSeenBox box;
        TDialogPilot pilot({Choose(0), AnswerBox(&box, QMessageBox::Ok, "startup-connection-failure")});
        QCOMPARE(RunStartup(), 0);
        QCOMPARE(pilot.StepsDone(), 2);
        QCOMPARE(pilot.Unexpected(), QStringList());
        QCOMPARE(SourceBasa.Location, missing);
        QCOMPARE(box.Caption, ErrorCaption);
        // Only the frame of the message is fixed; the database's own error text stands between the
        // brackets and is checked just for the file name.
        QVERIFY2(box.Text.startsWith("Не могу соединиться с базой данных.\n(") && box.Text.endsWith(")"),
                 qPrintable(box.Text));
        QVERIFY2(box.Text.contains(missing), qPrintable(box.Text));
        // The message may name the file, but must show neither the built-in Jet password nor
        // pieces of the connection string.
        QVERIFY2(!box.Text.contains("mu4kx9wa") && !box.Text.contains("Provider="), qPrintable(box.Text));
        QCOMPARE(box.Icon, QMessageBox::Warning);
        QCOMPARE(box.Buttons, QStringList({"OK"}));
    }

    void ConnectionFailureOnMariaDbHidesThePassword() {
        QUARNEL_REQUIRE_MARIADB();
        const TTestFolders folders;
        const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
        WriteBaseList(folders.BaseListIni(),
                      {ServerBase(facts.Host, "tst_startupsequence_none", facts.User, facts.Port)});
        TSeenBox box;
        const QString wrongPassword = "неверный-Пароль-42";
        TDialogPilot pilot({Choose(0, wrongPassword), AnswerBox(&box, QMessageBox::Ok)});
        QCOMPARE(RunStartup(), 0);
        QCOMPARE(pilot.Unexpected(), QStringList());
        QCOMPARE(SourceBasa.Password, wrongPassword);
        QVERIFY2(box.Text.startsWith("Не могу соединиться с базой данных.\n("), qPrintable(box.Text));
        QVERIFY2(!box.Text.contains(wrongPassword) && !box.Text.contains("PWD="), qPrintable(box.Text));
    }

    void UnreadableVersionEndsBeforeTheLogin() {
        const TTestFolders folders;
        const QString file = folders.Root() + "/nosystem.sqlite";
        TVostrelDatabase::Make(TBackendKind::Sqlite, file, TVostrelShape::UsersOf(QString(), Users));
        WriteBaseList(folders.BaseListIni(), {FileBase(file)});
        TSeenBox box;
        TDialogPilot pilot({Choose(0), AnswerBox(&box, QMessageBox::Ok, "startup-no-version")});
        QCOMPARE(RunStartup(), 0);
        QCOMPARE(pilot.StepsDone(), 2);
        QCOMPARE(pilot.Unexpected(), QStringList());
        QCOMPARE(box.Caption, ErrorCaption);
        QVERIFY2(box.Text.startsWith("Не могу прочитать версию базы данных.\n(") && box.Text.contains("system"),
                 qPrintable(box.Text));
        QCOMPARE(box.Icon, QMessageBox::Warning);
    }

    void LoginCancelled() {
        const TTestFolders folders;
        const QString file = folders.Root() + "/vostrel.sqlite";
        TVostrelDatabase::Make(TBackendKind::Sqlite, file, TVostrelShape::UsersOf("1.126.0", Users));
        WriteBaseList(folders.BaseListIni(), {FileBase(file)});
        TDialogPilot pilot({Choose(0), CancelDialog("startup-login")});
        QCOMPARE(RunStartup(), 0);
        QCOMPARE(pilot.StepsDone(), 2);
        QCOMPARE(pilot.Unexpected(), QStringList());
    }

    void WrongPasswordThreeTimes() {
        const TTestFolders folders;
        const QString file = folders.Root() + "/vostrel.sqlite";
        TVostrelDatabase::Make(TBackendKind::Sqlite, file, TVostrelShape::UsersOf("1.118.0", Users));
        WriteBaseList(folders.BaseListIni(), {FileBase(file)});
        TSeenBox first, second, last;
        TDialogPilot pilot({Choose(0), LogIn("Админ", "1"),
                            AnswerBox(&first, QMessageBox::Ok, "startup-wrong-password"), LogIn("Админ", "2"),
                            AnswerBox(&second, QMessageBox::Ok), LogIn("Админ", "3"),
                            AnswerBox(&last, QMessageBox::Ok, "startup-no-tries-left")});
        QCOMPARE(RunStartup(), 0);
        QCOMPARE(pilot.StepsDone(), 7);
        QCOMPARE(pilot.Unexpected(), QStringList());
        QCOMPARE(first.Text, QString("Неверный пароль. Осталось попыток: 2."));
        QCOMPARE(second.Text, QString("Неверный пароль. Осталось попыток: 1."));
        QCOMPARE(last.Text, QString("Неверный пароль. Попытки входа исчерпаны."));
    }

    void NonAdministratorIsRefused() {
        const TTestFolders folders;
        const QString file = folders.Root() + "/vostrel.sqlite";
        TVostrelDatabase::Make(TBackendKind::Sqlite, file, TVostrelShape::UsersOf("1.117.5", Users));
        WriteBaseList(folders.BaseListIni(), {FileBase(file)});
        TSeenBox box;
        bool connectedAtTheBox = true;
        TDialogPilot pilot({Choose(0), LogIn("Мастер", "мастер"), [&](QWidget* modal) {
                                connectedAtTheBox = DataGlobal->ADOConnection1.Connected();
                                AnswerBox(&box, QMessageBox::Ok, "startup-not-administrator")(modal);
                            }});
        QCOMPARE(RunStartup(), 0);
        QCOMPARE(pilot.StepsDone(), 3);
        QCOMPARE(pilot.Unexpected(), QStringList());
        QVERIFY(!connectedAtTheBox);
        QCOMPARE(box.Text, QString("Доступ разрешен только с администраторскими правами."));
        QCOMPARE(box.Caption, ErrorCaption);
        QCOMPARE(box.Icon, QMessageBox::Warning);
        QCOMPARE(box.Buttons, QStringList({"OK"}));
    }

    void AdministratorIsAdmitted_data() {
        QTest::addColumn<QString>("version");
        QTest::newRow("8-parameter form") << "1.117.99";
        QTest::newRow("9-parameter form") << "1.125.99";
        QTest::newRow("10-parameter form") << "1.126.0";
    }
    void AdministratorIsAdmitted() {
        QFETCH(QString, version);
        const TTestFolders folders;
        const QString file = folders.Root() + "/vostrel.sqlite";
        TVostrelDatabase::Make(TBackendKind::Sqlite, file, TVostrelShape::UsersOf(version, Users));
        WriteBaseList(folders.BaseListIni(), {FileBase(file)});
        TMainWindowWatch watch;
        TDialogPilot pilot({Choose(0, {}, "startup-choice-file"), LogIn("Админ", "верный пароль", "startup-login")});
        QCOMPARE(RunStartup(), 0);
        QCOMPARE(pilot.StepsDone(), 2);
        QCOMPARE(pilot.Unexpected(), QStringList());
        QCOMPARE(watch.Title, QString("Vostrel - Quarnel v1.13"));
        QVERIFY(watch.Connected);
        QCOMPARE(SourceBasa.Kind, KindFileDatabase);
        QCOMPARE(SourceBasa.Location, file);
    }

    // Any nonzero flag byte admits; only zero refuses.
    void AdministratorFlagByte_data() {
        QTest::addColumn<int>("flag");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("0x80") << 0x80 << true;
        QTest::newRow("0xFF") << 0xFF << true;
    }
    void AdministratorFlagByte() {
        QFETCH(int, flag);
        QFETCH(bool, admitted);
        const TTestFolders folders;
        FakeLocation = folders.Root() + "/vostrel.sqlite";
        FakeFlag = std::uint8_t(flag);
        TVostrelDatabase::Make(TBackendKind::Sqlite, FakeLocation, TVostrelShape::UsersOf("1.126.0", Users));
        TPortvane fake;
        fake.BasaSelect = FakeBasaSelect;
        fake.PassShow = FakePassShow;
        TMainWindowWatch watch;
        TSeenBox refusal;
        TDialogPilot pilot(admitted ? QList<TDialogPilot::TStep>() : QList{AnswerBox(&refusal, QMessageBox::Ok)});
        QCOMPARE(RunStartupSequence(*qApp, fake, NewMainWindow), 0);
        QCOMPARE(pilot.Unexpected(), QStringList());
        QCOMPARE(watch.Title, admitted ? QString("Vostrel - Quarnel v1.13") : QString());
        QCOMPARE(refusal.Text, admitted ? QString() : QString("Доступ разрешен только с администраторскими правами."));
    }

    void AdministratorIsAdmittedOnMariaDb() {
        QUARNEL_REQUIRE_MARIADB();
        const QString database = "tst_startupsequence_admin";
        TVostrelDatabase::Make(TBackendKind::MariaDb, database, TVostrelShape::UsersOf("1.126.0", Users));
        const TTestFolders folders;
        const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
        const QString attributes =
            QString("SERVER=%1;PORT=%2;DATABASE=%3;").arg(facts.Host).arg(facts.Port).arg(database);
        WriteBaseList(folders.BaseListIni(), {ServerBase(facts.Host, database, facts.User, facts.Port)});
        TMainWindowWatch watch;
        TDialogPilot pilot({Choose(0, facts.Password, "startup-choice-server"), LogIn("Админ", "верный пароль")});
        QCOMPARE(RunStartup(), 0);
        QCOMPARE(pilot.Unexpected(), QStringList());
        QCOMPARE(watch.Title, QString("Vostrel - Quarnel v1.13"));
        QVERIFY(watch.Connected);
        QCOMPARE(SourceBasa.Kind, KindMySql);
        QCOMPARE(SourceBasa.Location, attributes);
        testdb::DropMariaDbDatabase(database);
    }
};

QTEST_MAIN(TestStartupSequence)
#include "tst_StartupSequence.moc"
