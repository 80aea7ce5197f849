#include "TTransferSession.h"

#include "EDatabaseError.h"
#include "NonTransactionalTables.h"
#include "RunTransferPlan.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TClusterWriteSet.h"
#include "TDatabaseIdentity.h"
#include "TKeyCounters.h"
#include "TStatementInterrupter.h"
#include "TTableExport.h"
#include "TdxMemData.h"
#include "TransferPlan.h"
#include "TransferSteps.h"
#include "procAdmin.h"

#include <cassert>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// The caller's plan host, with the session's own cancel request added to the
// host's: the plan and the engine ask it before every row and every step, so
// a request stops the run before anything more is deleted or written.
class TCancellableHost : public TTransferPlanHost {
public:
    TCancellableHost(TTransferPlanHost& inner, const std::atomic<bool>& cancelRequested)
        : inner_(inner), cancelRequested_(cancelRequested) {}

    bool TableExists(const QString& table, const QString& keyField) override {
        return inner_.TableExists(table, keyField);
    }
    bool CancelRequested() override { return cancelRequested_.load() || inner_.CancelRequested(); }
    void LetEventsThrough() override { inner_.LetEventsThrough(); }

private:
    TTransferPlanHost& inner_;
    const std::atomic<bool>& cancelRequested_;
};

// Tells RunEnds and drops the cancel request however the run ends; Outcome
// stays unset when an error ends it.
class TRunEnd {
public:
    TRunEnd(TTransferObserver& observer, std::atomic<bool>& cancelRequested)
        : observer_(observer), cancelRequested_(cancelRequested) {}
    ~TRunEnd() {
        observer_.RunEnds(Outcome);
        cancelRequested_.store(false);
    }

    TTransferOutcome Ended(TTransferOutcome outcome) {
        Outcome = outcome;
        return outcome;
    }
    std::optional<TTransferOutcome> Outcome;

private:
    TTransferObserver& observer_;
    std::atomic<bool>& cancelRequested_;
};

// The row counts of the tables, by one statement; none when it fails (a
// table is missing, or the database wants another form). Only the estimate
// suffers then: the run reports what is wrong with a table itself.
std::optional<std::vector<qint64>> CountRows(db::TADOConnection& connection, const QStringList& tables) {
    QStringList counts;
    for (const QString& table : tables) counts << "(select count(*) from " + table + ")";
    try {
        db::TADOQuery query(&connection);
        query.SetSQL("select " + counts.join(", "));
        query.Open();
        std::vector<qint64> result;
        for (int i = 0; i < tables.size(); ++i) result.push_back(query.Eof() ? 0 : query.Fields(i).AsLargeInt());
        return result;
    } catch (const db::EDatabaseError&) {
        return std::nullopt;
    }
}

// The row count of each table: one statement for them all, since one per
// table would cost more than the copy of a nearly empty database; when it
// fails (the database wants another form, or a table cannot be read), one
// per table, and a table whose count fails counts 0.
std::vector<qint64> CountEach(db::TADOConnection& connection, const QStringList& tables) {
    if (const std::optional<std::vector<qint64>> together = CountRows(connection, tables)) return *together;
    std::vector<qint64> counts;
    for (const QString& table : tables) {
        const std::optional<std::vector<qint64>> alone = CountRows(connection, {table});
        counts.push_back(alone ? alone->front() : 0);
    }
    return counts;
}

}  // namespace

TTransferSession::TTransferSession(db::TADOConnection& source, db::TADOConnection& dest, TdxMemData& keyMap,
                                   TTransferPlanHost& host)
    : source_(source), dest_(dest), keyMap_(keyMap), host_(host) {
    observers_.Add(touched_);
    observers_.Add(stopTally_);
}

