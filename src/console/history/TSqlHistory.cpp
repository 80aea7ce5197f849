/*
 * Keeps the statements run against one database, newest first, in a JSON file named after a hash
 * of the database's identity. The constructor loads that file or, if there is none, moves the
 * entries over from a former folder. Add reads the file again, puts the new statement in front and
 * has Write replace the file in a single step; StepOlder and StepNewer walk through the list in
 * memory. Failures leave a text in error_, and the entries in memory stay usable when the disk
 * cannot be written.
 */
#include "TSqlHistory.h"

#include "ShellFolders.h"
#include "TConnectionString.h"
#include "procAdmin.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These keys are part of the file format: with other names, files already written would be refused
// as damaged.
const QString kDatabaseKey = QStringLiteral("database");
const QString kStatementsKey = QStringLiteral("statements");

QString SystemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

bool IsPasswordAttribute(const QString& name) {
    const QString upper = name.toUpper();
    return upper == "PWD" || upper == "PASSWORD";
}

// The attribute pairs of a MySQL location without the ones that carry a
// password, names in capitals, values as written. The program drops quotes
// from a location before it reaches the driver, and so does this.
QString LocationWithoutPasswords(const QString& location) {
    QStringList kept;
    for (const auto& pair : db::TConnectionString::Split(QString(location).remove('"'))) {
        // With the password left out, a changed password still leads to the same history.
        if (pair.Key.isEmpty() || IsPasswordAttribute(pair.Key)) continue;
        kept << pair.Key.toUpper() + '=' + pair.Text;
    }
    return kept.isEmpty() ? QString() : kept.join(';') + ';';
}

QString FileIdentity(const QString& path) {
    const QFileInfo info(path);
    // The canonical path is empty when the file does not exist; the cleaned absolute path then
    // stands in. For an existing file, links to it share one identity.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The content of an open file, stopping once it is past limit bytes.
bool ReadUpTo(int fd, qint64 limit, QByteArray* bytes, int* errorCode) {
    char buffer[65536];
    // The result can exceed the limit by up to one buffer, so the caller has to check the size. At
    // exactly the limit one more read is needed to tell the end of the file from further bytes.
    while (bytes->size() <= limit) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            *errorCode = errno;
            return false;
        }
        if (got == 0) break;
        bytes->append(buffer, got);
    }
    return true;
}

bool WriteAll(int fd, const QByteArray& bytes, int* errorCode) {
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        // write may take only part of the data, so the loop goes on with what is left.
        const ssize_t put = ::write(fd, data, size_t(left));
        if (put < 0) {
            if (errno == EINTR) continue;
            *errorCode = errno;
            return false;
        }
        data += put;
        left -= put;
    }
    return true;
}

// Bytes one entry adds to a compact array: its JSON string and a comma.
qint64 EncodedCost(const QString& statement) {
    // For abc the array ["abc"] has 7 bytes; less 2 brackets and plus a comma that makes 6.
    // Encoding the text for real also counts its escapes.
    return QJsonDocument(QJsonArray{statement}).toJson(QJsonDocument::Compact).size() - 2 + 1;
}

}  // namespace

QString TSqlHistory::DatabaseIdentity(const TBasa& basa) {
    // The prefix keeps databases of different kinds apart even when their locations read the same.
    if (basa.Kind == KindMySql) return "mysql:" + LocationWithoutPasswords(basa.Location);
    if (basa.Kind == KindOracle) return "oracle:" + basa.Location.trimmed();
    return "jet:" + FileIdentity(basa.Location);
}

QString TSqlHistory::DefaultFolder() {
    const QString state = UserStateFolder();
    return state.isEmpty() ? QString() : state + "/Vostrel/QuarnelHistory";
}

QString TSqlHistory::FormerFolder() {
    QString appData;
    if (!SHGetSpecialFolderPath(&appData, CSIDL_APPDATA, false)) return QString();
    return (appData == "/" ? QString() : appData) + "/Vostrel/QuarnelHistory";
}

TSqlHistory::TSqlHistory(const QString& folder, const QString& identity, const QString& formerFolder)
    : folder_(folder), identity_(identity) {
    if (const auto stored = Read()) entries_ = *stored;
    // A file already in the new place wins, even one that could not be read; the former one is
    // then left alone.
    if (!formerFolder.isEmpty() && !QFileInfo::exists(FilePath())) MoveFrom(formerFolder);
}

