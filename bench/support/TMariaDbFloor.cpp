/*
 * Copies tables from one MariaDB database to another with the C client's prepared statements,
 * giving rows new keys and translating the links between them. Copy fetches each source row into
 * TCell buffers, and the insert's plain parameters point at those same buffers, so the values go
 * out without a copy in between. Link columns travel through integers of their own, looked up in
 * maps from old key to new. A table that links to itself gets a second pass of updates, once its
 * map is filled. PlanTable, InsertText and UpdateText supply the column plan and the statement
 * texts.
 */
#include "TMariaDbFloor.h"

#include "BenchSupport.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mysql.h>

namespace bench {

namespace {

[[noreturn]] void Refuse(MYSQL* connection, const QString& what) {
    Fail("floor: " + what + ": " + QString::fromUtf8(mysql_error(connection)));
}

// The caller owns the connection and closes it with mysql_close.
MYSQL* Connect(const TMariaDbLogin& login, const QString& database) {
    MYSQL* connection = mysql_init(nullptr);
    if (!connection) Fail("floor: out of memory");
    mysql_options(connection, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // Matched rows, not changed ones, as the ODBC connection is told (OPTION=3).
    if (!mysql_real_connect(connection, login.Host.toUtf8().constData(), login.User.toUtf8().constData(),
                            login.Password.toUtf8().constData(), database.toUtf8().constData(), unsigned(login.Port),
                            nullptr, CLIENT_FOUND_ROWS)) {
        // The error text belongs to the connection, so it is copied before the close frees it.
        const QString message = QString::fromUtf8(mysql_error(connection));
        mysql_close(connection);
        Fail("floor: cannot connect to " + database + ": " + message);
    }
    return connection;
}

void Query(MYSQL* connection, const QString& sql) {
    if (mysql_query(connection, sql.toUtf8().constData()) != 0) Refuse(connection, sql);
    // A result left unread would make the next command on this connection fail as out of sync;
    // statements without rows give null here.
    if (MYSQL_RES* result = mysql_store_result(connection)) mysql_free_result(result);
}

class TStmt {
public:
    TStmt(MYSQL* connection, const QString& sql) : sql_(sql), stmt_(mysql_stmt_init(connection)) {
        const QByteArray text = sql.toUtf8();
        if (!stmt_ || mysql_stmt_prepare(stmt_, text.constData(), text.size()) != 0) Refuse();
    }
    ~TStmt() { mysql_stmt_close(stmt_); }
    TStmt(const TStmt&) = delete;
    TStmt& operator=(const TStmt&) = delete;

    MYSQL_STMT* Get() const { return stmt_; }
    void Check(bool failed) const {
        if (failed) Refuse();
    }
    void Execute() const { Check(mysql_stmt_execute(stmt_) != 0); }

    // Runs it and reads its one row into `result`.
    void ExecuteOneRow(MYSQL_BIND* result) const {
        Execute();
        Check(mysql_stmt_bind_result(stmt_, result) != 0);
        // Any nonzero result is a failure, so no row at all (MYSQL_NO_DATA) and a truncated value
        // are refused too.
        Check(mysql_stmt_fetch(stmt_) != 0);
        // Frees the connection for other statements and lets this one be executed again.
        Check(mysql_stmt_free_result(stmt_) != 0);
    }

    // The names of its columns and, per column, whether it is a VARCHAR of text.
    void Describe(QStringList& names, std::vector<bool>& varText) const {
        MYSQL_RES* meta = mysql_stmt_result_metadata(stmt_);
        if (!meta) Refuse();
        const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
        for (unsigned i = 0; i < mysql_num_fields(meta); ++i) {
            names << QString::fromUtf8(fields[i].name);
            // A binary string column can carry the same type as a text one; charsetnr 63 marks it
            // as binary and keeps it out.
            varText.push_back((fields[i].type == MYSQL_TYPE_VAR_STRING || fields[i].type == MYSQL_TYPE_VARCHAR) &&
                              fields[i].charsetnr != 63);
        }
        mysql_free_result(meta);
    }

private:
    [[noreturn]] void Refuse() const {
        Fail("floor: " + sql_ + ": " + QString::fromUtf8(stmt_ ? mysql_stmt_error(stmt_) : "out of memory"));
    }

    QString sql_;
    MYSQL_STMT* stmt_;
};

// The fetch buffer of one source column, in the form the insert sends back.
struct TCell {
    std::vector<char> Buffer;
    unsigned long Length = 0;
    my_bool IsNull = 0;
    my_bool Error = 0;

    // Valid only for a column that BindCell bound as MYSQL_TYPE_LONGLONG, whose buffer is 8 bytes.
    // A NULL cell has no meaningful value, so callers look at IsNull first.
    qint64 Integer() const {
        qint64 value = 0;
        std::memcpy(&value, Buffer.data(), sizeof value);
        return value;
    }
};

// Chooses one buffer form per family of types: integers widen to 64 bits, floats to double, dates
// and times stay MYSQL_TIME, and the rest, DECIMAL included, travels as bytes or text.
void BindCell(MYSQL_BIND& bind, const MYSQL_FIELD& field, TCell& cell) {
    std::memset(&bind, 0, sizeof bind);
    size_t size = 0;
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        // Keeps the upper half of an unsigned BIGINT from being read as negative.
        bind.is_unsigned = (field.flags & UNSIGNED_FLAG) != 0;
        size = sizeof(qint64);
        break;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        bind.buffer_type = MYSQL_TYPE_DOUBLE;
        size = sizeof(double);
        break;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIME:
        bind.buffer_type = field.type;
        size = sizeof(MYSQL_TIME);
        break;
    default:
        bind.buffer_type = field.charsetnr == 63 ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
        // max_length is the longest value in this result, 13 bytes of buffer for a longest of 12.
        // It is filled in only because Copy sets STMT_ATTR_UPDATE_MAX_LENGTH and stores the result
        // before it reads the metadata. The extra byte keeps the buffer from being empty when the
        // column holds no text.
        size = field.max_length + 1;
    }
    cell.Buffer.assign(size, 0);
    bind.buffer = cell.Buffer.data();
    bind.buffer_length = static_cast<unsigned long>(size);
    bind.length = &cell.Length;
    bind.is_null = &cell.IsNull;
    bind.error = &cell.Error;
}

// Whether the date lies at or before day 0 of the OLE calendar (1899-12-30 00:00).
bool AtOrBeforeDayZero(const TCell& cell) {
    MYSQL_TIME time;
    std::memcpy(&time, cell.Buffer.data(), sizeof time);
    if (time.year == 0) return false;  // not a date: the rule leaves it alone
    const unsigned long parts[7] = {time.year,   time.month,  time.day,        time.hour,
                                    time.minute, time.second, time.second_part};
    const unsigned long dayZero[7] = {1899, 12, 30, 0, 0, 0, 0};
    // Compares part by part from the year down, true unless day zero comes strictly first:
    // 1899-12-29 and 1899-12-30 00:00:00 give true, 1899-12-30 00:00:01 gives false.
    return !std::lexicographical_compare(dayZero, dayZero + 7, parts, parts + 7);
}

// Serves parameters and result columns alike. Only the pointers are stored, so both variables have
// to outlive the executions that use them.
void BindInteger(MYSQL_BIND& bind, qint64* value, my_bool* isNull) {
    std::memset(&bind, 0, sizeof bind);
    bind.buffer_type = MYSQL_TYPE_LONGLONG;
    bind.buffer = value;
    bind.is_null = isNull;
}

}  // namespace

TMariaDbFloor::TMariaDbFloor(const TMariaDbLogin& login, const QString& sourceDatabase, const QString& destDatabase,
                             bool commitEachRow)
    : TStatementFloor(commitEachRow), source_(Connect(login, sourceDatabase)), dest_(Connect(login, destDatabase)) {}

TMariaDbFloor::~TMariaDbFloor() {
    mysql_close(dest_);
    mysql_close(source_);
}

void TMariaDbFloor::BeginTrans() {
    // With autocommit off, the next statement opens the transaction by itself; CommitTrans turns
    // it on again, so later statements commit on their own.
    if (mysql_autocommit(dest_, 0) != 0) Refuse(dest_, "begin");
}

void TMariaDbFloor::CommitTrans() {
    if (mysql_commit(dest_) != 0 || mysql_autocommit(dest_, 1) != 0) Refuse(dest_, "commit");
}

bool TMariaDbFloor::HasTable(const QString& table) {
    // The probe has to succeed on both sides, so a table without a kod column also counts as
    // absent.
    const QByteArray probe = (QString("select kod from ") + table + " where kod=0").toUtf8();
    for (MYSQL* connection : {source_, dest_}) {
        if (mysql_query(connection, probe.constData()) != 0) return false;
        if (MYSQL_RES* result = mysql_store_result(connection)) mysql_free_result(result);
    }
    return true;
}

void TMariaDbFloor::Empty(const QString& table) { Query(dest_, "delete from " + table); }

void TMariaDbFloor::Copy(const TFloorStep& step) {
    TStmt select(source_, SourceSelect(step));
    const my_bool updateMaxLength = 1;
    select.Check(mysql_stmt_attr_set(select.Get(), STMT_ATTR_UPDATE_MAX_LENGTH, &updateMaxLength) != 0);
    select.Execute();
    // Brings the whole result to the client, which leaves source_ free for other commands while
    // the rows are being fetched.
    select.Check(mysql_stmt_store_result(select.Get()) != 0);
    MYSQL_RES* meta = mysql_stmt_result_metadata(select.Get());
    if (!meta) Fail("floor: no columns in " + step.Table);
    const unsigned count = mysql_num_fields(meta);
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    // Sized once and never grown, since the bindings point into the cells.
    std::vector<TCell> cells(count);
    std::vector<MYSQL_BIND> results(count);
    QStringList sourceColumns;
    for (unsigned i = 0; i < count; ++i) {
        BindCell(results[i], fields[i], cells[i]);
        sourceColumns << QString::fromUtf8(fields[i].name);
    }
    // The field array belongs to meta, so it is freed only after the last column is bound and its
    // name copied.
    mysql_free_result(meta);
    select.Check(mysql_stmt_bind_result(select.Get(), results.data()) != 0);

    // Run for its column names alone: the rows are stored and dropped at once, so that dest_ is
    // free for the inserts.
    TStmt destSelect(dest_, SourceSelect(step));
    destSelect.Execute();
    destSelect.Check(mysql_stmt_store_result(destSelect.Get()) != 0);
    QStringList destColumns;
    std::vector<bool> emptiable;
    destSelect.Describe(destColumns, emptiable);
    destSelect.Check(mysql_stmt_free_result(destSelect.Get()) != 0);
    const TFloorTable table = PlanTable(step, sourceColumns, destColumns, emptiable);

    QString insertText = InsertText(step, destColumns, table, '`');
    const bool returnsKey = destColumns.contains("kod", Qt::CaseInsensitive);
    // RETURNING makes the insert produce a row, which has to be read before dest_ takes another
    // command; hence ExecuteOneRow in the loop.
    if (returnsKey) insertText += " RETURNING `kod`";
    TStmt insert(dest_, insertText);
    const size_t width = table.Insert.size();
    std::vector<MYSQL_BIND> params(width);
    std::vector<my_bool> sendNull(width, 0);
    std::vector<qint64> linkValues(width, 0);
    for (size_t k = 0; k < width; ++k) {
        const TFloorColumn& column = table.Insert[k];
        if (column.Keys) {
            BindInteger(params[k], &linkValues[k], &sendNull[k]);
            continue;
        }
        // Shares the cell's buffer and length, so one bind before the loop serves all rows: each
        // fetch refills what the insert sends. The null flag is separate, because a cell that is
        // not NULL may still have to be sent as NULL.
        params[k] = results[size_t(column.Source)];
        params[k].is_null = &sendNull[k];
        params[k].error = nullptr;
    }
    insert.Check(mysql_stmt_bind_param(insert.Get(), params.data()) != 0);

    qint64 returnedKey = 0, maxValue = 0;
    my_bool returnedNull = 0, maxNull = 0;
    MYSQL_BIND returned, max;
    BindInteger(returned, &returnedKey, &returnedNull);
    BindInteger(max, &maxValue, &maxNull);
    std::unique_ptr<TStmt> maxKey;
    // The new key is read back as the largest kod, which holds as long as the row just inserted
    // has the highest one.
    if (table.SourceKey >= 0) maxKey = std::make_unique<TStmt>(dest_, QString("select max(kod) from ") + step.Table);
    const bool secondPass = !table.SelfLinks.empty();
    std::vector<qint32> oldKeys;
    std::vector<std::optional<qint64>> selfValues;

    for (;;) {
        const int fetched = mysql_stmt_fetch(select.Get());
        if (fetched == MYSQL_NO_DATA) break;
        // Truncation also stops the copy here, so a cut value is not written.
        select.Check(fetched != 0);
        for (size_t k = 0; k < width; ++k) {
            const TFloorColumn& column = table.Insert[k];
            const TCell& cell = cells[size_t(column.Source)];
            my_bool isNull = cell.IsNull;
            if (!isNull && column.Keys) {
                const qint32 old = qint32(cell.Integer());
                linkValues[k] = old;
                // A link of 0 stays 0, or becomes NULL if ZeroToNull is set. With 17 mapped to 42,
                // a link of 17 is sent as 42; an old key missing from the map is sent as NULL.
                if (old == 0) {
                    isNull = column.ZeroToNull;
                } else {
                    const auto found = column.Keys->find(old);
                    isNull = found == column.Keys->end();
                    if (!isNull) linkValues[k] = found->second;
                }
            } else if (!isNull &&
                       ((column.EmptyToNull && cell.Length == 0) || (column.ZeroDate && AtOrBeforeDayZero(cell)))) {
                isNull = 1;
            }
            sendNull[k] = isNull;
        }
        // The insert and the reading of its key share one transaction per row; without
        // commitEachRow_ Copy opens none itself.
        if (commitEachRow_) BeginTrans();
        if (returnsKey)
            insert.ExecuteOneRow(&returned);
        else
            insert.Execute();
        if (maxKey) {
            maxKey->ExecuteOneRow(&max);
            const qint32 newKey = maxNull ? 0 : qint32(maxValue);
            const qint32 oldKey = qint32(cells[size_t(table.SourceKey)].Integer());
            // An empty maximum counts as 0 and is not recorded. emplace keeps the first mapping if
            // an old key comes twice.
            if (newKey != 0) table.Keys->emplace(oldKey, newKey);
            if (secondPass) {
                // oldKeys and selfValues grow together, one key and one value per self link for
                // each row, since the second pass finds a row's links by position.
                oldKeys.push_back(oldKey);
                for (const TFloorColumn& link : table.SelfLinks) {
                    if (link.Source < 0 || cells[size_t(link.Source)].IsNull)
                        selfValues.push_back(std::nullopt);
                    else
                        selfValues.push_back(cells[size_t(link.Source)].Integer());
                }
            }
        }
        if (commitEachRow_) CommitTrans();
    }
    select.Check(mysql_stmt_free_result(select.Get()) != 0);
    if (!secondPass) return;

    // By now the map also holds rows inserted after the ones that link to them. With
    // commitEachRow_ the whole second pass is one transaction.
    if (commitEachRow_) BeginTrans();
    const size_t links = table.SelfLinks.size();
    // One prepared update per set of assigned columns, keyed by the bit mask in which bit i stands
    // for self link i.
    std::map<unsigned, std::unique_ptr<TStmt>> updates;
    std::vector<std::optional<qint64>> values;
    std::vector<std::optional<qint32>> remapped;
    std::vector<qint64> updateValues(links + 1, 0);
    std::vector<my_bool> updateNull(links + 1, 0);
    std::vector<MYSQL_BIND> updateParams(links + 1);
    for (size_t row = 0; row < oldKeys.size(); ++row) {
        const auto found = table.Keys->find(oldKeys[row]);
        if (found == table.Keys->end()) continue;
        // Takes this row's slice: with 2 links, row 3 owns entries 6 and 7.
        values.assign(selfValues.begin() + ptrdiff_t(row * links), selfValues.begin() + ptrdiff_t((row + 1) * links));
        const unsigned assigned = RemapSelfLinks(table, values, remapped);
        if (assigned == 0) continue;
        // Packs the assigned links to the front in link order and puts the key last; the
        // placeholders of UpdateText have to follow the same order. With three links and assigned
        // = 5, link 0 takes slot 0, link 2 slot 1 and the key slot 2.
        size_t index = 0;
        for (size_t i = 0; i < links; ++i) {
            if (!(assigned & (1u << i))) continue;
            updateNull[index] = !remapped[i];
            updateValues[index] = remapped[i].value_or(0);
            ++index;
        }
        updateNull[index] = 0;
        updateValues[index] = found->second;
        std::unique_ptr<TStmt>& update = updates[assigned];
        if (!update) {
            update = std::make_unique<TStmt>(dest_, UpdateText(step, destColumns, table, assigned, '`'));
            // Bound once per statement: the client copies the bind array but keeps the pointers,
            // so the array can serve the next mask while updateValues and updateNull feed all the
            // updates.
            for (size_t i = 0; i <= index; ++i) BindInteger(updateParams[i], &updateValues[i], &updateNull[i]);
            update->Check(mysql_stmt_bind_param(update->Get(), updateParams.data()) != 0);
        }
        update->Execute();
        // The connection counts matched rows, so a row that already holds these values still
        // counts as 1, and 0 means that no row has this key.
        if (mysql_stmt_affected_rows(update->Get()) == 0) Fail("floor: no row of " + step.Table + " to update");
    }
    if (commitEachRow_) CommitTrans();
}

}  // namespace bench
