#include "BaseEntries.h"

#include "procAdmin.h"

TBaseEntry FileBase(const QString& file, const QString& name) {
    TBaseEntry base;
    base.Name = name;
    base.File = file;
    return base;
}

TBaseEntry ServerBase(const QString& server, const QString& database, const QString& userName, int port) {
    TBaseEntry base;
    base.Name = "Сервер";
    base.Kind = KindMySql;
    base.Server = server;
    if (port != 0) base.Port = port;
    base.Database = database;
    base.UserName = userName;
    return base;
}
