#pragma once

#include "EDatabaseError.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TDeferredEvents.h"
#include "TEventsAtHumanRate.h"
#include "TRowBatch.h"
#include "TTransferEvents.h"
#include "TdxMemData.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A database or conversion error of a run, with where it happened in front
// of the database's own text: which database, table, row (by the source's
// key) and column where known.
class ETransferError : public db::EDatabaseError {
public:
    using db::EDatabaseError::EDatabaseError;
};

// Copies one table at a time from the source database into the table of the
// same name in the destination, giving every row the destination's new key
// and rewriting references to copied rows through the key map.
//
// A transfer run:
//   1. Create the engine on the key map; set ClearBeforeCopy, Observer,
//      SetSourceConnection, SetDestConnection and CommitEachRow.
//   2. Per table: ClearLinks, SetTableName, AddLink / AddSelfLink, Descending
//      where wanted, then CopyTable (or ClearTable alone).
//   3. Read Aborted; free the engine.
//
// CopyTable, for table t with key column kod:
//   - deletes the destination's rows (ClearBeforeCopy), opens "select * from t"
//     on both sides (" order by kod desc" on a second line when Descending);
//   - first pass, per source row: appends a destination row with every field
//     of the same name except kod, applies the value rules, rewrites the link
//     fields through the key map, saves it, learns its key with
//     "select max(kod) from t" and records (t, old key, new key); where the
//     insert told its key too and the two differ, another session is writing
//     the table: the row goes again and counts as failed;
//   - second pass, when the table has self-links: finds each row's copy and
//     rewrites its self-link fields, now that every row of t has a new key.
// A row that cannot be saved shows the database's message, sets Aborted and
// dumps the row into the work log; from then on the engine copies nothing.
// What it does it tells Observer: each table's start and end, each row of
// the first pass before it is copied, error lines and notices, log lines.
// A cancel (CancelRequested, Cancelled) stops it the same way between rows.
// Every other database error ends CopyTable and reaches the caller as an
// ETransferError that says where it happened; so does the message of a row
// that cannot be saved.
//
// With CommitEachRow each first-pass row, and each second pass, has its own
// destination transaction; otherwise the caller's transaction covers all.
//
// Batched (single transaction only, where the destination reports the keys
// of a multi-row insert and refuses in one what it refuses one by one): the
// first pass sends its rows in batches, each one insert that returns the new
// keys, and must give exactly what a row-by-row run gives:
//   1. A table's first row goes alone, so the key the next row gets is known.
//   2. A savepoint marks each batch's start. Rows are filled one by one as
//      above, their events held back (TDeferredEvents); a row whose link
//      names a row of the same table still in the batch ends the batch first,
//      so it finds that row's new key as it would row by row.
//   3. The keys must come back strictly increasing, one per row, the last
//      equal to "select max(kod)": otherwise another writer is at work, the
//      batch is taken back and the run stops as for a row that failed.
//   4. Any refusal or error, and a key that row-by-row would not record, takes
//      the batch back to its savepoint and copies its rows again one by one,
//      each given the key it was to get (SET insert_id), so the failure path
//      and the keys are those of a row-by-row run.
//   5. A cancel is seen between batches; progress moves by batches.
//   The second pass sends its rows' self-link rewrites in batches too, one
//   update each; a batch that fails, or whose update counts other than one
//   row each, goes back to its savepoint and is done again row by row.
// Everything runs on the caller's thread; the first pass lets pending events
// through between rows (LetEventsThrough), so the caller must keep a second
// run from starting.
class TTableExport {
public:
    explicit TTableExport(TdxMemData* keyMap);
    ~TTableExport();
    TTableExport(const TTableExport&) = delete;
    TTableExport& operator=(const TTableExport&) = delete;

    void SetSourceConnection(db::TADOConnection* connection) { sourceConnection_ = connection; }
    void SetDestConnection(db::TADOConnection* connection) { destConnection_ = connection; }
    void ClearLinks();
    void SetTableName(const QString& name);
    void AddLink(const QString& field, const QString& table);
    void AddSelfLink(const QString& field);
    void CopyTable();
    void ClearTable();

