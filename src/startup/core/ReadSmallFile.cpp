#include "ReadSmallFile.h"

#include <QFile>
#include <QScopeGuard>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TSmallFile ReadSmallFile(const QString& path, qint64 maxBytes) {
    TSmallFile result;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.Reason = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.Status = TSmallFile::NotRegular;
        return result;
    }
    result.Mode = info.st_mode;
    result.Status = TSmallFile::TooLarge;
    if (info.st_size > maxBytes) return result;
    QByteArray bytes(maxBytes + 1, Qt::Uninitialized);
    qsizetype used = 0;
    while (used < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        used += got;
    }
    if (used > maxBytes) return result;
    bytes.truncate(used);
    result.Status = TSmallFile::Read;
    result.Bytes = bytes;
    return result;
}
