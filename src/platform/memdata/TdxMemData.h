#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// The key map of a transfer: an in-memory table of (TableName, ValueOld,
// ValueNew) rows, appended only.
//
// Lookups are exact matches on (TableName, ValueOld) or (TableName, ValueNew)
// and give the first appended row that matches, the same answer a scan from
// the first row would give, in constant time: each table name has two hash
// indexes of its own, from a value to the first row holding it. Keeping the
// tables apart keeps the index of a small table small, and so in the cache,
// however many rows the large ones hold.
//
// Appending, looking up and reading rows need the table to be open; a closed
// table raises std::logic_error. Closing keeps the rows; Clear() empties it.
class TdxMemData {
public:
    static constexpr int TableNameSize = 100;   // characters of TableName kept

    struct TRow {
        QString TableName;
        qint32 ValueOld = 0;
        qint32 ValueNew = 0;
    };

    bool Active() const { return active_; }
    void Open() { active_ = true; }
    void Close() { active_ = false; }

    void Clear();
    int RecordCount() const { return static_cast<int>(rows_.size()); }
    const TRow& Row(int index) const;           // in the order appended

    // Appends one row; a TableName longer than TableNameSize is cut there.
    void Append(const QString& tableName, qint32 valueOld, qint32 valueNew);

    // Index of the first row with this pair, or nullopt.
    std::optional<int> FindOld(const QString& tableName, qint32 valueOld) const;
    std::optional<int> FindNew(const QString& tableName, qint32 valueNew) const;

private:
    struct TTableIndex {
        QHash<qint32, int> ByOld;
        QHash<qint32, int> ByNew;
    };

    void RequireActive() const;
    const TTableIndex* IndexOf(const QString& tableName) const;
    static std::optional<int> Find(const QHash<qint32, int>& index, qint32 value);

    bool active_ = false;
    std::vector<TRow> rows_;
    QHash<QString, TTableIndex> tables_;
};
