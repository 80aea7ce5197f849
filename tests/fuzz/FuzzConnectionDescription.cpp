/*
 * Feeds the input through ReadConnectionDescription as a file, then builds a connection string
 * from whatever was read.
 */
#include "FuzzInput.h"
#include "TConnectionDescription.h"

#include <QFile>
#include <stdexcept>

// Any description file is read or refused with std::runtime_error.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::FileWith("database.ini", data, size);
    // Leaves the file readable and writable by its owner alone.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    try {
        const TConnectionDescription description = ReadConnectionDescription(path);
        (void)BuildConnectionString(description.Basa);
    } catch (const std::exception&) {
    }
    return 0;
}
