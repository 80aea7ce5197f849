// The copy engine and its work on one row: the first pass's copy of the
// current source row (fill, save, key, the failure path and its dump) and
// the second pass's rewrite of its self-links. The table's course
// (TTableExportPasses.cpp) and the batched first pass (TTableExportBatch.cpp)
// build on these.
#include "TTableExport.h"

#include "EDatabaseError.h"
#include "TValueRules.h"

#include <algorithm>
#include <cassert>

namespace {

const char* const DumpRule = "============================";

// Until the caller gives its own, a failed row's message goes to the warning
// log, so it is never lost.
void WarnMessage(const QString& text) { qWarning("%s", qUtf8Printable(text)); }

}  // namespace

TTableExport::TTableExport(TdxMemData* keyMap)
    : ShowMessage(WarnMessage), keyMap_(keyMap), sourceQuery_(std::make_unique<db::TADOQuery>()),
      destQuery_(std::make_unique<db::TADOQuery>()), keyQuery_(std::make_unique<db::TADOQuery>()) {
    // The key query runs after every saved row: compile it once per table.
    keyQuery_->SetPrepared(true);
}

TTableExport::~TTableExport() {
    if (savepoint_) savepoint_->Close();
    if (rollbackToSavepoint_) rollbackToSavepoint_->Close();
    keyQuery_->Close();
    destQuery_->Close();
    sourceQuery_->Close();
}

void TTableExport::ClearLinks() {
    links_.clear();
    linkTables_.clear();
    selfLinks_.clear();
}

void TTableExport::SetTableName(const QString& name) { currentTable_ = name.toLower(); }

void TTableExport::AddLink(const QString& field, const QString& table) {
    links_.append(field.toLower());
    linkTables_.append(table.toLower());
}

void TTableExport::AddSelfLink(const QString& field) { selfLinks_.append(field.toLower()); }

// "База приемника, таблица t, строка источника kod = 5, поле f": the row is the
// source's current one, named by its key.
QString TTableExport::Place(TSide side, bool withRow, const db::TField* column) {
    QString place =
        (side == TSide::Source ? "База источника" : "База приемника") + QString(", таблица ") + currentTable_;
    if (withRow && sourceKey_ >= 0 && sourceQuery_->Active() && !sourceQuery_->Eof())
        place += ", строка источника " + keyField_ + " = " + sourceQuery_->Fields(sourceKey_).AsString();
    if (column) place += ", поле " + column->FieldName();
    return place;
}

db::TField& TTableExport::DestField(const TColumn& column) {
    // A link the destination lacks raises the data layer's own error.
    if (column.Dest < 0) return destQuery_->FieldByName(column.Name);
    return destQuery_->Fields(column.Dest);
}

bool TTableExport::CopyOneRow() {
    ++rowCounter_;
    if (Observer) Observer->RowStarts(currentTable_, rowCounter_, recordTotal_);
    if (LetEventsThrough) LetEventsThrough();
    if (!CopyRow()) return false;
    Placed(TSide::Source, true, nullptr, [&] { sourceQuery_->Next(); });
    return true;
}

// CopyRow: appends, fills and saves the destination copy of the current source
// row and records its new key. In CommitEachRow mode all of it is one
// transaction, rolled back (with the pending row cancelled) when anything
// fails. Returns false when the save failed and the failure was reported.
bool TTableExport::CopyRow() {
    assert(!Aborted);  // after a failed row nothing more is copied
    if (CommitEachRow) {
        // Each row has a transaction of its own: none may be open around it.
        assert(!destConnection_->InTransaction());
        Placed(TSide::Dest, true, nullptr, [&] { destConnection_->BeginTrans(); });
        LogRowStep(TRowStep::Reading);
    }
    try {
        FillRow();
        try {
            destQuery_->Post();
        } catch (const db::EDatabaseError& error) {
            FailRow(Place(TSide::Dest, true) + ":\n" + error.Message());
            return false;
        }
        if (const std::optional<QString> writer = Placed(TSide::Dest, true, nullptr, [&] { return RecordNewKey(); })) {
            DiscardSavedRow();
            FailRow(Place(TSide::Dest, true) + ":\n" + *writer);
            return false;
        }
        // A server without INSERT ... RETURNING tells no key: the row has the
        // one the key query found, which the key map took.
        if (keyedSecondPass_) insertedKeys_.push_back(destQuery_->InsertedKey().value_or(lastKey_));
        Placed(TSide::Dest, true, nullptr, [&] {
            if (CommitEachRow) {
                LogRowStep(TRowStep::Committing);
                destConnection_->CommitTrans();
                LogRowStep(TRowStep::Committed);
            }
        });
    } catch (const db::EDatabaseError&) {
        AbandonRow();
        throw;
    }
    return true;
}

