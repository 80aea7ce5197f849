#pragma once

#include "TStatementFloor.h"

struct st_mysql;

namespace bench {

struct TMariaDbLogin {
    QString Host;
    int Port = 0;
    QString User;
    QString Password;
};

// The floor on MariaDB: the C client library over TCP, as the ODBC driver
// connects, with server-side prepared statements throughout.
class TMariaDbFloor : public TStatementFloor {
public:
    TMariaDbFloor(const TMariaDbLogin& login, const QString& sourceDatabase, const QString& destDatabase,
                  bool commitEachRow = false);
    ~TMariaDbFloor() override;

    void BeginTrans() override;
    void CommitTrans() override;

private:
    bool HasTable(const QString& table) override;
    void Empty(const QString& table) override;
    void Copy(const TFloorStep& step) override;

    st_mysql* source_ = nullptr;
    st_mysql* dest_ = nullptr;
};

}  // namespace bench
