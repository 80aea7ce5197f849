/*
 * Copies tables between two SQLite files straight through the C library. The base class's Run
 * calls HasTable, Empty and Copy in that order; Copy inserts row by row, asks for the key each row
 * got and records it in the key map that later tables' links read. A table must therefore be
 * copied before those that refer to it, with the same object. Self-links wait for a second pass,
 * when the new keys are known. Unless commitEachRow is set, the caller opens and commits the
 * transaction.
 */
#include "TSqliteFloor.h"

#include "BenchSupport.h"
#include "TSqliteBackend.h"

#include <algorithm>
#include <map>
#include <memory>
#include <sqlite3.h>

namespace bench {

namespace {

// Call it before any other use of db, since sqlite3_errmsg describes the latest call alone.
[[noreturn]] void Refuse(sqlite3* db, const QString& what) {
    Fail("floor: " + what + ": " + QString::fromUtf8(sqlite3_errmsg(db)));
}

sqlite3* OpenFile(const QString& file) {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database; with
    // SQLITE_OPEN_NOMUTEX a connection must stay with one thread at a time.
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        Refuse(db, "cannot open " + file);
    return db;
}

void Exec(sqlite3* db, const QString& sql) {
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) Refuse(db, sql);
}

class TStmt {
public:
    TStmt(sqlite3* db, const QString& sql) : db_(db), sql_(sql) {
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt_, nullptr) != SQLITE_OK) Refuse(db, sql);
    }
    ~TStmt() { sqlite3_finalize(stmt_); }
    TStmt(const TStmt&) = delete;
    TStmt& operator=(const TStmt&) = delete;

    sqlite3_stmt* Get() const { return stmt_; }

    bool Step()  // true on a row
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) Refuse(db_, sql_);
        return false;
    }
    void Check(int rc) const {
        if (rc != SQLITE_OK) Refuse(db_, sql_);
    }
    // Bindings survive a reset, so the next row must bind every parameter again; BindColumn does
    // so for NULL too. The result can be ignored because Step has already reported a failure.
    void Reset() { sqlite3_reset(stmt_); }

    QStringList Columns() const {
        QStringList names;
        for (int i = 0; i < sqlite3_column_count(stmt_); ++i) names << QString::fromUtf8(sqlite3_column_name(stmt_, i));
        return names;
    }

private:
    sqlite3* db_;
    QString sql_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Whether a stored date lies at or before day 0 of the OLE calendar
// (1899-12-30 00:00): the text "yyyy-MM-dd[ HH:mm:ss[.zzz]]" the files hold,
// read field by field, or a day count.
bool AtOrBeforeDayZero(sqlite3_value* value) {
    if (sqlite3_value_type(value) != SQLITE_TEXT) return sqlite3_value_double(value) <= 0.0;
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int size = sqlite3_value_bytes(value);
    int parts[7] = {};  // year, month, day, hour, minute, second, millisecond
    int part = 0;
    // Any non-digit ends a field and absent fields stay 0: "1899-12-30" and "1899-12-30 00:00:00"
    // both equal day 0 and give true, while "1899-12-30 00:00:01" gives false.
    for (int i = 0; i < size && part < 7; ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            parts[part] = parts[part] * 10 + (text[i] - '0');
        else
            ++part;
    }
    if (parts[0] == 0) return false;  // not a date: the rule leaves it alone
    const int dayZero[7] = {1899, 12, 30, 0, 0, 0, 0};
    return !std::lexicographical_compare(dayZero, dayZero + 7, parts, parts + 7);
}

// The engine's value for one destination column of the insert.
void BindColumn(const TStmt& insert, int index, const TFloorColumn& column, sqlite3_stmt* source) {
    sqlite3_value* value = sqlite3_column_value(source, column.Source);
    const int type = sqlite3_value_type(value);
    sqlite3_stmt* stmt = insert.Get();
    if (type == SQLITE_NULL) return insert.Check(sqlite3_bind_null(stmt, index));
    if (column.Keys) {
        const qint32 old = sqlite3_value_int(value);
        if (old == 0)
            return insert.Check(column.ZeroToNull ? sqlite3_bind_null(stmt, index)
                                                  : sqlite3_bind_value(stmt, index, value));
        // With keys {5 -> 1}, a link of 5 is written as 1, and a link of 7, which has no recorded
        // key, as NULL.
        const auto found = column.Keys->find(old);
        return insert.Check(found == column.Keys->end() ? sqlite3_bind_null(stmt, index)
                                                        : sqlite3_bind_int(stmt, index, found->second));
    }
    if ((column.EmptyToNull && type == SQLITE_TEXT && sqlite3_value_bytes(value) == 0) ||
        (column.ZeroDate && AtOrBeforeDayZero(value)))
        return insert.Check(sqlite3_bind_null(stmt, index));
    insert.Check(sqlite3_bind_value(stmt, index, value));
}

// Keeps NULL apart from 0, which sqlite3_column_int64 would merge; RemapSelfLinks treats the two
// differently.
std::optional<qint64> OptionalInteger(sqlite3_stmt* stmt, int column) {
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(stmt, column);
}

}  // namespace

TSqliteFloor::TSqliteFloor(const QString& sourceFile, const QString& destFile, bool commitEachRow)
    : TStatementFloor(commitEachRow), source_(OpenFile(sourceFile)), dest_(OpenFile(destFile)) {}

