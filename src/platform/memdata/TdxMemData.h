#pragma once

#include "TKeyIndex.h"

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

// The key map of a transfer: an in-memory table of (TableName, ValueOld,
// ValueNew) rows, appended only.
//
// Lookups are exact matches on (TableName, ValueOld) or (TableName, ValueNew)
// and give the first appended row that matches, the same answer a scan from
// the first row would give, in constant time: each table name has two key
// indexes of its own (TKeyIndex), from a value to the first row holding it.
// Keeping the tables apart keeps the index of a small table small, and so in
// the cache, however many rows the large ones hold.
//
// The engine asks with the same few name strings over and over (one per link
// of a table, Basa has nine); the last names asked are remembered by the
// string's storage with the table found, or none, so those lookups do not
// hash the name again. A remembered name holds a share of its storage, so a
// caller that changes its string gets a copy of its own first and is looked
// up afresh; a new table forgets the names that found none.
//
// A caller that asks about one table many times resolves its name once
// (Table()) and asks with the handle, which answers as the name would.
//
// Appending, looking up and reading rows need the table to be open; a closed
// table raises std::logic_error. Closing keeps the rows; Clear() empties it.
class TdxMemData {
    struct TTableIndex;

public:
    static constexpr int TableNameSize = 100;  // characters of TableName kept

    struct TRow {
        QString TableName;
        qint32 ValueOld = 0;
        qint32 ValueNew = 0;
    };

    // One table name, resolved: valid until Clear().
    class TTable {
    private:
        friend class TdxMemData;
        TTableIndex* Found = nullptr;     // of the name as asked
        TTableIndex* Appended = nullptr;  // of the name as appended (cut to TableNameSize)
        QString Name;
    };

    bool Active() const { return active_; }
    void Open() { active_ = true; }
    void Close() { active_ = false; }

    void Clear();
    int RecordCount() const { return static_cast<int>(rows_.size()); }
    const TRow& Row(int index) const;  // in the order appended

    // Appends one row; a TableName longer than TableNameSize is cut there.
    void Append(const QString& tableName, qint32 valueOld, qint32 valueNew);

    // Index of the first row with this pair, or nullopt.
    std::optional<int> FindOld(const QString& tableName, qint32 valueOld) const;
    std::optional<int> FindNew(const QString& tableName, qint32 valueNew) const;

    TTable Table(const QString& tableName);
    void Append(const TTable& table, qint32 valueOld, qint32 valueNew);
    std::optional<int> FindOld(const TTable& table, qint32 valueOld) const;
    std::optional<int> FindNew(const TTable& table, qint32 valueNew) const;
    // Row(*FindOld(table, valueOld)).ValueNew, without reading the row.
    std::optional<qint32> NewOfOld(const TTable& table, qint32 valueOld) const;

private:
    struct TTableIndex {
        TKeyIndex ByOld;
        TKeyIndex ByNew;
    };
    struct THashName {
        size_t operator()(const QString& name) const { return qHash(name); }
    };
    struct TRecentTable {
        QString Name;
        bool Used = false;
        TTableIndex* Index = nullptr;  // none: no such table yet
    };

    void RequireActive() const;
    TTableIndex* IndexOf(const QString& tableName) const;
    TTableIndex& Created(const QString& tableName);
    void Append(TTableIndex& index, const QString& tableName, qint32 valueOld, qint32 valueNew);

    bool active_ = false;
    std::vector<TRow> rows_;
    // Node-based, so that the remembered tables stay where they are.
    std::unordered_map<QString, TTableIndex, THashName> tables_;
    mutable std::array<TRecentTable, 16> recent_;
};
