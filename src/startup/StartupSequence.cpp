#include "StartupSequence.h"

#include "DGlobal.h"
#include "EDatabaseError.h"
#include "procAdmin.h"
#include "procFolderPath.h"

#include <QApplication>
#include <QWidget>
#include <memory>
#include <optional>

namespace {

const QString ErrorCaption = QStringLiteral("Vostrel - Quarnel Ошибка");

// DataGlobal from its creation to the end of the sequence.
class TDataModuleLifetime {
public:
    TDataModuleLifetime() { DataGlobal = new TDataGlobal(); }
    ~TDataModuleLifetime() {
        delete DataGlobal;
        DataGlobal = nullptr;
    }
    TDataModuleLifetime(const TDataModuleLifetime&) = delete;
    TDataModuleLifetime& operator=(const TDataModuleLifetime&) = delete;
};

// Fills SourceBasa through the library's database choice; false when none was chosen.
bool ChooseSourceDatabase(QApplication& application, const TPortvane& portvane) {
    TDllString record;
    record.SetSlot(1, "Vostrel - Quarnel");
    record.SetSlot(2, ExePath);
    std::int32_t kind = 0;
    if (!portvane.BasaSelect(&application, &DataGlobal->EditStyleController, &DataGlobal->ImageList2, &record,
                             &kind))
        return false;
    SourceBasa.Location = record.GetSlot(2);
    SourceBasa.UserName = record.GetSlot(3);
    SourceBasa.Password = record.GetSlot(4);
    SourceBasa.Kind = kind;
    SourceBasa.Provider = record.GetSlot(5);
    SourceBasa.Driver = record.GetSlot(6);
    return true;
}

// Opens ADOConnection1 on SourceBasa; the database's message when it cannot.
bool ConnectSource() {
    db::TADOConnection& connection = DataGlobal->ADOConnection1;
    try {
        if (connection.Connected()) connection.Close();
        connection.SetConnectionString(BuildConnectionString(SourceBasa));
        connection.Open();
        return true;
    } catch (const db::EDatabaseError& error) {
        ApplicationMessageBox("Не могу соединиться с базой данных.\r\n(" + error.Message() + ")", ErrorCaption,
                              mb::Ok | mb::IconWarning);
        return false;
    }
}

// Calls the login form of parameterCount (8, 9 or 10) parameters with that
// many out-values; *isAdmin is the administrator flag.
bool CallPassShow(const TPortvane& portvane, int parameterCount, QApplication* application, TDllString* record,
                  std::uint8_t* isAdmin) {
    std::int32_t second = 0, third = 0, fourth = 0, fifth = 0;
    TDataGlobal& module = *DataGlobal;
    const auto pass = [&](auto... extra) {
        return portvane.PassShow(application, &module.ADOConnection1, &module.EditStyleController,
                                 &module.ImageList2, record, isAdmin, &second, &third, extra...);
    };
    switch (parameterCount) {
    case 8: return pass();
    case 9: return pass(&fourth);
    default: return pass(&fourth, &fifth);
    }
}

}  // namespace

int RunStartupSequence(QApplication& application, const TPortvane& portvane,
                       const TMainWindowFactory& createMainWindow) {
    std::optional<TDataModuleLifetime> dataModule;  // outlives the main window, whose query uses it
    const std::unique_ptr<QWidget> mainWindow(createMainWindow());
    dataModule.emplace();

    ProgramTitle = "Vostrel - Quarnel v1.13";
    OptionsIniPath = TFolderPath(&application).OptionsIni;
    ExePath = QCoreApplication::applicationFilePath();
    if (!FitsSlot(ExePath)) {
        ApplicationMessageBox("Путь к программе длиннее 256 байт:\n" + ExePath, ErrorCaption,
                              mb::Ok | mb::IconWarning);
        return 1;
    }

    if (!ChooseSourceDatabase(application, portvane)) return 0;
    if (!ConnectSource()) return 0;

    TDllString loginRecord;
    std::int32_t version = 0;
    try {
        version = VersionToNumber(ReadDatabaseVersion());
    } catch (const db::EDatabaseError& error) {
        DataGlobal->ADOConnection1.Close();
        ApplicationMessageBox("Не могу прочитать версию базы данных.\r\n(" + error.Message() + ")", ErrorCaption,
                              mb::Ok | mb::IconWarning);
        return 0;
    }
    std::uint8_t isAdmin = 0;
    if (!CallPassShow(portvane, LoginParameterCount(version), &application, &loginRecord, &isAdmin)) return 0;
    if (isAdmin == 0) {
        DataGlobal->ADOConnection1.Close();
        ApplicationMessageBox("Доступ разрешен только с администраторскими правами.", ErrorCaption,
                              mb::Ok | mb::IconWarning);
        return 0;
    }
    mainWindow->show();
    application.exec();
    return 0;
}
