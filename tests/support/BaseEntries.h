#pragma once

#include "TBaseList.h"

#include <QString>

// Databases of the remembered list as the tests write it.
// A file database, "Мастерская" unless named.
TBaseEntry FileBase(const QString& file, const QString& name = "Мастерская");
// A MySQL database named "Сервер"; port 0: the list's default.
TBaseEntry ServerBase(const QString& server, const QString& database, const QString& userName = QString(),
                      int port = 0);
