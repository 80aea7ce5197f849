#include "DatabaseChoice.h"

#include "DGlobal.h"
#include "EDatabaseError.h"
#include "TADOConnection.h"

std::optional<TBasa> ChooseDatabase(QApplication* application, const TPortvane& portvane) {
    TDllString record;
    record.SetSlot(1, "Vostrel - Quarnel");
    record.SetSlot(2, ExePath);
    std::int32_t kind = 0;
    if (!portvane.BasaSelect(application, &DataGlobal->EditStyleController, &DataGlobal->ImageList2, &record, &kind))
        return std::nullopt;
    TBasa basa;
    basa.Location = record.GetSlot(2);
    basa.UserName = record.GetSlot(3);
    basa.Password = record.GetSlot(4);
    basa.Kind = kind;
    basa.Provider = record.GetSlot(5);
    basa.Driver = record.GetSlot(6);
    return basa;
}

bool ConnectOrShowError(db::TADOConnection& connection, const TBasa& basa) {
    try {
        if (connection.Connected()) connection.Close();
        connection.SetConnectionString(BuildConnectionString(basa));
        connection.Open();
        return true;
    } catch (const db::EDatabaseError& error) {
        ApplicationMessageBox("Не могу соединиться с базой данных.\r\n(" + error.Message() + ")",
                              StartupErrorCaption, mb::Ok | mb::IconWarning);
        return false;
    }
}