namespace {

// The tables a run may change: those of the steps that take part with these
// settings (probed ones included, the work journal always), in plan order.
QStringList PlannedTables(const TTransferSettings& settings) {
    QStringList tables;
    const auto present = [] { return true; };  // a probed table may be there
    for (const TPlanStep& step : TransferPlan()) {
        if (StepRuns(PartOfStep(step, settings, present))) tables << QString(step.Table).toLower();
    }
    return tables;
}

const QString DestSide = QStringLiteral("База приемника: ");

// A lock another session holds makes a statement of the run wait at most
// `seconds` on a server database, table locks (LOCK TABLES, DDL) included.
void BoundLockWaits(db::TADOConnection& connection, int seconds, const QString& side) {
    if (DatabaseKindOf(connection) != TDatabaseKind::MySql) return;
    try {
        connection.Execute(QString("set session lock_wait_timeout = %1, innodb_lock_wait_timeout = %1").arg(seconds));
    } catch (const db::EDatabaseError& error) {
        throw db::EDatabaseError(side + error.Message());
    }
}

QString CancelledStatementNote() { return "Экспорт прерван по запросу во время выполнения команды"; }

// The server's own message of a lock wait that ran out, with the bound the run set.
QString WithLockBound(const QString& message, const TTransferSettings& settings) {
    if (!message.contains("Lock wait timeout exceeded", Qt::CaseInsensitive)) return message;
    return message + QString("\nОжидание блокировки, которую держит другой сеанс, ограничено для переноса %1 с.")
                         .arg(settings.LockWaitSeconds);
}

// A transaction call on the destination; its error says where it came from.
template <typename TCall>
void OnDest(TCall call) {
    try {
        call();
    } catch (const db::ECommitUnknown& error) {
        throw db::ECommitUnknown(DestSide + error.Message());
    } catch (const db::EDatabaseError& error) {
        throw db::EDatabaseError(DestSide + error.Message());
    }
}

}  // namespace

QString ReadSourceVersion(db::TADOConnection& source) {
    try {
        return ReadDatabaseVersion(&source);
    } catch (const db::EDatabaseError& error) {
        throw db::EDatabaseError("База источника: " + error.Message());
    }
}

QString ReadDestVersion(db::TADOConnection& dest) {
    QString version;
    OnDest([&] { version = ReadDatabaseVersion(&dest); });
    return version;
}

QString CannotRollBackWarning(const QStringList& tables) {
    return "Таблицы базы приемника без поддержки транзакций: " + tables.join(", ") +
           ". Их изменения не будут отменены, если экспорт прервется или завершится ошибкой.";
}

QString RolledBackText(const QStringList& keptChanges) {
    if (keptChanges.isEmpty())
        return "Транзакция базы приемника отменена: база приемника осталась такой, как до экспорта";
    return "Транзакция базы приемника отменена, но таблицы без поддержки транзакций сохранили изменения экспорта: " +
           keptChanges.join(", ");
}

QString PartialCommitNote() { return "Строки, сохраненные до строки с ошибкой, остаются в базе приемника."; }

QString CommitUnknownText() {
    return "Связь с базой приемника потеряна во время фиксации транзакции: неизвестно, сохранен ли перенос в базе "
           "приемника";
}

QString CommitAppliedText() {
    return "После повторного соединения проверка нашла базу приемника такой, какой ее должен был сделать перенос: "
           "транзакция была зафиксирована";
}

QString CommitStillUnknownText(bool commitEachRow) {
    if (commitEachRow)
        return "После повторного соединения проверка не подтвердила перенос: он остановлен на строке, фиксация "
               "которой не подтверждена, и сохранена ли эта строка, неизвестно; сравните базы или повторите перенос";
    return "После повторного соединения проверка не подтвердила перенос: по-прежнему неизвестно, сохранен ли он "
           "(вероятнее всего, транзакция не была зафиксирована); сравните базы или повторите перенос";
}

void ReconnectAfterLostCommit(db::TADOConnection& dest) {
    try {
        dest.Close();
    } catch (const db::EDatabaseError&) {
        // The session is gone already; nothing was open to roll back.
    }
    OnDest([&] { dest.Open(); });
}

QString DatabaseRolledBackNote() {
    return "База приемника сама отменила транзакцию переноса: строки, сохраненные до строки с ошибкой, в ней не "
           "остались.";
}

