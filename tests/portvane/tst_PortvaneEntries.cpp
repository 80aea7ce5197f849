// The real libPortvane.so, loaded as the program loads it, with its real
// dialogs answered through the active modal widget.

#include "BaseEntries.h"
#include "DGlobal.h"
#include "DialogPilot.h"
#include "PortvaneSteps.h"
#include "QtTranslations.h"
#include "TBaseList.h"
#include "TVostrelDatabase.h"
#include "TestDatabases.h"
#include "TestFolders.h"
#include "procAdmin.h"
#include "proc_dll_share.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

using namespace portvanesteps;
using testdb::TBackendKind;
using testdb::TVostrelDatabase;
using testdb::TVostrelShape;
using testdb::TVostrelUser;

namespace {

const TPortvane& Library() { return LoadPortvane(QCoreApplication::applicationDirPath()); }

// The record as the program prepares it for the database choice.
TDllString ChoiceRecord() {
    TDllString record;
    record.SetSlot(1, "Vostrel - Quarnel");
    record.SetSlot(2, QCoreApplication::applicationFilePath());
    return record;
}

QPushButton* Button(QWidget* window, const char* name) {
    auto* button = window->findChild<QPushButton*>(name);
    if (button == nullptr) qFatal("no button %s", name);
    return button;
}

// The add or edit dialog: fills the fields of the kind and presses OK.
TDialogPilot::TStep FillBase(const TBaseEntry& base, const QString& screenshot = {}) {
    return [=](QWidget* window) {
        QCOMPARE(window->objectName(), QString("TBasaEditDialog"));
        auto* kind = window->findChild<QComboBox*>("cmbKind");
        kind->setCurrentIndex(kind->findData(base.Kind));
        TypeInto(window, "txtName", base.Name);
        TypeInto(window, "txtFile", base.File);
        TypeInto(window, "txtServer", base.Server);
        window->findChild<QSpinBox*>("spnPort")->setValue(base.Port);
        TypeInto(window, "txtDatabase", base.Database);
        TypeInto(window, "txtDataSource", base.DataSource);
        TypeInto(window, "txtUserName", base.UserName);
        if (!screenshot.isEmpty()) window->grab().save(testdb::ScreenshotPath(screenshot));
        PressOk(window);
    };
}

TDialogPilot::TStep Click(const char* button) {
    return [=](QWidget* window) { Button(window, button)->click(); };
}

const QList<TVostrelUser> Users = {{"Админ", "пароль", true, 0, {}}, {"Мастер", "мастер", false, 7, {}}};

}  // namespace

class TestPortvaneEntries : public QObject {
    Q_OBJECT
    TDataGlobal* module_ = nullptr;

    bool BasaSelect(TDllString* record, std::int32_t* kind) {
        return Library().BasaSelect(qApp, &module_->EditStyleController, &module_->ImageList2, record, kind);
    }

private slots:
    void initTestCase() {
        LoadQtTranslations(*qApp);
        module_ = new TDataGlobal(this);
    }

