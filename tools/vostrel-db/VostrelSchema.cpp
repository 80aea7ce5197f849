/*
 * Turns the transfer plan and the column catalogue into table descriptions, and those into CREATE
 * TABLE statements for SQLite or MariaDB. BuildSchema walks the plan once, leaves out what the
 * version or the options exclude, and knows nothing of SQL. CreateSchemaSql then hands its tables
 * one by one to CreateTableSql, where the dialect decides types, quoting and the case of table
 * names. Plan order is kept throughout, and a foreign key is granted only towards a table already
 * built, so the referred table is created before the constraint that needs it.
 */
#include "VostrelSchema.h"

#include "TValueRules.h"
#include "TransferPlan.h"

#include <QStringList>
#include <stdexcept>

namespace vostrel {

namespace {

// Both databases compare column names without regard to case, so names differing only in case must
// count as the same here too.
bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

const TCatalogueTable& CatalogueEntry(const char* table) {
    for (const TCatalogueTable& entry : DataColumnCatalogue())
        if (SameName(entry.Table, table)) return entry;
    // Throwing keeps a plan table from being created without its data columns.
    throw std::logic_error(std::string("no data columns for table ") + table);
}

bool HasTable(const std::vector<TSchemaTable>& tables, const QString& name) {
    for (const TSchemaTable& table : tables)
        if (SameName(table.Name, name)) return true;
    return false;
}

// A constraint where the product keeps referential integrity: not on the
// links that legitimately hold 0, not on references into the table itself
// (PartsNaklad's kodnak1/kodnak2 point at invoices copied later), and only
// when the referred table exists.
bool WantsForeignKey(const QString& table, const TPlanLink& link, const std::vector<TSchemaTable>& created) {
    if (ValueRules::IsZeroLinkException(table, link.Column)) return false;
    if (SameName(table, link.Table)) return false;
    // The list holds only tables finished before the current one, so a link to a later or left-out
    // table gets no constraint.
    return HasTable(created, link.Table);
}

// ForeignKey stays false here; BuildSchema alone switches it on, and only for links.
TSchemaColumn MakeColumn(const QString& name, TColumnKind kind, int length = 0, TValueRole role = TValueRole::None,
                         const QString& refTable = QString()) {
    TSchemaColumn column;
    column.Name = name;
    column.Kind = kind;
    column.Length = length;
    column.Role = role;
    column.RefTable = refTable;
    return column;
}

// Every column passes through here, so a name can occur only once in a table. A catalogue column
// that repeats a link is caught when the link is added, because data columns go in first.
void AddColumn(TSchemaTable& table, TSchemaColumn column) {
    if (table.FindColumn(column.Name))
        throw std::logic_error(
            QString("column %1 of table %2 is defined twice").arg(column.Name, table.Name).toStdString());
    table.Columns.push_back(std::move(column));
}

QString ColumnType(const TSchemaColumn& column, TDialect dialect) {
    const bool maria = dialect == TDialect::MariaDb;
    switch (column.Kind) {
    // SQLite allows AUTOINCREMENT only on a column declared INTEGER PRIMARY KEY, so the key is
    // complete here. For MariaDB, CreateTableSql adds the PRIMARY KEY clause.
    case TColumnKind::Key: return maria ? "INT NOT NULL AUTO_INCREMENT" : "INTEGER PRIMARY KEY AUTOINCREMENT";
    case TColumnKind::Link:
    case TColumnKind::SelfLink:
    // Links share the key's INT type, which InnoDB requires of a foreign key, and must accept NULL
    // for ON DELETE SET NULL to work.
    case TColumnKind::Integer: return maria ? "INT NULL" : "INTEGER";
    case TColumnKind::Varchar: return QString("VARCHAR(%1)").arg(column.Length);
    case TColumnKind::FixedChar: return QString("CHAR(%1)").arg(column.Length);
    case TColumnKind::Memo: return "TEXT";
    case TColumnKind::DateTime: return "DATETIME";
    case TColumnKind::Money: return "DECIMAL(12,2)";
    case TColumnKind::Quantity: return "DOUBLE";
    case TColumnKind::Flag: return "BOOLEAN";
    }
    // The switch has no default, so a compiler can warn about a kind that was added but not
    // handled.
    throw std::logic_error("unknown column kind");
}

}  // namespace

// The pointer refers into Columns and becomes invalid once a column is added; null means that
// there is no such column.
const TSchemaColumn* TSchemaTable::FindColumn(const QString& name) const {
    for (const TSchemaColumn& column : Columns)
        if (SameName(column.Name, name)) return &column;
    return nullptr;
}

std::vector<TSchemaTable> BuildSchema(const TSchemaOptions& options) {
    std::vector<TSchemaTable> tables;
    for (const TPlanStep& step : TransferPlan()) {
        if (!PassesGate(step.Gate, options.Version)) continue;
        // Without the optional tables, probed steps vanish, but links to them in other tables keep
        // their columns and merely lose the constraint.
        if (step.Probe && !options.Optional) continue;
        TSchemaTable table;
        table.Name = step.Table;
        table.Step = step.Number;
        AddColumn(table, MakeColumn(PlanKeyField, TColumnKind::Key));
        for (const TDataColumn& data : CatalogueEntry(step.Table).Columns)
            AddColumn(table, MakeColumn(data.Name, data.Kind, data.Length, data.Role));
        for (const TPlanLink& link : step.Links) {
            // A link has a gate of its own, so a table can exist in a version that still lacks one
            // of its link columns.
            if (!PassesGate(link.Gate, options.Version)) continue;
            TSchemaColumn column = MakeColumn(link.Column, TColumnKind::Link, 0, TValueRole::None, link.Table);
            column.ForeignKey = options.ForeignKeys && WantsForeignKey(table.Name, link, tables);
            AddColumn(table, std::move(column));
        }
        // Self-links record their own table as RefTable but are never marked as foreign keys.
        for (const char* selfLink : step.SelfLinks)
            AddColumn(table, MakeColumn(selfLink, TColumnKind::SelfLink, 0, TValueRole::None, step.Table));
        tables.push_back(std::move(table));
    }
    return tables;
}

// A quote character inside the name is doubled, so a`b becomes `a``b` under MariaDB. The copy is
// needed because replace() changes the string in place.
QString QuoteName(const QString& name, TDialect dialect) {
    if (dialect == TDialect::MariaDb) return "`" + QString(name).replace("`", "``") + "`";
    return "\"" + QString(name).replace("\"", "\"\"") + "\"";
}

QString SqlTableName(const QString& table, TDialect dialect) {
    return dialect == TDialect::MariaDb ? table.toLower() : table;
}

// The clauses are collected in a list and joined with commas, so none is left dangling whichever
// of them are present. The REFERENCES name goes through SqlTableName like the table's own;
// otherwise the two could differ in case.
QString CreateTableSql(const TSchemaTable& table, TDialect dialect) {
    const QString tableName = SqlTableName(table.Name, dialect);
    QStringList lines;
    for (const TSchemaColumn& column : table.Columns)
        lines << "  " + QuoteName(column.Name, dialect) + " " + ColumnType(column, dialect);
    if (dialect == TDialect::MariaDb) {
        lines << "  PRIMARY KEY (" + QuoteName(PlanKeyField, dialect) + ")";
        for (const TSchemaColumn& column : table.Columns) {
            // The constraint's name includes the table, so equally named link columns in two
            // tables do not clash: column X of PartsNaklad gives fk_partsnaklad_x.
            if (!column.ForeignKey) continue;
            // The transfer empties referred tables before the tables that refer
            // to them; SET NULL lets those deletes run on a filled destination
            // and keeps the rows of steps that a run leaves out.
            lines << QString("  CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%4) ON DELETE SET NULL")
                         .arg(QuoteName(("fk_" + tableName + "_" + column.Name).toLower(), dialect),
                              QuoteName(column.Name, dialect),
                              QuoteName(SqlTableName(column.RefTable, dialect), dialect),
                              QuoteName(PlanKeyField, dialect));
        }
    }
    QString sql = "CREATE TABLE " + QuoteName(tableName, dialect) + " (\n" + lines.join(",\n") + "\n)";
    // The engine is named outright because the constraints depend on it: InnoDB enforces foreign
    // keys.
    if (dialect == TDialect::MariaDb) sql += " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
    return sql;
}

// Run the statements in the order returned; a constraint refers to a table from an earlier
// statement.
std::vector<QString> CreateSchemaSql(const std::vector<TSchemaTable>& tables, TDialect dialect) {
    std::vector<QString> statements;
    for (const TSchemaTable& table : tables) statements.push_back(CreateTableSql(table, dialect));
    return statements;
}

}  // namespace vostrel
