/*
 * Lays out a finished run as plain text and puts that text on disk without exposing a half-written
 * file. TransferReportText builds header and sections from the filled TTransferReport and scrubs
 * the secrets last. TReportFile then works in two stages: Open claims a temporary file beside the
 * target, and Write fills it, syncs it and renames it over the target. Until that rename, each
 * failure path goes through Discard, which removes the temporary file and leaves the target alone.
 */
#include "TTransferReport.h"
#include "TConnectionString.h"
#include "TRunEnding.h"
#include "TVerificationReport.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const StampFormat = "yyyy-MM-dd HH:mm:ss";
const char* const CannotCreate = "Не могу создать файл отчета";
const char* const CannotWrite = "Не могу записать файл отчета";

QString YesNo(bool value) { return value ? QStringLiteral("да") : QStringLiteral("нет"); }

// A time that was not set is shown as "-" instead of an empty value.
QString Stamp(const QDateTime& time) { return time.isValid() ? time.toString(StampFormat) : QStringLiteral("-"); }

// An empty body gets a placeholder line, so a reader can tell "nothing happened" from a section
// that was cut off.
void AddSection(QStringList& lines, const QString& title, const QStringList& body) {
    lines << QString() << "== " + title + " ==";
    if (body.isEmpty()) lines << "(нет)";
    lines << body;
}

}  // namespace

QString ReportOutcome(TRunKind kind, TTransferOutcome outcome) {
    QString text;
    switch (outcome) {
    case TTransferOutcome::Completed: text = "экспорт завершен"; break;
    case TTransferOutcome::Aborted: text = "экспорт прерван: строку не удалось сохранить"; break;
    case TTransferOutcome::Cancelled: text = "экспорт остановлен по запросу"; break;
    }
    if (kind == TRunKind::Rehearsal) return "пробный перенос, " + text + "; транзакция приемника отменена";
    return text;
}

QString ReportFailure(TRunKind kind, const QString& message) {
    return QString(kind == TRunKind::Rehearsal ? "пробный перенос, " : "") + "ошибка: " + message;
}

QString TransferReportText(const TTransferReport& report) {
    const TTransferSettings& settings = report.Settings;
    QStringList lines{
        "Отчет о переносе базы данных Vostrel",
        "Вид: " +
            QString(report.Kind == TRunKind::Rehearsal ? "пробный перенос (транзакция приемника отменена)" : "перенос"),
        "Источник: " + report.Source,
        "Приемник: " + report.Destination,
        "Версия источника: " + report.SourceVersion,
        "Версия приемника: " + report.DestVersion,
        "Параметры: журнал работы программы - " + YesNo(settings.CopyWorkJournal) + "; только справочники - " +
            YesNo(settings.OnlyReferenceTables) + "; фиксация после каждой записи - " + YesNo(settings.CommitEachRow),
        "Начало: " + Stamp(report.Started),
        "Конец: " + Stamp(report.Ended),
        QString(report.RolledBack ? "Обработано строк: %1 из %2 (изменения отменены)" : "Перенесено строк: %1 из %2")
            .arg(report.RowsMoved)
            .arg(report.RowsPlanned),
        "Итог: " + report.Outcome,
        "Ошибки и замечания: " + ErrorCountsText(report.Lines),
        "По таблицам: " + (report.LinesByTable.isEmpty() ? QString("нет") : report.LinesByTable),
        "Проверка: " + (report.CheckOutcome.isEmpty() ? QString("не выполнялась") : report.CheckOutcome),
    };
    AddSection(lines, "Журнал работы", report.WorkLog);
    AddSection(lines, "Ошибки", report.Errors);
    QStringList check;
    if (!report.Checks.empty()) {
        check << VerificationHeader();
        for (const TTableCheck& table : report.Checks) check << VerificationLine(table);
    }
    if (!report.CheckOutcome.isEmpty()) check << report.CheckOutcome;
    AddSection(lines, "Проверка", check);

    // Scrubbing works on the joined text, so it covers the places, log lines and error messages
    // alike; text added after this call would escape it.
    return db::ScrubSecrets(lines.join('\n') + '\n', report.Secrets);
}