    // The list shows name, kind, location and user; never a password. Cancel changes nothing.
    void ChoiceListsTheRememberedDatabases() {
        const TTestFolders folders;
        WriteBaseList(folders.BaseListIni(), {FileBase("/data/v.sqlite"), ServerBase("db.local", "vostrel", "admin")});
        QStringList rows;
        bool passwordForFile = true, passwordForServer = false;
        TDialogPilot pilot({[&](QWidget* window) {
            auto* grid = window->findChild<QTreeWidget*>("grdBases");
            for (int i = 0; i < grid->topLevelItemCount(); ++i) {
                QStringList cells;
                for (int c = 0; c < grid->columnCount(); ++c) cells.append(grid->topLevelItem(i)->text(c));
                rows.append(cells.join('|'));
            }
            auto* password = window->findChild<QLineEdit*>("txtPassword");
            grid->setCurrentItem(grid->topLevelItem(0));
            passwordForFile = password->isEnabled();
            grid->setCurrentItem(grid->topLevelItem(1));
            passwordForServer = password->isEnabled();
            window->grab().save(testdb::ScreenshotPath("portvane-choice"));
            PressCancel(window);
        }});
        TDllString record = ChoiceRecord();
        const TDllString before = record;
        std::int32_t kind = -9;
        QVERIFY(!BasaSelect(&record, &kind));
        QCOMPARE(pilot.StepsDone(), 1);
        QCOMPARE(rows, QStringList({"Мастерская|Файл базы данных|/data/v.sqlite|",
                                    "Сервер|MySQL/MariaDB (ODBC)|db.local:3306/vostrel|admin"}));
        QVERIFY(!passwordForFile);
        QVERIFY(passwordForServer);
        QCOMPARE(kind, -9);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&record), sizeof record),
                 QByteArray(reinterpret_cast<const char*>(&before), sizeof before));
    }

    void AddedDatabasesFillTheSlots_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("file") << int(KindFileDatabase) << "/data/мастерская.sqlite"
                              << ""
                              << "";
        QTest::newRow("MySQL") << int(KindMySql) << "SERVER=db.local;PORT=3307;DATABASE=vostrel;"
                               << "admin"
                               << "Пароль-1";
        QTest::newRow("MySQL password with ; and \"") << int(KindMySql) << "SERVER=db.local;PORT=3307;DATABASE=vostrel;"
                                                      << "admin"
                                                      << "a;b\"c}";
        QTest::newRow("Oracle") << int(KindOracle) << "ORCL"
                                << "scott"
                                << "tiger";
    }
    void AddedDatabasesFillTheSlots() {
        QFETCH(int, kind);
        QFETCH(QString, location);
        QFETCH(QString, user);
        QFETCH(QString, password);
        const TTestFolders folders;
        TBaseEntry base;
        base.Name = QString("Новая ") + QTest::currentDataTag();
        base.Kind = kind;
        base.File = "/data/мастерская.sqlite";
        base.Server = "db.local";
        base.Port = 3307;
        base.Database = "vostrel";
        base.DataSource = "ORCL";
        base.UserName = user;
        TDialogPilot pilot(
            {Click("cmdAdd"), FillBase(base, QString("portvane-add-") + QTest::currentDataTag()), Choose(0, password)});
        TDllString record = ChoiceRecord();
        record.SetSlot(5, "stale provider");
        std::int32_t kindOut = -1;
        QVERIFY(BasaSelect(&record, &kindOut));
        QCOMPARE(pilot.StepsDone(), 3);
        QCOMPARE(pilot.Unexpected(), QStringList());
        QCOMPARE(kindOut, kind);
        QCOMPARE(record.GetSlot(1), QString("Vostrel - Quarnel"));
        QCOMPARE(record.GetSlot(2), location);
        QCOMPARE(record.GetSlot(3), kind == KindFileDatabase ? QString() : user);
        QCOMPARE(record.GetSlot(4), password);
        QCOMPARE(record.GetSlot(5), QString());
        QCOMPARE(record.GetSlot(6), QString());
        // Remembered, without the password.
        const QList<TBaseEntry> saved = ReadBaseList(folders.BaseListIni());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].Location(), location);
        QFile file(folders.BaseListIni());
        QVERIFY(file.open(QIODevice::ReadOnly));
        if (!password.isEmpty()) QVERIFY(!QString::fromUtf8(file.readAll()).contains(password));
    }

    void EditAndRemove() {
        const TTestFolders folders;
        WriteBaseList(folders.BaseListIni(), {FileBase("/a.sqlite", "Первая"), FileBase("/b.sqlite", "Вторая")});
        TBaseEntry changed = FileBase("/c.sqlite", "Первая, изменённая");
        TSeenBox confirm;
        TDialogPilot pilot({Click("cmdEdit"), FillBase(changed),
                            [](QWidget* window) {
                                auto* grid = window->findChild<QTreeWidget*>("grdBases");
                                grid->setCurrentItem(grid->topLevelItem(1));
                                Button(window, "cmdDelete")->click();
                            },
                            AnswerBox(&confirm, QMessageBox::Yes, "portvane-remove"), CancelDialog()});
        TDllString record = ChoiceRecord();
        std::int32_t kind = 0;
        QVERIFY(!BasaSelect(&record, &kind));
        QCOMPARE(pilot.StepsDone(), 5);
        QCOMPARE(pilot.Unexpected(), QStringList());
        QCOMPARE(confirm.Text, QString("Удалить базу данных «Вторая» из списка?"));
        const QList<TBaseEntry> saved = ReadBaseList(folders.BaseListIni());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].Name, changed.Name);
        QCOMPARE(saved[0].File, changed.File);
    }

    // Enter right after "Добавить…" takes the base just added; it does not ask for another one.
    void EnterAfterAddingChoosesTheAddedBase() {
        const TTestFolders folders;
        WriteBaseList(folders.BaseListIni(), {FileBase("/a.sqlite", "Первая")});
        TDialogPilot pilot({[](QWidget* window) {
                                QPushButton* add = Button(window, "cmdAdd");
                                add->setFocus();  // where a click with the mouse leaves it
                                add->click();
                            },
                            FillBase(FileBase("/b.sqlite", "Добавленная")),
                            [](QWidget* window) {
                                QWidget* focus = window->focusWidget();
                                QTest::keyClick(focus ? focus : window, Qt::Key_Return);
                            }});
        TDllString record = ChoiceRecord();
        std::int32_t kind = -1;
        QVERIFY(BasaSelect(&record, &kind));
        QCOMPARE(pilot.StepsDone(), 3);
        QCOMPARE(pilot.Unexpected(), QStringList());
        QCOMPARE(record.GetSlot(2), QString("/b.sqlite"));
    }

    void FieldThatBreaksTheAttributesIsRefused() {
        const TTestFolders folders;
        const TBaseEntry base = ServerBase("db;DATABASE=other", "vostrel");
        TSeenBox refusal;
        TDialogPilot pilot(
            {Click("cmdAdd"), FillBase(base), AnswerBox(&refusal, QMessageBox::Ok), CancelDialog(), CancelDialog()});
        TDllString record = ChoiceRecord();
        std::int32_t kind = 0;
        QVERIFY(!BasaSelect(&record, &kind));
        QCOMPARE(pilot.StepsDone(), 5);
        QCOMPARE(refusal.Text, QString("Поле «Сервер» не может содержать символы ; и \"."));
        QVERIFY(ReadBaseList(folders.BaseListIni()).isEmpty());
    }

    // A location over 256 bytes never reaches the record.
    void LongLocationIsRefused() {
        const TTestFolders folders;
        const QString longPath = "/" + QString(150, QChar(0x0444)) + ".sqlite";  // 308 bytes
        WriteBaseList(folders.BaseListIni(), {FileBase(longPath, "Длинная")});
        TSeenBox refusal;
        TDialogPilot pilot({Choose(0), AnswerBox(&refusal, QMessageBox::Ok, "portvane-too-long"), CancelDialog()});
        TDllString record = ChoiceRecord();
        std::int32_t kind = 0;
        QVERIFY(!BasaSelect(&record, &kind));
        QCOMPARE(pilot.StepsDone(), 3);
        QCOMPARE(refusal.Text, QString("Поле «Расположение» длиннее 256 байт и не может быть передано программе."));
        QCOMPARE(record.GetSlot(2), QCoreApplication::applicationFilePath());
    }

    // The library reads the fourth and fifth out-values only when the
    // database's version selects the form that passes them.
    void LoginFormFollowsTheVersion_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("passed");
        QTest::addColumn<bool>("fourthWritten");
        QTest::addColumn<bool>("fifthWritten");
        QTest::newRow("1.117.99, 8 passed") << "1.117.99" << 8 << false << false;
        QTest::newRow("1.117.99, 10 passed") << "1.117.99" << 10 << false << false;
        QTest::newRow("1.118.0, 9 passed") << "1.118.0" << 9 << true << false;
        QTest::newRow("1.125.99, 10 passed") << "1.125.99" << 10 << true << false;
        QTest::newRow("1.126.0, 10 passed") << "1.126.0" << 10 << true << true;
        QTest::newRow("empty version, 8 passed") << "" << 8 << false << false;
    }
    void LoginFormFollowsTheVersion() {
        QFETCH(QString, version);
        QFETCH(int, passed);
        QFETCH(bool, fourthWritten);
        QFETCH(bool, fifthWritten);
        QTemporaryDir dir;
        TVostrelDatabase base(TBackendKind::Sqlite, dir.filePath("v.sqlite"), TVostrelShape::UsersOf(version, Users));
        db::TADOConnection& connection = base.Connection();
        TDialogPilot pilot({LogIn("Мастер", "мастер", "portvane-login")});
        TDllString record;
        std::uint8_t isAdmin = 0x55;
        std::int32_t userKod = -1, groupKod = -1, fourth = -1, fifth = -1;
        const auto pass = Library().PassShow;
        bool accepted = false;
        TImageList& images = module_->ImageList2;
        TdxEditStyleController& style = module_->EditStyleController;
        if (passed == 8)
            accepted = pass(qApp, &connection, &style, &images, &record, &isAdmin, &userKod, &groupKod);
        else if (passed == 9)
            accepted = pass(qApp, &connection, &style, &images, &record, &isAdmin, &userKod, &groupKod, &fourth);
        else
            accepted =
                pass(qApp, &connection, &style, &images, &record, &isAdmin, &userKod, &groupKod, &fourth, &fifth);
        QVERIFY(accepted);
        QCOMPARE(pilot.StepsDone(), 1);
        QCOMPARE(int(isAdmin), 0);
        QCOMPARE(userKod, 2);
        QCOMPARE(groupKod, 2);
        QCOMPARE(fourth, fourthWritten ? 7 : -1);
        QCOMPARE(fifth, fifthWritten ? VersionToNumber(version) : -1);
        QVERIFY(connection.Connected());
    }

    void LoginAdministratorOnTheThirdTry() {
        QTemporaryDir dir;
        TVostrelDatabase base(TBackendKind::Sqlite, dir.filePath("v.sqlite"), TVostrelShape::UsersOf("1.126.0", Users));
        db::TADOConnection& connection = base.Connection();
        TSeenBox first, second;
        TDialogPilot pilot({LogIn("Админ", "x"), AnswerBox(&first, QMessageBox::Ok), LogIn("Админ", "y"),
                            AnswerBox(&second, QMessageBox::Ok), LogIn("Админ", "пароль")});
        TDllString record;
        std::uint8_t isAdmin = 0;
        std::int32_t userKod = 0, groupKod = 0, fourth = 0, fifth = 0;
        QVERIFY(Library().PassShow(qApp, &connection, &module_->EditStyleController, &module_->ImageList2, &record,
                                   &isAdmin, &userKod, &groupKod, &fourth, &fifth));
        QCOMPARE(pilot.StepsDone(), 5);
        QCOMPARE(first.Caption, QString("Вход в систему"));
        QCOMPARE(first.Icon, QMessageBox::Warning);
        QCOMPARE(int(isAdmin), 1);
        QCOMPARE(userKod, 1);
        QCOMPARE(fifth, 1012600);
    }

    void LoginCancelledWritesNothing() {
        QTemporaryDir dir;
        TVostrelDatabase base(TBackendKind::Sqlite, dir.filePath("v.sqlite"), TVostrelShape::UsersOf("1.126.0", Users));
        db::TADOConnection& connection = base.Connection();
        TDialogPilot pilot({CancelDialog()});
        TDllString record;
        std::uint8_t isAdmin = 0x55;
        std::int32_t userKod = -1, groupKod = -1, fourth = -1, fifth = -1;
        QVERIFY(!Library().PassShow(qApp, &connection, &module_->EditStyleController, &module_->ImageList2, &record,
                                    &isAdmin, &userKod, &groupKod, &fourth, &fifth));
        QCOMPARE(pilot.StepsDone(), 1);
        QCOMPARE(int(isAdmin), 0x55);
        QCOMPARE(userKod, -1);
        QCOMPARE(groupKod, -1);
        QCOMPARE(fourth, -1);
        QCOMPARE(fifth, -1);
    }

    void DatabaseWithoutUsers() {
        QTemporaryDir dir;
        TVostrelDatabase base(TBackendKind::Sqlite, dir.filePath("v.sqlite"), TVostrelShape::UsersOf("1.126.0"));
        db::TADOConnection& connection = base.Connection();
        TSeenBox box;
        TDialogPilot pilot({AnswerBox(&box, QMessageBox::Ok)});
        TDllString record;
        std::uint8_t isAdmin = 0;
        std::int32_t userKod = 0, groupKod = 0;
        QVERIFY(!Library().PassShow(qApp, &connection, &module_->EditStyleController, &module_->ImageList2, &record,
                                    &isAdmin, &userKod, &groupKod));
        QCOMPARE(pilot.StepsDone(), 1);
        QCOMPARE(box.Text, QString("В базе данных нет пользователей."));
    }
};

QTEST_MAIN(TestPortvaneEntries)
#include "tst_PortvaneEntries.moc"
