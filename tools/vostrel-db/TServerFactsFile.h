#pragma once

#include <QString>

// The facts file of the throwaway test server (scripts/test-db): a shell
// fragment of "export QUARNEL_MARIADB_…=value" lines. Missing file or keys
// leave the fields empty.
struct TServerFactsFile {
    QString Host;
    int Port = 0;
    QString User;
    QString Password;

    static TServerFactsFile Read(const QString& path);
};
