/*
 * Gives typed access to one column by passing calls on to the field source with the column's
 * index. The field holds no value itself, so what it reads follows the source to another row or
 * into the edit buffer. The typed readers fetch Value() and let ConvertToFieldType do the
 * conversion, which is also where a value that does not fit raises.
 */
#include "TField.h"

#include "OleDate.h"
#include "TFieldValue.h"


namespace db {

QString TField::FieldName() const { return source_->Column(index_).Name; }
TFieldType TField::DataType() const { return source_->Column(index_).Type; }
int TField::Size() const { return source_->Column(index_).Size; }

bool TField::IsNull() const { return source_->IsNull(index_); }
QVariant TField::Value() const { return source_->Value(index_); }
void TField::SetValue(const QVariant& value) { source_->SetValue(index_, value); }
bool TField::CopyStoredValue(const TField& source) { return source_->CopyStoredCell(index_, source); }
void TField::SetInteger(qint32 value) { source_->SetInteger(index_, value); }
void TField::Clear() { source_->Clear(index_); }

QString TField::AsString() const { return FieldValueText(Value(), DataType()); }
bool TField::AsStringIsEmpty() const { return source_->TextIsEmpty(index_); }
qint32 TField::AsInteger() const {
    // A stored integer of 32 bits is returned without building a variant. 3000000000 does not fit
    // and goes on to the conversion.
    if (const std::optional<qint32> stored = Integer32(source_->StoredInteger(index_))) return *stored;
    return ConvertToFieldType(Value(), ftInteger).toInt();  // converts, or raises for a value out of range
}
qint64 TField::AsLargeInt() const { return ConvertToFieldType(Value(), ftLargeint).toLongLong(); }
double TField::AsFloat() const { return ConvertToFieldType(Value(), ftFloat).toDouble(); }
bool TField::AsBoolean() const { return ConvertToFieldType(Value(), ftBoolean).toBool(); }

double TField::AsDateTime() const {
    const QVariant value = Value();
    // Text is parsed as a date first, since "01.02.2024" is no number. Other kinds go through
    // ftFloat, which turns a date into its OLE day number.
    if (IsTextKind(DataType())) return DateTimeToOle(ConvertToFieldType(value, ftDateTime).toDateTime());
    return ConvertToFieldType(value, ftFloat).toDouble();
}

QString TField::DisplayText() const { return FieldValueText(Value(), DataType()); }

Qt::Alignment TField::Alignment() const { return IsNumberKind(DataType()) ? Qt::AlignRight : Qt::AlignLeft; }

}  // namespace db
