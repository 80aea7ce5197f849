#include "StartupSequence.h"

#include "DGlobal.h"
#include "DatabaseChoice.h"
#include "EDatabaseError.h"
#include "procAdmin.h"
#include "procFolderPath.h"

#include <QApplication>
#include <QWidget>
#include <memory>
#include <optional>

namespace {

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

// Calls the login form of parameterCount (8, 9 or 10) parameters with that
// many out-values; *isAdmin is the administrator flag.
bool CallPassShow(const TPortvane& portvane, int parameterCount, QApplication* application, TDllString* record,
                  std::uint8_t* isAdmin) {
    std::int32_t second = 0, third = 0, fourth = 0, fifth = 0;
    TDataGlobal& module = *DataGlobal;
    const auto pass = [&](auto... extra) {
        return portvane.PassShow(application, &module.ADOConnection1, &module.EditStyleController, &module.ImageList2,
                                 record, isAdmin, &second, &third, extra...);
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
        ApplicationMessageBox("Путь к программе длиннее 256 байт:\n" + ExePath, StartupErrorCaption,
                              mb::Ok | mb::IconWarning);
        return 1;
    }

    const std::optional<TBasa> chosen = ChooseDatabase(&application, portvane);
    if (!chosen) return 0;
    SourceBasa = *chosen;
    if (!ConnectOrShowError(DataGlobal->ADOConnection1, SourceBasa)) return 0;

    TDllString loginRecord;
    std::int32_t version = 0;
    try {
        version = VersionToNumber(ReadDatabaseVersion());
    } catch (const db::EDatabaseError& error) {
        DataGlobal->ADOConnection1.Close();
        ApplicationMessageBox("Не могу прочитать версию базы данных.\r\n(" + error.Message() + ")", StartupErrorCaption,
                              mb::Ok | mb::IconWarning);
        return 0;
    }
    std::uint8_t isAdmin = 0;
    if (!CallPassShow(portvane, LoginParameterCount(version), &application, &loginRecord, &isAdmin)) return 0;
    if (isAdmin == 0) {
        DataGlobal->ADOConnection1.Close();
        ApplicationMessageBox(AdminOnlyRefusal, StartupErrorCaption, mb::Ok | mb::IconWarning);
        return 0;
    }
    mainWindow->show();
    application.exec();
    return 0;
}