QString RehearsalPerRowRefusal() {
    return "Пробный перенос невозможен в режиме фиксации транзакции после каждой записи: "
           "зафиксированные строки нельзя отменить.";
}

QString RehearsalCannotRollBackRefusal(const QStringList& tables) {
    return "Пробный перенос невозможен: таблицы базы приемника без поддержки транзакций (" + tables.join(", ") +
           ") изменились бы безвозвратно, их изменения нельзя отменить.";
}

QString RehearsalAbortNote() { return "Это пробный перенос: все изменения базы приемника будут отменены."; }

QString RehearsalRolledBackText(const QStringList& movedCounters) {
    const QString text = "Пробный перенос: транзакция базы приемника отменена, ничего не сохранено";
    if (movedCounters.isEmpty()) return text;
    return text +
           ", но счетчики ключей (AUTO_INCREMENT) этих таблиц вернуть не удалось, следующий перенос даст "
           "ключи больше прежних: " +
           movedCounters.join(", ");
}

QStringList CannotRollBack(db::TADOConnection& dest, const TTransferSettings& settings) {
    try {
        return NonTransactionalTables(dest, PlannedTables(settings));
    } catch (const db::EDatabaseError& error) {
        throw db::EDatabaseError(DestSide + error.Message());
    }
}

void TTransferSession::TTouchedTables::StepRuns(const TPlanStep& step) {
    const QString table = QString(step.Table).toLower();
    if (!Tables.contains(table)) Tables << table;
}

