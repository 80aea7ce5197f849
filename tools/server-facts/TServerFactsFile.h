#pragma once

#include <QList>
#include <QString>

// The facts file of a throwaway test server (scripts/test-db) or test cluster
// (scripts/test-cluster): a shell fragment of "export <prefix>…=value" lines,
// with the prefix QUARNEL_MARIADB_ or QUARNEL_CLUSTER_. Missing file or keys
// leave the fields empty.
struct TServerFactsFile {
    QString Host;
    int Port = 0;      // <prefix>PORT
    QList<int> Ports;  // <prefix>PORTS, blank-separated: one per cluster node
    QString User;
    QString Password;

    static TServerFactsFile Read(const QString& path, const QString& prefix = "QUARNEL_MARIADB_");
};
