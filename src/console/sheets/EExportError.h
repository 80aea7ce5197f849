#pragma once

#include <QString>
#include <stdexcept>

// A failure of the XLS export: the file could not be written (with the file
// layer's own message), or the result does not fit the file format.
class EExportError : public std::runtime_error {
public:
    explicit EExportError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

private:
    QString message_;
};
