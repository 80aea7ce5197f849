#pragma once

#include "TBackend.h"
#include "TFieldType.h"
#include "TFieldValue.h"

#include <QString>
#include <QVariant>
#include <Qt>
#include <optional>

namespace db {

class TField;

// A field of one result and the field of another whose value it takes: by
// index in each.
struct TFieldPair {
    int Column = -1;
    int SourceColumn = -1;
    TCopyRule Rule;  // from the source field's type to this field's
};

// A stored integer where it fits 32 bits; nullopt otherwise.
inline std::optional<qint32> Integer32(std::optional<qint64> stored) {
    if (!stored || *stored != qint32(*stored)) return std::nullopt;
    return qint32(*stored);
}

// What a field reads and sets through: the result it is a column of
// (TResultSet), at its current row or at its edit buffer. The calls are
// those of TField by column index; see there.
class TFieldSource {
public:
    virtual const TColumnInfo& Column(int column) const = 0;  // raises for a column out of range
    virtual bool IsNull(int column) const = 0;
    virtual QVariant Value(int column) const = 0;
    virtual std::optional<qint64> StoredInteger(int column) const = 0;
    virtual bool TextIsEmpty(int column) const = 0;
    virtual void SetValue(int column, const QVariant& value) = 0;
    virtual void SetInteger(int column, qint32 value) = 0;
    virtual void Clear(int column) = 0;
    // The stored cell of `column` at the current row, valid until another row
    // is read; nullptr when the result is not at a stored row (empty,
    // closed, or with a row being appended or edited).
    virtual const TCell* CurrentStoredCell(int column) const = 0;
    // SetValue(column, the value of `source`) by copying its stored cell.
    virtual bool CopyStoredCell(int column, const TField& source) = 0;

protected:
    ~TFieldSource() = default;
};

// One column of an open query, seen at the query's current row (or at its
// edit buffer while a row is appended or edited).
//
// Value() gives a null QVariant for NULL, otherwise: QString for the text
// kinds, int for ftSmallint/ftInteger/ftWord/ftAutoInc, qlonglong for
// ftLargeint, double for ftFloat/ftCurrency/ftBCD, bool for ftBoolean,
// QDateTime (marked UTC, read as a plain wall-clock time) for the date kinds,
// QByteArray for ftBytes/ftVarBytes/ftBlob, and the number's exact decimal
// text (QString, "." as the point) for ftFMTBcd.
class TField {
public:
    TField(TFieldSource* source, int index) : source_(source), index_(index) {}

    QString FieldName() const;
    TFieldType DataType() const;
    int Size() const;  // declared length of text kinds; 0 when unknown
    int Index() const { return index_; }

    bool IsNull() const;
    QVariant Value() const;
    // Takes a value of any kind and converts it to this field's type, as the
    // platform does for a variant assignment; raises EDatabaseError when the
    // value cannot be converted. Only while the query appends or edits a row.
    void SetValue(const QVariant& value);
    // SetValue(source.Value()) done by copying the source's stored cell, when
    // that gives the same; false, with nothing set, when it may not.
    bool CopyStoredValue(const TField& source);
    void SetInteger(qint32 value);  // SetValue(value), without a variant where the field holds integers
    void Clear();                   // NULL; counts as set for the insert

    QString AsString() const;      // NULL → ""
    bool AsStringIsEmpty() const;  // AsString().isEmpty(), mostly without building the text
    qint32 AsInteger() const;      // NULL → 0
    qint64 AsLargeInt() const;     // NULL → 0
    double AsFloat() const;        // NULL → 0.0
    double AsDateTime() const;     // OLE Automation date; NULL → 0.0
    bool AsBoolean() const;        // NULL → false

    QString DisplayText() const;      // as a grid shows it; NULL → ""
    Qt::Alignment Alignment() const;  // numbers right, the rest left

    const TFieldSource& Source() const { return *source_; }

private:
    TFieldSource* source_;
    int index_;
};

}  // namespace db
