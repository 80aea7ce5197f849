#include "TADOQuery.h"

#include "EDatabaseError.h"
#include "TBackend.h"
#include "TFieldValue.h"
#include "TQueryConnection.h"
#include "TResultSet.h"

#include <limits>

namespace db {

TADOQuery::TADOQuery(TQueryConnection* connection) : connection_(nullptr) { SetConnection(connection); }

TADOQuery::~TADOQuery() {
    result_.reset();
    statement_.reset();
    if (connection_) connection_->Detach(this);
}

void TADOQuery::SetConnection(TQueryConnection* connection) {
    if (connection == connection_) return;
    result_.reset();
    statement_.reset();
    if (connection_) connection_->Detach(this);
    connection_ = connection;
    if (connection_) connection_->Attach(this);
}

void TADOQuery::ConnectionClosing() {
    Close();
    statement_.reset();
}

void TADOQuery::SetSQL(const QString& text) {
    result_.reset();
    statement_.reset();
    sql_ = text;
}

void TADOQuery::SetKeepsInsertedRows(bool keeps) {
    keepsInsertedRows_ = keeps;
    if (result_) result_->SetKeepsInsertedRows(keeps);
}

void TADOQuery::SetExactNumbers(bool exact) {
    numbers_ = exact ? TNumberForm::ExactText : TNumberForm::Typed;
    statement_.reset();
}

void TADOQuery::SetPrepared(bool prepared) {
    prepared_ = prepared;
    if (!prepared) statement_.reset();
}

std::unique_ptr<TCursor> TADOQuery::Run() {
    if (!connection_)
        throw EDatabaseError("Не задано соединение (Connection) или строка подключения (ConnectionString).");
    if (!prepared_) return connection_->Backend().Run(sql_, numbers_);
    if (!statement_) statement_ = connection_->Backend().PrepareQuery(sql_, numbers_);
    return statement_->Run();
}

bool TADOQuery::Execute() {
    // The last result closes first (its cursor may hold the statement); a
    // prepared query takes it up again for the new rows, the others drop it.
    std::unique_ptr<TResultSet> previous = std::move(result_);
    if (previous) previous->Release();
    if (!prepared_) previous.reset();
    rowsAffected_ = -1;
    std::unique_ptr<TCursor> cursor = Run();
    if (!cursor) {
        if (!prepared_) rowsAffected_ = connection_->Backend().ChangedRows();
        return false;
    }
    TBackend& backend = connection_->Backend();
    if (previous) {
        previous->Reopen(backend, std::move(cursor));
        result_ = std::move(previous);
    } else {
        result_ = std::make_unique<TResultSet>(backend, std::move(cursor));
    }
    result_->SetKeepsInsertedRows(keepsInsertedRows_);
    return true;
}

void TADOQuery::Open() {
    if (!Execute()) throw EDatabaseError("Текст команды (CommandText) не возвращает набор данных.");
}

const TCell* TADOQuery::RunScalar(TFieldType& type, std::optional<qint32>* integer) {
    if (result_) result_->Release();
    if (!connection_)
        throw EDatabaseError("Не задано соединение (Connection) или строка подключения (ConnectionString).");
    bool rows = false;
    if (prepared_) {
        if (!statement_) statement_ = connection_->Backend().PrepareQuery(sql_, numbers_);
        if (integer) {
            *integer = statement_->RunFirstInteger(scalarRow_, type, rows);
            if (*integer) return nullptr;
        } else {
            rows = statement_->RunFirstRow(scalarRow_, type);
        }
    } else {
        rows = TakeFirstRow(connection_->Backend().Run(sql_, numbers_), scalarRow_, type);
    }
    if (!rows) throw EDatabaseError("Текст команды (CommandText) не возвращает набор данных.");
    DecodeRow(scalarRow_.Bytes().data(), 1, scalarCells_);
    return &scalarCells_.front();
}

QVariant TADOQuery::ExecuteScalar() {
    TFieldType type = ftUnknown;
    return CellToVariant(*RunScalar(type), type);
}

qint32 TADOQuery::ExecuteScalarInteger() {
    TFieldType type = ftUnknown;
    std::optional<qint32> integer;
    const TCell* answer = RunScalar(type, &integer);
    if (integer) return *integer;
    const TCell& cell = *answer;
    if (cell.Kind == TCellKind::Integer && IsIntegerKind(type) && cell.Integer >= std::numeric_limits<qint32>::min() &&
        cell.Integer <= std::numeric_limits<qint32>::max())
        return qint32(cell.Integer);
    return ConvertToFieldType(CellToVariant(cell, type), ftInteger).toInt();
}

void TADOQuery::ExecSQL() {
    if (Execute()) result_->Release();
}

void TADOQuery::Close() {
    if (result_) result_->Release();
}

bool TADOQuery::Active() const { return result_ && result_->IsOpen(); }

TDataSetState TADOQuery::State() const { return result_ ? result_->State() : dsInactive; }

int TADOQuery::RecordCount() { return Result().RecordCount(); }
void TADOQuery::First() { Result().First(); }
void TADOQuery::Next() { Result().Next(); }
bool TADOQuery::Eof() const { return !Active() || result_->Eof(); }
bool TADOQuery::IsEmpty() const { return !Active() || result_->IsEmpty(); }
int TADOQuery::RecNo() const { return Active() ? result_->RecNo() : 0; }
void TADOQuery::SetRecNo(int recNo) { Result().SetRecNo(recNo); }

bool TADOQuery::Locate(const QString& fieldName, const QVariant& value) {
    return Result().Locate(FieldByName(fieldName).Index(), value);
}

bool TADOQuery::LocateInteger(int column, qint64 value) { return Result().LocateInteger(column, value); }

int TADOQuery::FetchedCount() const { return Active() ? result_->FetchedCount() : 0; }
bool TADOQuery::AllFetched() const { return !Active() || result_->AllFetched(); }
int TADOQuery::FetchMore(int maxRows) { return Result().FetchMore(maxRows); }
void TADOQuery::FetchAll() { Result().FetchAll(); }

int TADOQuery::FieldCount() const { return result_ ? result_->ColumnCount() : 0; }

TField& TADOQuery::Fields(int index) { return Result().Field(index); }

void TADOQuery::CopyStoredValues(const TADOQuery& source, const std::vector<TFieldPair>& pairs,
                                 std::vector<char>& copied) {
    Result().CopyStoredCells(source.Result(), pairs, copied);
}

std::optional<qint32> TADOQuery::StoredInteger32(int column) const { return Integer32(Result().StoredInteger(column)); }

void TADOQuery::SetInteger(int column, qint32 value) { Result().SetInteger(column, value); }

TField* TADOQuery::FindField(const QString& name) {
    if (!result_) return nullptr;
    const int index = result_->IndexOf(name);
    return index < 0 ? nullptr : &result_->Field(index);
}

TField& TADOQuery::FieldByName(const QString& name) {
    TField* field = FindField(name);
    if (!field) throw EDatabaseError(QString("Поле '%1' не найдено").arg(name));
    return *field;
}

QVariant TADOQuery::CellValue(int row, int column) const { return Result().CellValue(row, column); }

QString TADOQuery::CellDisplayText(int row, int column) const {
    return FieldValueText(CellValue(row, column), Result().Column(column).Type);
}

void TADOQuery::Append() { Result().Append(); }
void TADOQuery::Edit() { Result().Edit(); }
void TADOQuery::EditByKey(qint64 key) { Result().EditByKey(key); }
void TADOQuery::Post() { Result().Post(); }

std::optional<qint64> TADOQuery::InsertedKey() const { return result_ ? result_->InsertedKey() : std::nullopt; }
void TADOQuery::Cancel() { Result().Cancel(); }
bool TADOQuery::AddToBatch(TRowBatch& batch) { return Result().AddToBatch(batch); }
std::vector<qint64> TADOQuery::SendBatch(TRowBatch& batch) { return Result().SendBatch(batch); }
bool TADOQuery::AddEditToBatch(TRowBatch& batch) { return Result().AddEditToBatch(batch); }
qint64 TADOQuery::SendEditBatch(TRowBatch& batch) { return Result().SendEditBatch(batch); }

void TADOQuery::RaiseNoResult() { throw EDatabaseError("Невозможно выполнить эту операцию с закрытым набором данных"); }

}  // namespace db