TTransferOutcome TTransferSession::Run(const TTransferSettings& settings, TRunKind kind) {
    const bool rehearsal = kind == TRunKind::Rehearsal;
    // Refused before anything is emptied: commits cannot be undone.
    if (rehearsal && settings.CommitEachRow) throw std::invalid_argument(RehearsalPerRowRefusal().toStdString());
    TRunEnd runEnd(observers_, cancelRequested_);
    TCancellableHost host(host_, cancelRequested_);
    observers_.RunStarts();
    // Pairs of an earlier run would translate this run's keys wrongly.
    keyMap_.Clear();
    touched_.Tables.clear();
    keptChanges_.clear();
    movedCounters_.clear();
    cannotRollBack_.clear();
    TKeyCounters counters;  // of a rehearsal, which puts them back
    perRowStop_.clear();

    // Goes only after the transaction it streams has ended, however it ends.
    std::optional<TStreamedWriteSet> streamed;
    std::unique_ptr<TTableExport> engine;
    std::optional<TStatementInterrupter> interrupter;
    try {
        BoundLockWaits(source_, settings.LockWaitSeconds, "База источника: ");
        BoundLockWaits(dest_, settings.LockWaitSeconds, DestSide);
        if (!settings.CommitEachRow) {
            cannotRollBack_ = CannotRollBack(dest_, settings);
            if (rehearsal && !cannotRollBack_.isEmpty())
                throw std::invalid_argument(RehearsalCannotRollBackRefusal(cannotRollBack_).toStdString());
            if (!cannotRollBack_.isEmpty())
                observers_.LogLine(CannotRollBackWarning(cannotRollBack_), TLogStamp::Stamped);
        }
        // A write set over a node's limit would fail only at its commit, after the whole copy.
        if (const std::optional<TWriteSetLimits> limits = WriteSetLimits(dest_)) {
            CheckWriteSetRows(settings, *limits);
            streamed.emplace(dest_, *limits);
            observers_.LogLine(streamed->Text(*limits), TLogStamp::Stamped);
        }
        if (!settings.CommitEachRow) {
            if (rehearsal) OnDest([&] { counters.Read(dest_); });
            OnDest([&] { dest_.BeginTrans(); });
        }
        engine = std::make_unique<TTableExport>(&keyMap_);
        engine->ClearBeforeCopy = true;
        engine->Observer = &observers_;
        engine->SetSourceConnection(&source_);
        engine->SetDestConnection(&dest_);
        engine->CommitEachRow = settings.CommitEachRow;
        // A savepoint cannot take back what a table without transactions took.
        engine->Batched = !settings.CommitEachRow && !settings.RowByRow && cannotRollBack_.isEmpty();
        // Decided when the row fails: the database may have ended the
        // transaction with it, and then nothing of the run stays.
        const bool oneTransaction = !settings.CommitEachRow;
        engine->ShowMessage = [this, show = ShowMessage ? ShowMessage : engine->ShowMessage, rehearsal, oneTransaction,
                               settings](const QString& message) {
            const QString text = WithLockBound(message, settings) + "\n";
            if (cancelRequested_.load()) return show(text + CancelledStatementNote());
            if (rehearsal) return show(text + RehearsalAbortNote());
            show(text + (oneTransaction && dest_.TransactionLost() ? DatabaseRolledBackNote() : PartialCommitNote()));
        };
        // A cancel stops even a statement that waits for a lock.
        interrupter.emplace(source_, dest_, cancelRequested_);
        RunTransferPlan(*engine, host, settings);
        interrupter.reset();
        // Ends the run as an error: the rollback below and its text say what the database holds.
        if (engine->Aborted && dest_.TransactionLost())
            throw db::EDatabaseError(DestSide + "строку не удалось сохранить, и база данных сама отменила транзакцию.");
        // The run is inside the transaction it believes it is in: its own, or
        // none between the commits of a run that commits each row.
        assert(dest_.InTransaction() == !settings.CommitEachRow);
        if (rehearsal) {
            if (BeforeRollback)
                BeforeRollback(engine->Aborted ? TTransferOutcome::Aborted : TTransferOutcome::Completed);
            OnDest([&] { dest_.RollbackTrans(); });
            OnDest([&] { movedCounters_ = counters.Restore(dest_); });
            observers_.LogLine(RehearsalRolledBackText(movedCounters_), TLogStamp::Stamped);
            return runEnd.Ended(engine->Aborted ? TTransferOutcome::Aborted : TTransferOutcome::Completed);
        }
        if (!settings.CommitEachRow) OnDest([&] { dest_.CommitTrans(); });
    } catch (const db::ECommitUnknown& error) {
        // Neither committed nor rolled back for all we know: nothing is undone, nothing claimed.
        observers_.LogLine(CommitUnknownText(), TLogStamp::Stamped);
        QString message = error.Message() + "\n" + CommitUnknownText();
        if (settings.CommitEachRow) {
            stopTally_.CommitLost();
            if (TellPerRowStop(settings)) message += "\n" + perRowStop_;
        }
        throw db::ECommitUnknown(message);
    } catch (const EPlanCancelled&) {
        interrupter.reset();
        if (const std::optional<QString> failed = RollBackOpenTransaction()) throw db::EDatabaseError(*failed);
        TellPerRowStop(settings);
        return runEnd.Ended(TTransferOutcome::Cancelled);
    } catch (const std::exception& error) {
        interrupter.reset();
        // The statement the cancel interrupted: the run ends as cancelled.
        if (cancelRequested_.load()) {
            observers_.LogLine(CancelledStatementNote() + " (" + QString::fromUtf8(error.what()) + ")",
                               TLogStamp::Stamped);
            if (const std::optional<QString> failed = RollBackOpenTransaction()) throw db::EDatabaseError(*failed);
            TellPerRowStop(settings);
            return runEnd.Ended(TTransferOutcome::Cancelled);
        }
        if (settings.CommitEachRow && TellPerRowStop(settings))
            throw EPartialRun(WithLockBound(QString::fromUtf8(error.what()), settings) + "\n" + perRowStop_);
        const bool rollingBack = dest_.InTransaction();
        const QString message = WithLockBound(QString::fromUtf8(error.what()), settings);
        // A rollback that fails too adds its message to the one that ended the run.
        if (const std::optional<QString> failed = RollBackOpenTransaction())
            throw db::EDatabaseError(message + "\n" + *failed);
        if (rollingBack) throw db::EDatabaseError(message + "\n" + RolledBackText(keptChanges_));
        if (message != QString::fromUtf8(error.what())) throw db::EDatabaseError(message);
        throw;
    }
    if (!engine->Aborted) return runEnd.Ended(TTransferOutcome::Completed);
    observers_.LogLine(PartialCommitNote(), TLogStamp::Stamped);
    TellPerRowStop(settings);
    return runEnd.Ended(TTransferOutcome::Aborted);
}

