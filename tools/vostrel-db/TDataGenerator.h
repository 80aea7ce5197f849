#pragma once

#include "TDatabaseWriter.h"

#include <QString>
#include <vector>

namespace vostrel {

// The two accounts that can log in to a generated database.
inline constexpr const char* AdminLogin = "admin";
inline constexpr const char* UserLogin = "priem";

struct TGenerateOptions {
    qint64 Rows = 0;  // about this many rows in all
    quint64 Seed = 1;
    double BadLinkShare = 0.05;   // links holding 0, NULL or a key that no row has (constrained links: NULL)
    bool Anomalies = true;        // key gaps, zero and negative DataGotovPre, empty texts
    bool OnlyLoginUsers = false;  // SpUsers holds the two login accounts and nobody else
    QString VersionText;          // system.Ver
    QString AdminPasswordHash;    // PasswordHash of the accounts; empty: NULL (cannot log in)
    QString UserPasswordHash;
};

struct TTableRowCount {
    QString Table;
    qint64 Rows = 0;
};

// Creates the tables on `writer` and fills them, the same rows for the same
// options, then finishes the writer. Rows are spread as in a working shop:
// most in Basa, BasaParts, Kassa, PartsNakladCon and TableLog. Besides valid
// references the links hold the bad share of 0, NULL and dangling keys;
// self-links form trees several levels deep; PartsNaklad's kodnak1/kodnak2
// point to larger and smaller keys alike. With anomalies, keys have gaps (as
// after deleted rows), Basa.DataGotovPre holds day 0 and negative dates,
// and Basa's texts hold empty strings.
std::vector<TTableRowCount> GenerateDatabase(TDatabaseWriter& writer, const std::vector<TSchemaTable>& tables,
                                             const TGenerateOptions& options);

// The tables and the one row of system, then finishes the writer.
void CreateEmptyDatabase(TDatabaseWriter& writer, const std::vector<TSchemaTable>& tables, const QString& versionText);

}  // namespace vostrel
