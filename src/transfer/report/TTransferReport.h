#pragma once

#include "TRunFiles.h"
#include "TStepErrorTally.h"
#include "TTransferCheck.h"
#include "TTransferSession.h"
#include "TTransferSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

// What the saved report of one run tells: the window and quarnel-transfer
// fill it, TransferReportText lays it out.
struct TTransferReport {
    QString Source;  // the databases as the run names them, never with a password
    QString Destination;
    QString SourceVersion;
    QString DestVersion;
    TTransferSettings Settings;
    TRunKind Kind = TRunKind::Real;
    QDateTime Started;
    QDateTime Ended;
    qint64 RowsMoved = 0;
    qint64 RowsPlanned = 0;
    bool RolledBack = false;         // the rows were processed, and a rollback took them away
    QString Outcome;                 // one line, as the run ended
    TStepErrorTally::TCounts Lines;  // the error list's lines, in all
    QString LinesByTable;            // ErrorCountsByTableText
    QStringList WorkLog;
    QStringList Errors;               // error lines and compatibility notices
    std::vector<TTableCheck> Checks;  // the check's table, as far as it went
    QString CheckOutcome;             // its verdict, or why there is none (empty: not run)
    // Passwords of the two connections: taken out of the text wherever they
    // would show (a location or a database message may carry one).
    QStringList Secrets;
};

// The outcome line of a run that returned; one that raised gives its message.
QString ReportOutcome(TRunKind kind, TTransferOutcome outcome);
QString ReportFailure(TRunKind kind, const QString& message);

// The report as UTF-8 text: a header of "Name: value" lines, then the
// sections "== Журнал работы ==", "== Ошибки ==" and "== Проверка ==".
QString TransferReportText(const TTransferReport& report);

// A report file that never replaces a file of the run and never leaves half
// a report in place of an old one:
//   1. Open refuses a path that is a symbolic link, a folder or another
//      non-regular file, or the same file (device and inode) as any of
//      `runFiles`; then creates a new owner-only file beside it, so a path
//      that cannot be written is known before a run starts;
//   2. Write writes the whole text into that file, syncs it, checks the path
//      again and only then renames the new file onto the path;
//   3. a report that was never written, or failed to, leaves the path as it
//      was and removes its new file.
// Open and Write raise std::runtime_error naming the file and the reason.
class TReportFile {
public:
    explicit TReportFile(QString path, std::vector<TRunFile> runFiles = {})
        : path_(std::move(path)), runFiles_(std::move(runFiles)) {}
    ~TReportFile();
    TReportFile(const TReportFile&) = delete;
    TReportFile& operator=(const TReportFile&) = delete;

    void Open();
    void Write(const QString& text);
    const QString& Path() const { return path_; }

private:
    [[noreturn]] void Fail(const QString& what, int error) const;
    void CheckPlace() const;
    void Discard();

    QString path_;
    std::vector<TRunFile> runFiles_;
    QString newPath_;  // the new file beside the path, until it is renamed
    int fd_ = -1;
};
