#pragma once

#include "procAdmin.h"
#include "proc_dll_share.h"

#include <optional>

class QApplication;
namespace db {
class TADOConnection;
}

// The start-up library's database choice, as the program asks for it: the
// record names the program ("Vostrel - Quarnel") and its path (ExePath);
// the library's answer fills all six fields of the database. None when the
// choice was cancelled. DataGlobal gives the style and the images.
std::optional<TBasa> ChooseDatabase(QApplication* application, const TPortvane& portvane);

// Opens `connection` on `basa`, closing it first when it is open. When it
// cannot, shows "Не могу соединиться с базой данных." with the database's
// message (caption "Vostrel - Quarnel Ошибка", OK, warning) and returns false.
bool ConnectOrShowError(db::TADOConnection& connection, const TBasa& basa);
