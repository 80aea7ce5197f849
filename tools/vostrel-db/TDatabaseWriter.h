#pragma once

#include "VostrelSchema.h"

#include <QString>
#include <string>
#include <vector>

namespace vostrel {

// One value of a generated row. Text and dates are UTF-8; a date is
// "yyyy-MM-dd HH:mm:ss".
struct TCell {
    enum Kind { Null, Integer, Real, Text, Date, Boolean };
    Kind Type = Null;
    qint64 Int = 0;
    double Float = 0.0;
    std::string Str;

    static TCell OfNull() { return {}; }
    static TCell OfInt(qint64 v) { return {Integer, v, 0.0, {}}; }
    static TCell OfReal(double v) { return {Real, 0, v, {}}; }
    static TCell OfText(std::string v) { return {Text, 0, 0.0, std::move(v)}; }
    static TCell OfDate(std::string v) { return {Date, 0, 0.0, std::move(v)}; }
    static TCell OfBool(bool v) { return {Boolean, v ? 1 : 0, 0.0, {}}; }
};

// Where a new database is written: its tables, then rows table by table.
// All writing happens in one transaction, committed by Finish(); a writer
// destroyed before Finish() leaves nothing usable behind.
class TDatabaseWriter {
public:
    virtual ~TDatabaseWriter() = default;
    virtual TDialect Dialect() const = 0;

    virtual void CreateTables(const std::vector<TSchemaTable>& tables) = 0;

    // Rows of one table, every cell given for every column of `columns`.
    virtual void BeginRows(const TSchemaTable& table, const std::vector<QString>& columns) = 0;
    virtual void AddRow(const std::vector<TCell>& row) = 0;
    virtual void EndRows() = 0;

    virtual void Finish() = 0;
};

}  // namespace vostrel