TSqliteFloor::~TSqliteFloor() {
    sqlite3_close_v2(dest_);
    sqlite3_close_v2(source_);
}

// SQLite refuses a BEGIN inside a transaction, so with commitEachRow, where Copy begins its own,
// the caller must not hold one open.
void TSqliteFloor::BeginTrans() { Exec(dest_, "BEGIN"); }

void TSqliteFloor::CommitTrans() { Exec(dest_, "COMMIT"); }

bool TSqliteFloor::HasTable(const QString& table) {
    const QByteArray probe = (QString("select kod from ") + table + " where kod=0").toUtf8();
    for (sqlite3* db : {source_, dest_}) {
        sqlite3_stmt* stmt = nullptr;
        // Either a row or none will do: the probe asks whether the table and its kod column exist.
        // After a failed prepare stmt is null, which sqlite3_finalize accepts.
        const bool runs = sqlite3_prepare_v2(db, probe.constData(), -1, &stmt, nullptr) == SQLITE_OK &&
                          sqlite3_step(stmt) != SQLITE_ERROR;
        sqlite3_finalize(stmt);
        if (!runs) return false;
    }
    return true;
}

void TSqliteFloor::Empty(const QString& table) { Exec(dest_, "delete from " + table); }

void TSqliteFloor::Copy(const TFloorStep& step) {
    TStmt select(source_, SourceSelect(step));
    TStmt destSelect(dest_, SourceSelect(step));
    while (destSelect.Step()) {
    }
    const QStringList destColumns = destSelect.Columns();
    std::vector<bool> emptiable;
    for (int i = 0; i < destColumns.size(); ++i) {
        const char* declared = sqlite3_column_decltype(destSelect.Get(), i);
        const db::TFieldType type = db::SqliteDeclaredType(QString::fromUtf8(declared ? declared : ""));
        emptiable.push_back(type == db::ftString || type == db::ftWideString);
    }
    const TFloorTable table = PlanTable(step, select.Columns(), destColumns, emptiable);

    TStmt insert(dest_, InsertText(step, destColumns, table, '"'));
    // Without a kod in the source no key can be recorded, so oldKeys stays empty and the second
    // pass updates nothing.
    std::unique_ptr<TStmt> maxKey;
    if (table.SourceKey >= 0) maxKey = std::make_unique<TStmt>(dest_, QString("select max(kod) from ") + step.Table);
    const bool secondPass = !table.SelfLinks.empty();
    std::vector<qint32> oldKeys;
    std::vector<std::optional<qint64>> selfValues;

    while (select.Step()) {
        if (commitEachRow_) BeginTrans();
        for (size_t i = 0; i < table.Insert.size(); ++i) BindColumn(insert, int(i) + 1, table.Insert[i], select.Get());
        insert.Step();
        insert.Reset();
        if (maxKey) {
            maxKey->Step();
            // The insert left kod to the database, so the row's key is read back as the largest
            // one; this holds while new keys only grow. A null maximum reads as 0 and is not
            // recorded.
            const qint32 newKey = sqlite3_column_int(maxKey->Get(), 0);
            maxKey->Reset();
            const qint32 oldKey = sqlite3_column_int(select.Get(), table.SourceKey);
            if (newKey != 0) table.Keys->emplace(oldKey, newKey);
            if (secondPass) {
                // selfValues is flat, one entry per self-link per row: with two links, row 3
                // (counted from 0) owns entries 6 and 7. The push for a missing column keeps that
                // spacing.
                oldKeys.push_back(oldKey);
                for (const TFloorColumn& link : table.SelfLinks)
                    selfValues.push_back(link.Source < 0 ? std::nullopt : OptionalInteger(select.Get(), link.Source));
            }
        }
        if (commitEachRow_) CommitTrans();
    }
    if (!secondPass) return;

    if (commitEachRow_) BeginTrans();
    std::map<unsigned, std::unique_ptr<TStmt>> updates;
    std::vector<std::optional<qint64>> values;
    std::vector<std::optional<qint32>> remapped;
    const size_t width = table.SelfLinks.size();
    for (size_t row = 0; row < oldKeys.size(); ++row) {
        const auto found = table.Keys->find(oldKeys[row]);
        if (found == table.Keys->end()) continue;
        values.assign(selfValues.begin() + ptrdiff_t(row * width), selfValues.begin() + ptrdiff_t((row + 1) * width));
        const unsigned assigned = RemapSelfLinks(table, values, remapped);
        if (assigned == 0) continue;
        // A reference into the map, so the statement prepared here is found again by the next row
        // with the same set of links.
        std::unique_ptr<TStmt>& update = updates[assigned];
        if (!update) update = std::make_unique<TStmt>(dest_, UpdateText(step, destColumns, table, assigned, '"'));
        // Parameters are numbered without gaps: for assigned = 5, link 0 goes to 1, link 2 to 2
        // and kod to 3.
        int index = 1;
        for (size_t i = 0; i < width; ++i) {
            if (!(assigned & (1u << i))) continue;
            update->Check(remapped[i] ? sqlite3_bind_int(update->Get(), index, *remapped[i])
                                      : sqlite3_bind_null(update->Get(), index));
            ++index;
        }
        update->Check(sqlite3_bind_int(update->Get(), index, found->second));
        update->Step();
        update->Reset();
        if (sqlite3_changes(dest_) == 0) Fail("floor: no row of " + step.Table + " to update");
    }
    if (commitEachRow_) CommitTrans();
}

}  // namespace bench
