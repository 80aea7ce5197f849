#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

// Our version of the Vostrel database: every table of the transfer plan with
// its key, its link and self-link columns (from the plan) and the data
// columns of the catalogue (VostrelColumns.cpp), for SQLite and MariaDB.
namespace vostrel {

enum class TColumnKind {
    Key,       // kod: auto-increment integer primary key
    Link,      // a key of another table (or, in PartsNaklad, of its own)
    SelfLink,  // a key of the same table, rewritten in the transfer's second pass
    Integer,
    Varchar,    // Length characters
    FixedChar,  // Length characters, fixed
    Memo,
    DateTime,
    Money,     // DECIMAL(12,2)
    Quantity,  // DOUBLE
    Flag,      // BOOLEAN
};

// What a data column holds, for the generator of realistic rows.
enum class TValueRole {
    None,
    Name,  // the row's name; its words depend on the table
    PersonName,
    Phone,
    Address,
    Email,
    Inn,
    SerialNumber,
    Imei,
    Article,
    Barcode,
    Problem,
    Appearance,
    Equipment,
    Note,
    DocNumber,
    Price,
    Amount,
    Rate,
    Percent,
    Count,
    Date,
    Flag,
    SmallNumber,
    Code,
    Word,
    Version,
    PasswordHash,
};

struct TDataColumn {
    const char* Name;
    TColumnKind Kind;
    int Length;
    TValueRole Role;
};

// The data columns of one plan table, in column order after kod.
struct TCatalogueTable {
    const char* Table;
    std::vector<TDataColumn> Columns;
};
const std::vector<TCatalogueTable>& DataColumnCatalogue();

struct TSchemaColumn {
    QString Name;
    TColumnKind Kind = TColumnKind::Integer;
    int Length = 0;
    TValueRole Role = TValueRole::None;
    QString RefTable;         // plan spelling of the referred table (links and self-links)
    bool ForeignKey = false;  // constrained when foreign keys are wanted
};

struct TSchemaTable {
    QString Name;  // the plan's spelling
    int Step = 0;
    std::vector<TSchemaColumn> Columns;  // kod first

    const TSchemaColumn* FindColumn(const QString& name) const;  // ignores letter case
};

struct TSchemaOptions {
    qint32 Version = 0;        // version number; gates above it leave tables and links out
    bool Optional = true;      // the probed tables
    bool ForeignKeys = false;  // MariaDB only
};

// The tables of that version, in plan order. Raises std::logic_error when the
// catalogue and the plan disagree (a plan table without data columns, a data
// column that repeats a link).
std::vector<TSchemaTable> BuildSchema(const TSchemaOptions& options);

enum class TDialect { Sqlite, MariaDb };

// The name a table has in the database. MariaDB keeps table names as
// written and compares them case-sensitively on Linux, while the transfer
// sends them lower-cased, so MariaDB tables are named in lower case (as a
// server with lower_case_table_names=1 stores them). Columns keep their case.
QString SqlTableName(const QString& table, TDialect dialect);

// CREATE TABLE for one table; under MariaDB with ForeignKey columns it
// carries their constraints (ON DELETE SET NULL).
QString CreateTableSql(const TSchemaTable& table, TDialect dialect);

// Statements that create a database's tables in plan order.
std::vector<QString> CreateSchemaSql(const std::vector<TSchemaTable>& tables, TDialect dialect);

// Quoted identifier of the dialect.
QString QuoteName(const QString& name, TDialect dialect);

// The version text of the newest version whose gates our schema knows.
inline constexpr const char* NewestVersion = "1.139.0";

}  // namespace vostrel