// Appends the destination row and fills it from the current source row: the
// copied fields, the value rules, the rewritten links.
void TTableExport::FillRow() {
    Placed(TSide::Dest, true, nullptr, [&] {
        destQuery_->Append();
        destQuery_->CopyStoredValues(*sourceQuery_, copiedFields_, storedCopied_);
        for (size_t k = 0; k < copiedFields_.size(); ++k) {
            const db::TFieldPair& pair = copiedFields_[k];
            if (!storedCopied_[k]) {
                db::TField& source = sourceQuery_->Fields(pair.SourceColumn);
                db::TField& dest = destQuery_->Fields(pair.Column);
                if (source.IsNull()) {
                    dest.Clear();
                } else {
                    const QVariant value = Placed(TSide::Source, true, &source, [&] { return source.Value(); });
                    Placed(TSide::Dest, true, &dest, [&] { dest.SetValue(value); });
                }
            }
            if (zeroDateFields_[size_t(pair.Column)]) {
                db::TField& dest = destQuery_->Fields(pair.Column);
                Placed(TSide::Dest, true, &dest, [&] { ZeroDateToNull(dest); });
            }
        }
        EmptyStringsToNull();
        RemapLinks();
    });
}

// The failure path of a save: Aborted, the database's message, the error line
// with the row's key, the dump; then the unsaved row is dropped.
void TTableExport::FailRow(const QString& message) {
    Aborted = true;
    if (ShowMessage) ShowMessage(message);
    AddError("Не удалось сохранить строку таблицы " + currentTable_ + KeySuffix(), TErrorKind::Error);
    DumpFailedRow();
    AbandonRow();
}

QString TTableExport::KeySuffix() {
    if (keyField_.isEmpty() || sourceKey_ < 0) return {};
    return " со значением ключевого поля " + keyField_ + " равное " + sourceQuery_->Fields(sourceKey_).AsString();
}

void TTableExport::AbandonRow() {
    if (destQuery_->State() == db::dsInsert || destQuery_->State() == db::dsEdit) destQuery_->Cancel();
    if (CommitEachRow) RollBack();
}

void TTableExport::RollBack() {
    if (!destConnection_->InTransaction()) return;
    try {
        destConnection_->RollbackTrans();
    } catch (const db::EDatabaseError&) {
        // The error that brought us here is the one to report; a connection
        // that can no longer roll back has already lost the transaction.
    }
}

// The second pass's step for the current source row: its copy's self-links
// rewritten and saved; then the next source row.
void TTableExport::UpdateSelfLinks(int destKey) {
    Placed(TSide::Dest, true, nullptr, [&] {
        if (!LocateDestRow(destKey)) return;
        if (keyedSecondPass_)
            destQuery_->EditByKey(destRowKey_);
        else
            destQuery_->Edit();
        RemapSelfLinks();
        destQuery_->Post();
    });
    Placed(TSide::Source, true, nullptr, [&] { sourceQuery_->Next(); });
}

void TTableExport::AddError(const QString& text, TErrorKind kind) {
    if (Observer) Observer->ErrorLine(kind, text);
}

void TTableExport::AddLog(const QString& text) {
    if (Observer) Observer->LogLine(text, TLogStamp::Stamped);
}

void TTableExport::DumpFailedRow() {
    if (!Observer) return;
    DumpLine("Ошибка записи данных");
    DumpLine("Значение источника");
    DumpLine(DumpRule);
    DumpFields(*sourceQuery_);
    DumpLine("Значение приемника");
    DumpLine(DumpRule);
    DumpFields(*destQuery_);
    DumpLine(DumpRule);
}

void TTableExport::DumpLine(const QString& line) { Observer->LogLine(line, TLogStamp::Plain); }

