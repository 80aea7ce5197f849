/*
 * Opens, drains and closes the record stream: the header's inline calls fill the buffer, Flush()
 * empties it, and error_ keeps the first failure.
 */
#include "TBiffStream.h"

#include "EExportError.h"

TBiffStream::TBiffStream(const QString& fileName) : file_(fileName), buffer_(new char[BlockSize + MaxRecord]) {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw EExportError(file_.errorString());
}

void TBiffStream::PutText8(QStringView text, int maxBytes) {
    assert(recordStart_ >= 0 && maxBytes <= 0xFF);
    // Encoded one byte further on, as the length before it is known only afterwards.
    const int n = TAnsiCodePage::Encode(text, maxBytes, buffer_.get() + size_ + 1);
    Put8(static_cast<std::uint8_t>(n));
    size_ += n;
}

void TBiffStream::Flush() {
    // A short write is a failure too; size_ is reset even so, which keeps room for later records.
    if (error_.isEmpty() && size_ > 0 && file_.write(buffer_.get(), size_) != size_) error_ = file_.errorString();
    size_ = 0;
}

bool TBiffStream::Finish() {
    assert(recordStart_ < 0);
    Flush();
    file_.close();
    if (error_.isEmpty() && file_.error() != QFileDevice::NoError) error_ = file_.errorString();
    return error_.isEmpty();
}
