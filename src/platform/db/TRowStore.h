#pragma once

#include <QString>
#include <QtGlobal>
#include <cassert>
#include <memory>
#include <vector>

namespace db {

// How one cell is held: a tag byte, then the payload.
enum class TCellKind : quint8 { Null, Integer, Float, Text, Bytes, DateTime };

// One decoded cell. Data points into the store and stays valid until the
// store is cleared.
struct TCell {
    TCellKind Kind = TCellKind::Null;
    qint64 Integer = 0;  // Integer; DateTime as milliseconds since 1970 (UTC wall clock)
    double Float = 0.0;
    const char* Data = nullptr;  // Text (UTF-8), Bytes
    qsizetype Size = 0;
};

// Builds the encoding of one row, cell after cell, in a buffer that is
// reused from row to row.
class TRowWriter {
public:
    TRowWriter() { bytes_.reserve(256); }
    void Reset() { bytes_.clear(); }
    void AddNull();
    void AddInteger(qint64 value);
    void AddFloat(double value);
    void AddText(const char* utf8, qsizetype size);
    void AddText(const QString& text);
    void AddBytes(const char* data, qsizetype size);
    void AddDateTime(qint64 msecsSinceEpoch);
    void AddCell(const TCell& cell);  // a decoded cell as it was; its bytes lie outside this writer
    const std::vector<char>& Bytes() const { return bytes_; }

private:
    void AddTag(TCellKind kind) { bytes_.push_back(char(kind)); }
    void AddVarint(quint64 value);
    std::vector<char> bytes_;
};

// Decodes the first `count` cells of the row encoding at `bytes` into
// `cells` (replacing what it held).
void DecodeRow(const char* bytes, size_t count, std::vector<TCell>& cells);

// Rows kept as their encodings, packed into chunks that are only ever
// appended to, with one pointer per row: about the raw size of the data plus
// a tag byte per cell and a pointer per row. The first chunk is small, so a
// result of a row or two costs little; the others are 1 MiB. A replaced row
// is written anew and its old bytes are left unused; Row() then gives the new
// encoding's address. A cell overwritten by one of its size stays in place.
class TRowStore {
public:
    int Count() const { return int(rows_.size()); }
    void Append(const TRowWriter& row) { rows_.push_back(Store(row.Bytes())); }
    void Replace(int row, const TRowWriter& encoded) {
        assert(row >= 0 && row < Count());
        rows_[size_t(row)] = Store(encoded.Bytes());
    }
    // Writes the one-cell encoding `cell` over the cell at (row, column) when
    // both have the same size and neither is a text or bytes, whose data a
    // decoded cell may still point at; false, with the row unchanged, otherwise.
    bool Overwrite(int row, int column, const TRowWriter& cell);
    const char* Row(int row) const {
        assert(row >= 0 && row < Count());
        return rows_[size_t(row)];
    }
    TCell Cell(int row, int column) const;
    void Clear();

private:
    const char* Store(const std::vector<char>& bytes);
    std::vector<std::unique_ptr<char[]>> chunks_;
    size_t used_ = 0;
    size_t capacity_ = 0;
    std::vector<const char*> rows_;
};

}  // namespace db