void TTableExport::DumpFields(db::TADOQuery& query) {
    for (int i = 0; i < query.FieldCount(); ++i) {
        const db::TField& field = query.Fields(i);
        DumpLine(field.FieldName() + "=" + (field.IsNull() ? QString("ISNULL") : field.AsString()));
    }
}

void TTableExport::LogRowStep(TRowStep step) {
    if (!Observer) return;
    switch (step) {
    case TRowStep::Reading:
        AddLog("Считываем значение строки с порядковым номером " + QString::number(sourceQuery_->RecNo()));
        break;
    case TRowStep::Committing: {
        const qint32 key = sourceKey_ >= 0 ? sourceQuery_->Fields(sourceKey_).AsInteger() : 0;
        AddLog("Попытка записи строки приемника" + (key != 0 ? ", kod=" + QString::number(key) : QString()));
        break;
    }
    case TRowStep::Committed: AddLog("Строка приемника успешно записана"); break;
    }
}

db::TField* TTableExport::FindDestField(const QString& name) {
    if (name.toLower() == keyField_.toLower()) return nullptr;
    return destQuery_->FindField(name);
}

// RemapLinks: each link of the current table that the source has is
// rewritten by RemapColumn.
void TTableExport::RemapLinks() {
    for (const TColumn& column : linkColumns_)
        if (column.Source >= 0) RemapColumn(column);
}

// RemapColumn: the destination field of one link or self-link gets NULL for
// a NULL source value, NULL with a notice for a 0 that the zero-link rule
// covers, and keeps the source's 0 otherwise; any other value becomes its new
// key from the key map (NULL with an error line when the map has none).
void TTableExport::RemapColumn(const TColumn& column) {
    // Most links hold a key stored as an integer, read without the field; a
    // NULL or any other cell goes through it (a 0 then needs a second look).
    const std::optional<qint32> stored = sourceQuery_->StoredInteger32(column.Source);
    const qint32 value = stored ? *stored : sourceQuery_->Fields(column.Source).AsInteger();
    if (value == 0) {
        if (!stored && sourceQuery_->Fields(column.Source).IsNull()) return DestField(column).Clear();
        if (!column.ZeroBecomesNull) return;
        std::optional<QString> name;
        if (sourceName_ >= 0) name = sourceQuery_->Fields(sourceName_).AsString();
        AddError(ValueRules::ZeroLinkNotice(column.Name, currentTable_, name), TErrorKind::Compatibility);
        return DestField(column).Clear();
    }
    if (const std::optional<qint32> newKey = TranslateKey(column.Keys, value)) {
        if (column.Dest < 0) return DestField(column).SetInteger(*newKey);  // raises the data layer's error
        return destQuery_->SetInteger(column.Dest, *newKey);
    }
    // A plan run can have thousands of these: the literals are taken as they
    // are, not decoded from UTF-8 each time, into a text allocated once.
    const QString number = QString::number(value);
    QString text;
    text.reserve(48 + column.Name.size() + number.size() + column.MissingWhere.size());
    text.append(u"Не найдено значение поля ").append(column.Name).append(u" равное ").append(number);
    text.append(u" для таблицы ").append(column.MissingWhere);
    AddError(text, TErrorKind::Error);
    DestField(column).Clear();
}

std::optional<qint32> TTableExport::TranslateKey(const TdxMemData::TTable& table, qint32 oldKey) const {
    return keyMap_->NewOfOld(table, oldKey);
}

// RecordNewKey: after a save, the destination's largest key is taken as the
// new row's key and recorded against the source key, unless it is 0 or this
// table already recorded it (the key did not grow). Relies on the destination
// handing out ever larger keys and on nobody else writing the table, which it
// checks where the insert told its own key: a largest key that differs
// belongs to a row of another session, and nothing is recorded. Returns the
// text that says so, for the failed row; nullopt otherwise.
std::optional<QString> TTableExport::RecordNewKey() {
    if (sourceKey_ < 0) return std::nullopt;
    const qint32 newKey = keyQuery_->ExecuteScalarInteger();
    lastKey_ = newKey;
    if (const std::optional<qint64> inserted = destQuery_->InsertedKey(); inserted && *inserted != newKey)
        return "Другой сеанс пишет в таблицу " + currentTable_ + ": строка сохранена с ключом " + keyField_ + " = " +
               QString::number(*inserted) + ", а наибольший ключ таблицы равен " + QString::number(newKey) +
               ". Перенос требует монопольного доступа к базе приемника (для кластера Galera - ко всем его узлам).";
    const auto prefix = [this] { return "Значение ключевого поля " + keyField_ + " для таблицы " + currentTable_; };
    if (newKey == 0) {
        AddError(prefix() + " равно 0 в базе приемника", TErrorKind::Error);
    } else if (keyMap_->FindNew(ownKeys_, newKey)) {
        AddError(prefix() + " равное " + QString::number(newKey) + " уже есть в базе приемника", TErrorKind::Error);
    } else {
        RecordKey(sourceQuery_->Fields(sourceKey_).AsInteger(), newKey);
    }
    return std::nullopt;
}