bool TTransferSession::TellPerRowStop(const TTransferSettings& settings) {
    if (!settings.CommitEachRow || !stopTally_.Reached()) return false;
    perRowStop_ = PerRowStopText(stopTally_.Tables(dest_, settings));
    observers_.LogLine(perRowStop_, TLogStamp::Stamped);
    return true;
}

// Nothing of a run that broke off is kept half-done. Gives the rollback's own
// error message when it fails.
std::optional<QString> TTransferSession::RollBackOpenTransaction() {
    if (!dest_.InTransaction()) return std::nullopt;
    for (const QString& table : cannotRollBack_)
        if (touched_.Tables.contains(table)) keptChanges_ << table;
    try {
        dest_.RollbackTrans();
    } catch (const db::EDatabaseError& error) {
        return DestSide + error.Message();
    }
    return std::nullopt;
}

std::vector<TTableRows> TTransferSession::CountPlannedRows(const TTransferSettings& settings) {
    QStringList tables;
    QStringList kinds;  // tables with as many links and self-links cost alike per row
    for (const TPlanStep& step : TransferPlan()) {
        const auto onBothSides = [&] { return ProbeTable(source_, dest_, step.Table, PlanKeyField).OnBoth(); };
        if (PartOfStep(step, settings, onBothSides) != TStepPart::Copied) continue;
        tables << QString(step.Table).toLower();
        kinds << QString("%1+%2").arg(step.Links.size()).arg(step.SelfLinks.size());
    }
    const std::vector<qint64> counts = CountEach(source_, tables);
    std::vector<TTableRows> rows;
    for (qsizetype i = 0; i < tables.size(); ++i) rows.push_back({tables[i], counts[size_t(i)], kinds[i]});
    return rows;
}

// The node counts each table's delete, each copied row and each row a second
// pass may update; in per-row mode each table's delete and each second pass
// is a transaction of its own, each copied row one of a single row.
void TTransferSession::CheckWriteSetRows(const TTransferSettings& settings, const TWriteSetLimits& limits) {
    if (limits.MaxRows <= 0) return;
    QStringList tables, copied;
    QList<bool> selfLinked;
    for (const TPlanStep& step : TransferPlan()) {
        const auto onBothSides = [&] { return ProbeTable(source_, dest_, step.Table, PlanKeyField).OnBoth(); };
        const TStepPart part = PartOfStep(step, settings, onBothSides);
        if (!StepRuns(part)) continue;
        tables << QString(step.Table).toLower();
        if (part == TStepPart::Copied) copied << tables.back();
        selfLinked << (part == TStepPart::Copied && !step.SelfLinks.empty());
    }
    const std::vector<qint64> deleted = CountEach(dest_, tables);
    const std::vector<qint64> inserted = CountEach(source_, copied);
    TWriteSetRows run;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        TWriteSetRows table;
        table.Deleted = deleted[size_t(i)];
        const qsizetype c = copied.indexOf(tables[i]);
        if (c >= 0) table.Inserted = inserted[size_t(c)];
        if (selfLinked[i]) table.Updated = table.Inserted;
        run.Deleted += table.Deleted;
        run.Inserted += table.Inserted;
        run.Updated += table.Updated;
        if (!settings.CommitEachRow) continue;
        if (table.Deleted > limits.MaxRows)
            throw std::invalid_argument(
                WriteSetRowsRefusal({table.Deleted, 0, 0}, limits.MaxRows, tables[i]).toStdString());
        if (table.Updated > limits.MaxRows)
            throw std::invalid_argument(
                WriteSetRowsRefusal({0, 0, table.Updated}, limits.MaxRows, tables[i]).toStdString());
    }
    if (!settings.CommitEachRow && run.Total() > limits.MaxRows)
        throw std::invalid_argument(WriteSetRowsRefusal(run, limits.MaxRows).toStdString());
}
