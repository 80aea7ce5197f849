#include "TRowStore.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace db {

namespace {

constexpr size_t kFirstChunkSize = 4 << 10;
constexpr size_t kChunkSize = 1 << 20;

quint64 ZigZag(qint64 value) { return (quint64(value) << 1) ^ quint64(value >> 63); }
qint64 UnZigZag(quint64 value) { return qint64(value >> 1) ^ -qint64(value & 1); }

quint64 ReadVarint(const char*& p) {
    quint64 value = 0;
    int shift = 0;
    for (;;) {
        const quint8 byte = quint8(*p++);
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return value;
        shift += 7;
    }
}

// Reads the cell at p and moves p past it.
TCell ReadCell(const char*& p) {
    TCell cell;
    cell.Kind = TCellKind(quint8(*p++));
    switch (cell.Kind) {
    case TCellKind::Null: break;
    case TCellKind::Integer:
    case TCellKind::DateTime: cell.Integer = UnZigZag(ReadVarint(p)); break;
    case TCellKind::Float:
        std::memcpy(&cell.Float, p, sizeof(double));
        p += sizeof(double);
        break;
    case TCellKind::Text:
    case TCellKind::Bytes:
        cell.Size = qsizetype(ReadVarint(p));
        cell.Data = p;
        p += cell.Size;
        break;
    }
    return cell;
}

}  // namespace

void TRowWriter::AddVarint(quint64 value) {
    while (value >= 0x80) {
        bytes_.push_back(char((value & 0x7f) | 0x80));
        value >>= 7;
    }
    bytes_.push_back(char(value));
}

void TRowWriter::AddNull() { AddTag(TCellKind::Null); }

void TRowWriter::AddInteger(qint64 value) {
    AddTag(TCellKind::Integer);
    AddVarint(ZigZag(value));
}

void TRowWriter::AddFloat(double value) {
    AddTag(TCellKind::Float);
    const char* raw = reinterpret_cast<const char*>(&value);
    bytes_.insert(bytes_.end(), raw, raw + sizeof(double));
}

void TRowWriter::AddText(const char* utf8, qsizetype size) {
    AddTag(TCellKind::Text);
    AddVarint(quint64(size));
    bytes_.insert(bytes_.end(), utf8, utf8 + size);
}

void TRowWriter::AddText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    AddText(utf8.constData(), utf8.size());
}

void TRowWriter::AddBytes(const char* data, qsizetype size) {
    AddTag(TCellKind::Bytes);
    AddVarint(quint64(size));
    bytes_.insert(bytes_.end(), data, data + size);
}

void TRowWriter::AddDateTime(qint64 msecsSinceEpoch) {
    AddTag(TCellKind::DateTime);
    AddVarint(ZigZag(msecsSinceEpoch));
}

void TRowWriter::AddCell(const TCell& cell) {
    // Growing the buffer would move bytes that the cell points at.
    assert(!(cell.Kind == TCellKind::Text || cell.Kind == TCellKind::Bytes) || cell.Size == 0 ||
           std::less<const char*>()(cell.Data, bytes_.data()) ||
           !std::less<const char*>()(cell.Data, bytes_.data() + bytes_.size()));
    switch (cell.Kind) {
    case TCellKind::Null: return AddNull();
    case TCellKind::Integer: return AddInteger(cell.Integer);
    case TCellKind::DateTime: return AddDateTime(cell.Integer);
    case TCellKind::Float: return AddFloat(cell.Float);
    case TCellKind::Text: return AddText(cell.Data, cell.Size);
    case TCellKind::Bytes: return AddBytes(cell.Data, cell.Size);
    }
}

void DecodeRow(const char* bytes, size_t count, std::vector<TCell>& cells) {
    cells.resize(count);
    for (size_t i = 0; i < count; ++i) cells[i] = ReadCell(bytes);
}

TCell TRowStore::Cell(int row, int column) const {
    assert(row >= 0 && row < Count());
    const char* p = rows_[size_t(row)];
    for (int i = 0; i < column; ++i) ReadCell(p);
    return ReadCell(p);
}

bool TRowStore::Overwrite(int row, int column, const TRowWriter& cell) {
    assert(row >= 0 && row < Count());
    const auto holdsData = [](char tag) {
        return TCellKind(tag) == TCellKind::Text || TCellKind(tag) == TCellKind::Bytes;
    };
    const std::vector<char>& bytes = cell.Bytes();
    if (bytes.empty() || holdsData(bytes.front())) return false;
    assert([&bytes] {
        const char* end = bytes.data();
        ReadCell(end);
        return end == bytes.data() + bytes.size();
    }() && "the writer holds exactly one cell");
    const char* p = rows_[size_t(row)];
    for (int i = 0; i < column; ++i) ReadCell(p);
    const char* start = p;
    ReadCell(p);
    if (holdsData(*start) || size_t(p - start) != bytes.size()) return false;
    // The row lies in a chunk of ours, written once and never shared.
    std::memcpy(const_cast<char*>(start), bytes.data(), bytes.size());
    return true;
}

void TRowStore::Clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    chunks_.clear();
    used_ = capacity_ = 0;
}

const char* TRowStore::Store(const std::vector<char>& bytes) {
    if (chunks_.empty() || capacity_ - used_ < bytes.size()) {
        const size_t next = chunks_.empty() ? kFirstChunkSize : kChunkSize;
        capacity_ = std::max(next, bytes.size());
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(capacity_));
        used_ = 0;
    }
    char* target = chunks_.back().get() + used_;
    if (!bytes.empty()) std::memcpy(target, bytes.data(), bytes.size());
    used_ += bytes.size();
    assert(used_ <= capacity_);
    return target;
}

}  // namespace db