// Every copy is a row of its own: a table records a new key at most once.
void TTableExport::RecordKey(qint32 oldKey, qint32 newKey) {
    assert(!keyMap_->FindNew(ownKeys_, newKey));
    keyMap_->Append(ownKeys_, oldKey, newKey);
}

// The row just saved goes again, by the key its insert told, so that a row
// that failed is not in the destination in either mode (per-row mode rolls it
// back anyway).
void TTableExport::DiscardSavedRow() {
    if (CommitEachRow) return;
    const std::optional<qint64> key = destQuery_->InsertedKey();
    Q_ASSERT(key);
    db::TADOQuery query(destConnection_);
    query.SetSQL("delete from " + currentTable_ + " where " + keyField_ + " = " + QString::number(*key));
    Placed(TSide::Dest, true, nullptr, [&] { query.ExecSQL(); });
}

// `destKey` is the destination's key column; -1: it lacks one, which
// FieldByName raises here, at the row.
bool TTableExport::LocateDestRow(int destKey) {
    if (keyField_.isEmpty()) return false;
    if (sourceKey_ < 0) {
        AddError("Ключевое поле " + keyField_ + " не найдено в источнике " + currentTable_, TErrorKind::Error);
        return false;
    }
    const qint32 oldKey = sourceQuery_->Fields(sourceKey_).AsInteger();
    const std::optional<qint32> newKey = TranslateKey(ownKeys_, oldKey);
    if (!newKey) {
        AddError("Не найдено значение ключевого поля " + keyField_ + " равное " + QString::number(oldKey) +
                     " в таблице соответствий (" + currentTable_ + ")",
                 TErrorKind::Error);
        return false;
    }
    const int keyColumn = destKey >= 0 ? destKey : destQuery_->FieldByName(keyField_).Index();
    // Without the new rows read back, a row is there when this pass inserted
    // it or the destination held it when the table was opened.
    const bool inserted =
        keyedSecondPass_ && std::binary_search(insertedKeys_.begin(), insertedKeys_.end(), qint64(*newKey));
    if (!inserted && !destQuery_->LocateInteger(keyColumn, *newKey)) {
        AddError("Не удалось найти строку в приемнике со значением ключевого поля " + keyField_ + " равное " +
                     QString::number(*newKey) + " для таблицы " + currentTable_,
                 TErrorKind::Error);
        return false;
    }
    destRowKey_ = *newKey;
    return true;
}

void TTableExport::RemapSelfLinks() {
    for (const TColumn& column : selfLinkColumns_) {
        if (column.Source >= 0)
            RemapColumn(column);
        else
            AddLog("Внутреннее поле " + column.Name + " не найдено в источнике");
    }
}

// Clears the empty texts of the new row (table basa only); a NULL is left
// untouched so that it stays NULL without counting as set.
void TTableExport::EmptyStringsToNull() {
    for (const int i : emptiableFields_) {
        db::TField& field = destQuery_->Fields(i);
        if (!field.IsNull() && field.AsStringIsEmpty()) field.Clear();
    }
}

void TTableExport::ZeroDateToNull(db::TField& dest) {
    if (dest.IsNull()) return;
    const ValueRules::TOleDateVerdict verdict = ValueRules::JudgeOleDate(dest.AsDateTime());
    if (verdict == ValueRules::TOleDateVerdict::Keep) return;
    dest.Clear();
    const QString key = sourceQuery_->FieldByName("kod").AsString();
    AddError(ValueRules::ZeroDateNotice(verdict, dest.FieldName(), key, currentTable_), TErrorKind::Compatibility);
}