TReportFile::~TReportFile() { Discard(); }

void TReportFile::Fail(const QString& what, int error) const {
    throw std::runtime_error((what + " " + path_ + ": " + QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

// Can be called repeatedly: fd_ of -1 and an empty newPath_ mean there is nothing to close or
// remove. Write clears newPath_ after the rename, so the destructor has no file left to remove.
void TReportFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!newPath_.isEmpty()) ::unlink(QFile::encodeName(newPath_).constData());
    newPath_.clear();
}

// What stands at the path now may be replaced: nothing, or a regular file
// that is none of the run's own.
void TReportFile::CheckPlace() const {
    struct stat info = {};
    // lstat looks at the link itself, where stat would follow it and report the file behind it. A
    // missing path is fine, as the report will create it.
    if (::lstat(QFile::encodeName(path_).constData(), &info) != 0) {
        if (errno == ENOENT) return;
        Fail(CannotCreate, errno);
    }
    if (S_ISLNK(info.st_mode)) Fail(CannotCreate, ELOOP);
    if (S_ISDIR(info.st_mode)) Fail(CannotCreate, EISDIR);
    if (!S_ISREG(info.st_mode)) Fail(CannotCreate, EINVAL);
    const TFileIdentity identity{info.st_dev, info.st_ino};
    for (const TRunFile& file : runFiles_) {
        // Device and inode are compared, not names, so a hard link or another spelling of the same
        // file is caught as well.
        if (file.Identity == identity)
            throw std::runtime_error(("Файл отчета " + path_ + " - это файл, который перенос читает или пишет (" +
                                      file.Path + "). Выберите для отчета другой файл.")
                                         .toStdString());
    }
}

void TReportFile::Open() {
    Discard();
    CheckPlace();
    // mkstemp gives the new file mode 0600 at its creation: never readable by others, not even for a moment.
    QByteArray name = QFile::encodeName(path_) + ".XXXXXX";
    // mkostemp replaces the six X's in `name` in place, so the real name is known only after the
    // call. Staying in the target's folder keeps the later rename within one file system.
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) Fail(CannotCreate, errno);
    newPath_ = QFile::decodeName(name);
}

void TReportFile::Write(const QString& text) {
    // fd_ is also -1 after an earlier Write, so a second one starts on a new temporary file.
    if (fd_ < 0) Open();
    const QByteArray bytes = text.toUtf8();
    for (qsizetype written = 0; written < bytes.size();) {
        // A write may take only part of the bytes: if 4 of 10 go through, the next turn sends the
        // remaining 6 from offset 4. An interrupted call is simply repeated.
        const ssize_t n = ::write(fd_, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is copied first, because close and unlink inside Discard may overwrite it.
            const int error = errno;
            Discard();
            Fail(CannotWrite, error);
        }
        written += n;
    }
    // A full disk may show only here, when the pages reach it.
    const bool synced = ::fsync(fd_) == 0;
    int error = errno;
    const int fd = fd_;
    // Given up before close, so that Discard cannot close the same number again after a failure.
    fd_ = -1;
    const bool closed = ::close(fd) == 0;
    // A close error is reported only when the sync succeeded; otherwise the sync's error, the
    // earlier one, is kept.
    if (synced && !closed) error = errno;
    if (!synced || !closed) {
        Discard();
        Fail(CannotWrite, error);
    }
    try {
        // The run may have taken long, and something else may stand at the path by now, so Open's
        // check is repeated just before the replacement.
        CheckPlace();
    } catch (const std::runtime_error&) {
        Discard();
        throw;
    }
    // rename swaps the file in one step: a reader finds either the old report or the complete new
    // one.
    if (::rename(QFile::encodeName(newPath_).constData(), QFile::encodeName(path_).constData()) != 0) {
        const int error = errno;
        Discard();
        Fail(CannotWrite, error);
    }
    newPath_.clear();
}
