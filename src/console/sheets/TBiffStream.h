#pragma once

#include "TAnsiCodePage.h"

#include <QFile>
#include <QString>
#include <QStringView>
#include <QtEndian>
#include <cassert>
#include <cstdint>
#include <memory>

// A BIFF record stream to a file: each record is its 16-bit type, the
// 16-bit length of its data, then the data, all little-endian. Records are
// gathered in memory and written in large blocks; a record never exceeds
// the format's 0xFFFF data bytes, so a block always has room for the one
// being built. Cell records, the bulk of a file, are written in one step.
//
// A failed write makes the stream fail for good: later records are dropped
// and Finish() reports the file layer's message, so a caller can still try
// to end the file after an error of its own.
class TBiffStream {
public:
    // Creates the file, or truncates it; raises EExportError when it cannot.
    explicit TBiffStream(const QString& fileName);

    // A record built field by field: Begin, the Put calls, End.
    void Begin(std::uint16_t type) {
        assert(recordStart_ < 0);
        if (size_ >= BlockSize) Flush();
        Put16(type);
        recordStart_ = size_;
        Put16(0);
    }
    void End() {
        assert(recordStart_ >= 0);
        const qsizetype length = size_ - recordStart_ - 2;
        assert(length <= 0xFFFF);
        qToLittleEndian(static_cast<std::uint16_t>(length), buffer_.get() + recordStart_);
        recordStart_ = -1;
    }
    void Put8(std::uint8_t value) { buffer_[size_++] = static_cast<char>(value); }
    void Put16(std::uint16_t value) {
        qToLittleEndian(value, buffer_.get() + size_);
        size_ += 2;
    }
    // A text in Windows-1251 after its 8-bit length, cut to maxBytes.
    void PutText8(QStringView text, int maxBytes);

    // A whole cell record: row, column, XF, then `valueBytes` bytes of
    // `value` (RK 4, NUMBER 8), little-endian.
    void PutCell(std::uint16_t type, std::uint16_t row, std::uint16_t column, std::uint16_t xf, std::uint64_t value,
                 int valueBytes) {
        assert(recordStart_ < 0 && (valueBytes == 4 || valueBytes == 8));
        char* p = CellStart(type, 6 + valueBytes, row, column, xf);
        if (valueBytes == 4)
            qToLittleEndian(static_cast<std::uint32_t>(value), p + 10);
        else
            qToLittleEndian(value, p + 10);
        size_ += 10 + valueBytes;
    }
    // A text cell (LABEL): row, column, XF, the text's 16-bit length and
    // the text in Windows-1251, cut to maxBytes.
    void PutTextCell(std::uint16_t type, std::uint16_t row, std::uint16_t column, std::uint16_t xf, QStringView text,
                     int maxBytes) {
        assert(recordStart_ < 0 && 12 + maxBytes + TAnsiCodePage::ScratchBytes <= MaxRecord);
        char* p = CellStart(type, 0, row, column, xf);
        const int n = TAnsiCodePage::Encode(text, maxBytes, p + 12);
        qToLittleEndian(static_cast<std::uint16_t>(8 + n), p + 2);
        qToLittleEndian(static_cast<std::uint16_t>(n), p + 10);
        size_ += 12 + n;
    }

    // Writes what is left and closes the file; false when any write failed.
    bool Finish();
    QString ErrorString() const { return error_; }

private:
    static constexpr qsizetype BlockSize = 1 << 18;
    static constexpr qsizetype MaxRecord = 4 + 0xFFFF;

    char* CellStart(std::uint16_t type, int length, std::uint16_t row, std::uint16_t column, std::uint16_t xf) {
        if (size_ >= BlockSize) Flush();
        char* p = buffer_.get() + size_;
        // Composed in a register: type, length, row and column in one store.
        const std::uint64_t head = std::uint64_t(type) | std::uint64_t(static_cast<std::uint16_t>(length)) << 16 |
                                   std::uint64_t(row) << 32 | std::uint64_t(column) << 48;
        qToLittleEndian(head, p);
        qToLittleEndian(xf, p + 8);
        return p;
    }
    void Flush();

    QFile file_;
    std::unique_ptr<char[]> buffer_;
    qsizetype size_ = 0;
    qsizetype recordStart_ = -1;
    QString error_;
};