    // Set by the caller.
    bool CommitEachRow = false;
    bool ClearBeforeCopy = false;
    bool Descending = false;                // one CopyTable call only; cleared at its normal end
    bool Batched = false;                   // first pass in batches where the destination allows (above)
    TTransferObserver* Observer = nullptr;  // unset: nothing is told

    // Shows the database's message when a row cannot be saved, and waits
    // until it is closed. Whoever runs the engine points it at its own box,
    // terminal or recorder; by default the message goes to the warning log.
    std::function<void(const QString&)> ShowMessage;

    // Asked before each row of the first pass and when CopyTable or
    // ClearTable begins; true stops the run there (Cancelled). Unset: never.
    std::function<bool()> CancelRequested;

    // Run before each row of the first pass. By default it processes the
    // thread's pending events at a human rate (TEventsAtHumanRate), which
    // keeps a window on that thread alive during a run.
    std::function<void()> LetEventsThrough = TEventsAtHumanRate();

    // Read by the caller.
    bool Aborted = false;
    // The run was stopped on request: the row in progress was finished, the
    // rest of its table is not copied (no second pass, no end line), and from
    // then on CopyTable and ClearTable do nothing. The caller may set it too.
    bool Cancelled = false;

    // The destination ended its transaction by itself (the row's message
    // came with that): nothing more may run as if inside it.
    bool DestTransactionLost() const { return destConnection_ && destConnection_->TransactionLost(); }
    bool DestSessionLost() const { return destConnection_ && destConnection_->SessionLost(); }

    const QStringList& Links() const { return links_; }
    const QStringList& LinkTables() const { return linkTables_; }
    const QStringList& SelfLinks() const { return selfLinks_; }
    const QString& CurrentTable() const { return currentTable_; }
    const QString& KeyField() const { return keyField_; }
    int RecordTotal() const { return recordTotal_; }
    int RowCounter() const { return rowCounter_; }

private:
    // A link or self-link column of the current table: its lower-cased name,
    // its field index on each side (-1 when that side lacks it), the key map's
    // table it refers to, whether a 0 in it becomes NULL, and the end of the
    // error line for a key the map lacks ("… для таблицы <MissingWhere>").
    struct TColumn {
        QString Name;
        int Source = -1;
        int Dest = -1;
        TdxMemData::TTable Keys;
        bool ZeroBecomesNull = false;
        QString MissingWhere;
    };

    enum class TSide { Source, Dest };

    // The table's course (TTableExportPasses.cpp).
    bool StopRequested();
    void Prepare();
    int SourceIndex(const QString& name);
    std::vector<TColumn> Columns(const QStringList& names);
    bool FirstPass();            // false when a row failed to save or the run was cancelled
    bool HasSecondPass() const;  // the table has self-links to rewrite
    void SecondPass();
    void LogTableStart();
    void LogTableEnd();

    // Batched first pass (TTableExportBatch.cpp).
    bool BatchesTable();
    bool CopyBatch();  // false when a row failed to save
    bool LinksIntoBatch();
    bool KeysCertain(const std::vector<qint64>& keys, qint32 maximum) const;
    bool KeysRecordable(const std::vector<qint64>& keys) const;
    void RecordBatchKeys(const std::vector<qint64>& keys);
    void RunDest(const QString& sql, std::unique_ptr<db::TADOQuery>& query);
    bool RedoRowByRow(int firstRecNo, int firstCounter, int rows, qint64 firstKey);
    void ForeignWriter(int firstRecNo, int firstCounter, qint32 maximum);
    void SelfLinksInBatches(int destKey);
    void SelfLinkBatch(int destKey);

    // One row (TTableExport.cpp), below both.
    // `column` is named only when an error is placed: no name is built per row.
    QString Place(TSide side, bool withRow, const db::TField* column = nullptr);
    template <typename TWork>
    auto Placed(TSide side, bool withRow, const db::TField* column, TWork work);
    bool CopyOneRow();  // the row-by-row step of the first pass; false when the row failed to save
    bool CopyRow();     // false when the row failed to save
    void FillRow();
    void FailRow(const QString& message);
    QString KeySuffix();
    void AbandonRow();
    void RollBack();
    void UpdateSelfLinks(int destKey);  // the second pass's step