QString TSqlHistory::FileIn(const QString& folder) const {
    // 32 hex digits are the first half of the hash. ReadFile compares the full identity stored in
    // the file.
    const QByteArray hash = QCryptographicHash::hash(identity_.toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder + '/' + QString::fromLatin1(hash.left(32)) + ".json";
}

// An unreadable former file stays where it is, its reason in Error().
void TSqlHistory::MoveFrom(const QString& formerFolder) {
    const QString former = FileIn(formerFolder);
    if (!QFileInfo::exists(former)) return;
    const std::optional<QStringList> stored = ReadFile(former);
    if (!stored) return;
    if (!Write(*stored)) return;  // kept for this session; the former file is tried again next time
    // The former file goes only after the new one has been written.
    if (!QFile::remove(former)) {
        error_ = QString("История запросов %1: перенесена в %2, но не удалена").arg(former, FilePath());
        return;
    }
    QDir().rmdir(formerFolder);  // only when empty
}

bool TSqlHistory::Add(const QString& statement) {
    // Position -1 stands for the user's own text, 0 for the newest entry. Adding a statement, even
    // a blank one, ends the stepping and drops the draft.
    position_ = -1;
    draft_.clear();
    error_.clear();
    if (statement.trimmed().isEmpty()) return true;
    // A file that cannot be read now must not take this session's entries with it.
    QStringList entries = Read().value_or(entries_);
    // Noted before Write can put its own failure into error_. A failed read makes the result false
    // even if the write succeeds.
    const bool readFine = error_.isEmpty();
    entries.prepend(statement);
    return Write(entries) && readFine;
}

bool TSqlHistory::StepOlder(QString* text) {
    // With two entries the position goes from -1 to 0 to 1, and the next call returns false and
    // leaves the text alone.
    if (position_ + 1 >= entries_.size()) return false;
    if (position_ < 0) draft_ = *text;
    *text = entries_.at(++position_);
    return true;
}

bool TSqlHistory::StepNewer(QString* text) {
    if (position_ < 0) return false;
    // From position 0 this returns to -1 and gives back the draft that StepOlder put aside.
    --position_;
    *text = position_ < 0 ? draft_ : entries_.at(position_);
    return true;
}

std::optional<QStringList> TSqlHistory::ReadFile(const QString& path) {
    const auto fail = [&](const QString& why) -> std::optional<QStringList> {
        error_ = QString("История запросов %1: %2").arg(path, why);
        return std::nullopt;
    };
    // No links and nothing that could block (a pipe, a device): a regular file only.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        // A missing file is an empty history, not an error.
        if (errno == ENOENT) return QStringList();
        return fail(SystemError(errno));
    }
    struct stat status {};
    QByteArray bytes;
    int errorCode = 0;
    // The check is made on the open descriptor, so it concerns the very file that is read next.
    bool readFine = ::fstat(fd, &status) == 0;
    if (!readFine) errorCode = errno;
    const bool regular = readFine && S_ISREG(status.st_mode);
    const bool small = regular && status.st_size <= MaxFileBytes;
    if (small) readFine = ReadUpTo(fd, MaxFileBytes, &bytes, &errorCode);
    ::close(fd);
    if (!readFine) return fail(SystemError(errorCode));
    if (!regular) return fail("не обычный файл");
    // The size is checked again after reading, as the file may have grown since fstat.
    if (!small || bytes.size() > MaxFileBytes) return fail(QString("больше %1 байт").arg(MaxFileBytes));

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) return fail("испорчен (" + parseError.errorString() + ")");
    const QJsonObject root = document.object();
    const QJsonValue statements = root.value(kStatementsKey);
    if (!document.isObject() || !root.value(kDatabaseKey).isString() || !statements.isArray())
        return fail("испорчен (нет базы данных или списка запросов)");
    if (root.value(kDatabaseKey).toString() != identity_) return fail("принадлежит другой базе данных");
    QStringList entries;
    for (const QJsonValue& value : statements.toArray()) {
        if (!value.isString()) return fail("испорчен (запрос не текст)");
        // Entries past the maximum are still checked for their type but dropped; they are the
        // oldest ones.
        if (entries.size() < MaxEntries) entries << value.toString();
    }
    return entries;
}

bool TSqlHistory::Write(const QStringList& entries) {
    QJsonObject root{{kDatabaseKey, identity_}, {kStatementsKey, QJsonArray()}};
    // Each cost includes a comma, one too many in total: abc and de cost 6 and 5, but "abc","de"
    // takes 10 bytes.
    qint64 size = QJsonDocument(root).toJson(QJsonDocument::Compact).size() - 1;  // no comma before the first
    QJsonArray kept;
    // The list in memory is rebuilt before the disk is touched, so it holds the new entries even
    // if writing fails. The argument must therefore not be entries_ itself.
    entries_.clear();
    for (const QString& statement : entries) {
        if (kept.size() == MaxEntries) break;
        const qint64 cost = EncodedCost(statement);
        if (size + cost > MaxFileBytes) continue;  // too big to keep; older, smaller ones may still fit
        size += cost;
        kept.append(statement);
        entries_ << statement;
    }
    root.insert(kStatementsKey, kept);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    Q_ASSERT(bytes.size() <= MaxFileBytes);

    const QByteArray target = QFile::encodeName(FilePath());
    const auto fail = [&](const QString& what, int code) {
        error_ = QString("История запросов %1: %2: %3").arg(FilePath(), what, SystemError(code));
        return false;
    };
    if (!QFileInfo(folder_).isDir()) {
        QDir().mkpath(QFileInfo(folder_).absolutePath());
        // Only the last folder is made with owner-only rights. EEXIST is no failure, since another
        // process may have created it in the meantime.
        if (::mkdir(QFile::encodeName(folder_).constData(), 0700) != 0 && errno != EEXIST)
            return fail("папка не создана", errno);
    }
    // mkstemp makes the file owner-only from its creation.
    QByteArray temporary = target + ".XXXXXX";
    // The temporary file lies beside the target, so the rename stays within one file system. The
    // call writes the chosen name back into `temporary`.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return fail("временный файл не создан", errno);
    int errorCode = 0;
    bool written = WriteAll(fd, bytes, &errorCode);
    // The content has to reach the disk before the rename, or a crash could leave the final name
    // on an incomplete file.
    if (written && ::fsync(fd) != 0) {
        errorCode = errno;
        written = false;
    }
    // The descriptor is closed in either case, but an earlier error keeps its code.
    if (::close(fd) != 0 && written) {
        errorCode = errno;
        written = false;
    }
    // The rename replaces the old file in one step, so a reader finds either the old history or
    // the new one.
    if (written && std::rename(temporary.constData(), target.constData()) != 0) {
        errorCode = errno;
        written = false;
    }
    if (!written) {
        ::unlink(temporary.constData());
        return fail("не записан", errorCode);
    }
    return true;
}