    void AddError(const QString& text, TErrorKind kind);
    void AddLog(const QString& text);
    void DumpFailedRow();
    void DumpLine(const QString& line);  // unstamped
    void DumpFields(db::TADOQuery& query);
    // The work-log lines of a row in its own transaction (CommitEachRow).
    enum class TRowStep { Reading, Committing, Committed };
    void LogRowStep(TRowStep step);

    db::TField* FindDestField(const QString& name);
    db::TField& DestField(const TColumn& column);
    void RemapLinks();
    void RemapColumn(const TColumn& column);  // the source must have the column
    std::optional<QString> RecordNewKey();    // the text of another session's row; nullopt: none
    void RecordKey(qint32 oldKey, qint32 newKey);
    void DiscardSavedRow();
    bool LocateDestRow(int destKey);
    void RemapSelfLinks();
    std::optional<qint32> TranslateKey(const TdxMemData::TTable& table, qint32 oldKey) const;

    void EmptyStringsToNull();
    void ZeroDateToNull(db::TField& dest);

    QStringList links_;
    QStringList linkTables_;
    QStringList selfLinks_;
    QString currentTable_;
    TdxMemData* keyMap_;
    const QString keyField_ = "kod";
    std::unique_ptr<db::TADOQuery> sourceQuery_;
    std::unique_ptr<db::TADOQuery> destQuery_;
    db::TADOConnection* sourceConnection_ = nullptr;
    db::TADOConnection* destConnection_ = nullptr;
    int recordTotal_ = 0;
    int rowCounter_ = 0;

    // Worked out once per table from the open queries: the copied fields
    // (each destination field with the source field it takes), the value
    // rules that concern the table and its destination fields, the source's
    // key and "name" columns (-1: none), the link columns, and the key query.
    std::vector<db::TFieldPair> copiedFields_;
    std::vector<int> emptiableFields_;  // destination texts that the empty-string rule clears
    std::vector<char> zeroDateFields_;  // bytes, not bits: read for every copied field of every row
    TdxMemData::TTable ownKeys_;
    int sourceKey_ = -1;
    int sourceName_ = -1;
    std::vector<TColumn> linkColumns_;
    std::vector<TColumn> selfLinkColumns_;
    std::unique_ptr<db::TADOQuery> keyQuery_;

    // The second pass without the new rows read back (Prepare): the keys the
    // inserts told, and the key of the row LocateDestRow found.
    bool keyedSecondPass_ = false;
    std::vector<qint64> insertedKeys_;
    qint32 destRowKey_ = 0;

    std::vector<char> storedCopied_;  // of the row in progress: which copied fields took the stored cell

    // Batched first pass: whether the destination session allows it (asked
    // once), its key step, the key last learned in this table (0: none), the
    // rows held back and their source keys, and their held-back events.
    std::optional<bool> destBatches_;
    qint64 keyStep_ = 1;
    qint64 lastKey_ = 0;
    bool tableBatches_ = false;
    db::TRowBatch batch_;
    std::vector<qint32> batchKeys_;
    TDeferredEvents deferred_;
    std::unique_ptr<db::TADOQuery> savepoint_;
    std::unique_ptr<db::TADOQuery> rollbackToSavepoint_;
};

// Runs `work`; a database error it raises gets its place in front of the
// database's own text, once: the innermost place is the most exact.
template <typename TWork>
auto TTableExport::Placed(TSide side, bool withRow, const db::TField* column, TWork work) {
    try {
        return work();
    } catch (const ETransferError&) {
        throw;
    } catch (const db::ECommitUnknown& error) {
        // Neither a failure nor a success: the caller must not read it as either.
        throw db::ECommitUnknown(Place(side, withRow, column) + ": " + error.Message());
    } catch (const db::EDatabaseError& error) {
        throw ETransferError(Place(side, withRow, column) + ": " + error.Message());
    }
}
