#include "TTransferCommand.h"

#include "EDatabaseError.h"
#include "ProgramVersion.h"
#include "TADOConnection.h"
#include "TAdminLogin.h"
#include "TCancelOnSignals.h"
#include "TConnectionDescription.h"
#include "TRunEnding.h"
#include "TRunFiles.h"
#include "TSecretInput.h"
#include "TTerminalOutput.h"
#include "TTerminalRunHost.h"
#include "TTransferReport.h"
#include "TTransferRun.h"
#include "TransferHelp.h"
#include "procAdmin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <optional>
#include <stdexcept>

namespace {

const QString ProgramName = QStringLiteral("quarnel-transfer");

[[noreturn]] void Refuse(const QString& text) { throw std::runtime_error(text.toStdString()); }

void DefineOptions(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(QStringList{"h", "help"}));
    for (const char* flag :
         {"version", "yes", "dry-run", "only-reference", "table-log", "commit-each-row", "row-by-row"})
        parser.addOption(QCommandLineOption(flag));
    for (const char* valued : {"admin-user", "admin-password-file", "report", "lock-wait"})
        parser.addOption(QCommandLineOption(valued, QString(), "value"));
}

// The server password of a description that lacks one, from the terminal.
void AskPasswordIfMissing(TConnectionDescription& description, const QString& side) {
    if (!description.NeedsPassword() || description.HasPassword) return;
    const QString prompt =
        "Пароль пользователя " + description.Basa.UserName + " для базы " + side + " " + description.Place + ":";
    description.Basa.Password = PromptPassword(prompt);
    CheckPassword(description, description.Basa.Password, "Пароль для базы " + side);
}

void Connect(db::TADOConnection& connection, const TConnectionDescription& description) {
    try {
        connection.SetConnectionString(BuildConnectionString(description.Basa));
        connection.Open();
    } catch (const db::EDatabaseError& error) {
        Refuse(description.Place + ": Не могу соединиться с базой данных.\n(" + error.Message() + ")");
    }
}

int LockWaitSeconds(const QString& text) {
    bool ok = false;
    const int seconds = text.toInt(&ok);
    // The servers take at most a year.
    if (!ok || seconds < 1 || seconds > 31536000) Refuse("--lock-wait: нужно число секунд от 1 до 31536000");
    return seconds;
}

QString AdminPassword(const QCommandLineParser& parser, const QString& userName) {
    if (parser.isSet("admin-password-file")) return ReadPasswordFile(parser.value("admin-password-file"));
    return PromptPassword("Пароль пользователя Vostrel " + userName + " в базе источника:");
}

int CheckedExitCode(TCheckState check) {
    if (check == TCheckState::Different) return ExitDifferences;
    if (check == TCheckState::NotRun) return ExitNotChecked;
    return ExitVerified;
}

// A rehearsal that reached its rollback; a cancel or an error ended none.
int RehearsalExitCode(const TTransferRun& run, TTerminalOutput& output) {
    output.WriteNotice(RehearsalRolledBackText(run.Session().MovedCounters()) + ".");
    if (run.Result().Outcome == TTransferOutcome::Aborted) return ExitRehearsalFailed;
    return CheckedExitCode(run.Result().Check) + ExitRehearsalVerified;
}

// A real run that was not cancelled and that no error other than a lost
// commit or a per-row stop ended.
int RealExitCode(const TTransferRun& run, TTerminalOutput& output) {
    const TRunResult& result = run.Result();
    if (result.CommitUnknown) {
        if (!result.CommitChecked) return ExitCommitUnknown;
        const bool applied = result.Check == TCheckState::Passed;
        output.WriteNotice((applied ? CommitAppliedText() : CommitStillUnknownText(run.Settings().CommitEachRow)) + ".");
        return applied ? ExitVerified : ExitCommitUnknown;
    }
    // What was committed row by row stays: a partial run, not a failed start.
    if (result.PartialRun) {
        output.WriteNotice(ProgramName + ": " + result.Failure);
        return ExitFailed;
    }
    if (result.Outcome == TTransferOutcome::Completed) return CheckedExitCode(result.Check);
    if (!run.Session().PerRowStop().isEmpty()) output.WriteNotice(run.Session().PerRowStop());
    return ExitFailed;
}

// Why a run ended without an exit code of its own: raised as the command's error.
[[noreturn]] void RefuseEnd(const TTransferRun& run, TRunKind kind, const TTransferSettings& settings) {
    const TRunResult& result = run.Result();
    if (result.Outcome != TTransferOutcome::Cancelled) Refuse(result.Failure);
    if (kind == TRunKind::Rehearsal) Refuse("Пробный перенос остановлен по сигналу; транзакция приемника отменена.");
    if (settings.CommitEachRow)
        Refuse("Перенос остановлен по сигналу; строки, записанные до остановки, остались в приемнике. " +
               run.Session().PerRowStop());
    const QStringList& kept = run.Session().KeptChanges();
    if (kept.isEmpty()) Refuse("Перенос остановлен по сигналу; транзакция приемника отменена.");
    Refuse("Перенос остановлен по сигналу; " + RolledBackText(kept) + ".");
}

// The exit code of the run that ended, after what it has to say; a cancel
// or an error raises its message.
int ExitCodeOf(const TTransferRun& run, TRunKind kind, const TTransferSettings& settings, TTerminalOutput& output) {
    const TRunResult& result = run.Result();
    const bool raised = !result.Outcome && !result.CommitUnknown && !result.PartialRun;
    if (raised || result.Outcome == TTransferOutcome::Cancelled) RefuseEnd(run, kind, settings);
    return kind == TRunKind::Rehearsal ? RehearsalExitCode(run, output) : RealExitCode(run, output);
}

// After output that could not be written: what the run itself did stays as it is.
QString WhatTheRunLeft(int exitCode, bool commitEachRow) {
    switch (exitCode) {
    case ExitFailed: return "Перенос прерван строкой, которую не удалось сохранить; " + PartialCommitNote();
    case ExitRehearsalVerified:
    case ExitRehearsalFailed:
    case ExitRehearsalDifferences:
    case ExitRehearsalNotChecked: return RehearsalRolledBackText() + ".";
    case ExitCommitUnknown: return CommitStillUnknownText(commitEachRow) + ".";
    default: return "Перенос выполнен: скопированные данные остаются в базе приемника.";
    }
}

// A database as the report names it: where it is, and the server user.
QString ReportPlace(const TConnectionDescription& description) {
    if (!description.NeedsPassword()) return description.Place;
    return description.Place + " (пользователь " + description.Basa.UserName + ")";
}

int Transfer(const QCommandLineParser& parser, TTerminalOutput& output) {
    const QStringList files = parser.positionalArguments();
    if (files.size() != 2) Refuse("нужны два файла описания базы: источника и приемника (см. --help)");
    const bool dryRun = parser.isSet("dry-run");
    if (dryRun && parser.isSet("commit-each-row")) Refuse("--dry-run с --commit-each-row: " + RehearsalPerRowRefusal());
    const QString adminUser = parser.value("admin-user");
    if (adminUser.isEmpty()) Refuse("не указан --admin-user (см. --help)");
    if (parser.isSet("report") && parser.value("report").isEmpty())
        Refuse("не указан файл отчета --report (см. --help)");

    TConnectionDescription sourceDescription = ReadConnectionDescription(files[0]);
    TConnectionDescription destDescription = ReadConnectionDescription(files[1]);

    db::TADOConnection source;
    db::TADOConnection dest;
    AskPasswordIfMissing(sourceDescription, "источника");
    Connect(source, sourceDescription);
    const QString sourceVersion = ReadSourceVersion(source);
    output.WriteNotice("Версия источника: " + sourceVersion);
    QString adminPassword = AdminPassword(parser, adminUser);
    RequireAdministrator(source, adminUser, adminPassword);
    // Checked here by its hash and sent nowhere: no longer needed.
    WipeSecret(adminPassword);

    AskPasswordIfMissing(destDescription, "приемника");
    Connect(dest, destDescription);
    // Decided by the two open databases themselves, however they are spelt.
    RequireOtherDatabase(source, dest);
    const QString destVersion = ReadDestVersion(dest);
    output.WriteNotice("Версия приемника: " + destVersion);
    RequireSameVersion(sourceVersion, destVersion);

    TTransferSettings settings;
    settings.SourceVersion = VersionToNumber(sourceVersion);
    settings.OnlyReferenceTables = parser.isSet("only-reference");
    settings.CopyWorkJournal = parser.isSet("table-log");
    settings.CommitEachRow = parser.isSet("commit-each-row");
    if (parser.isSet("lock-wait")) settings.LockWaitSeconds = LockWaitSeconds(parser.value("lock-wait"));
    settings.RowByRow = parser.isSet("row-by-row");
    const TRunKind kind = dryRun ? TRunKind::Rehearsal : TRunKind::Real;
    TOutputLines log(output, TOutputLines::Out, parser.isSet("report"));
    TOutputLines errors(output, TOutputLines::Err, parser.isSet("report"));
    TTerminalRunHost host(output, ProgramName, parser.isSet("yes"));
    TTransferRun run(source, dest, host, log, errors, nullptr, {TCheckScope::WholePlan, false});
    TCancelOnSignals cancel(run);
    run.AddObserver(output);
    run.AddObserver(cancel);
    if (!run.Confirmed(settings, kind)) Refuse("База приемника будет очищена. Перенос начинается только с --yes.");

    // Made before the run, so a report that cannot be written stops it from starting.
    // Never over a file of the run itself, however the path spells it.
    std::optional<TReportFile> reportFile;
    if (parser.isSet("report")) {
        QStringList inputs = files;
        if (parser.isSet("admin-password-file")) inputs << parser.value("admin-password-file");
        reportFile.emplace(parser.value("report"), RunFiles(source, dest, inputs));
        reportFile->Open();
    }
    TTransferReport& report = run.Report();
    report.Source = ReportPlace(sourceDescription);
    report.Destination = ReportPlace(destDescription);
    report.SourceVersion = sourceVersion;
    report.DestVersion = destVersion;
    report.Secrets = {sourceDescription.Basa.Password, destDescription.Basa.Password, adminPassword};

    const auto save = [&] {
        if (!reportFile) return;
        report.WorkLog = log.Lines();
        report.Errors = errors.Lines();
        reportFile->Write(TransferReportText(report));
    };
    int exitCode = ExitError;
    try {
        run.Run(settings, kind);
        exitCode = ExitCodeOf(run, kind, settings, output);
    } catch (const std::exception& error) {
        report.Outcome = ReportFailure(kind, QString::fromUtf8(error.what()));
        output.WriteNotice(ErrorCountsLine(run.Tally().Total()));
        try {
            save();
        } catch (const std::exception& saveError) {
            output.WriteNotice(ProgramName + ": " + QString::fromUtf8(saveError.what()));
        }
        throw;
    }
    // The end as the window's closing message tells it, once the check is
    // through; a lost commit's end is the verdict of its check.
    if (!run.Result().CommitUnknown) {
        TRunEnd end;
        end.Ending = exitCode == ExitFailed || exitCode == ExitRehearsalFailed ? TRunEnding::Aborted
                     : dryRun                                                  ? TRunEnding::Rehearsed
                                                                               : TRunEnding::Copied;
        end.Kind = kind;
        end.CommitEachRow = settings.CommitEachRow;
        end.Lines = run.Tally().Total();
        end.CheckOutcome = report.CheckOutcome;
        for (const QString& line : RunEndLines(end)) output.WriteNotice(line);
    }
    QString failure = output.WriteFailure();
    try {
        save();
    } catch (const std::exception& saveError) {
        if (failure.isEmpty()) failure = QString::fromUtf8(saveError.what());
    }
    if (failure.isEmpty()) return exitCode;
    output.WriteNotice(ProgramName + ": " + failure + ". " + WhatTheRunLeft(exitCode, settings.CommitEachRow));
    return ExitOutputFailed;
}

}  // namespace

int RunTransferCommand(const QStringList& arguments, TTerminalOutput& output) {
    QCommandLineParser parser;
    DefineOptions(parser);
    if (!parser.parse(arguments)) {
        output.WriteNotice(ProgramName + ": " + parser.errorText() + " (см. --help)");
        return ExitError;
    }
    if (parser.isSet("help")) {
        output.WriteLog(TransferHelpText().chopped(1));
        return output.WriteFailure().isEmpty() ? ExitVerified : ExitError;
    }
    if (parser.isSet("version")) {
        output.WriteLog(ProgramVersionLine(ProgramName));
        return ExitVerified;
    }
    ExePath = QCoreApplication::applicationFilePath();
    try {
        return Transfer(parser, output);
    } catch (const db::EDatabaseError& error) {
        output.WriteNotice(ProgramName + ": " + error.Message());
    } catch (const std::exception& error) {
        output.WriteNotice(ProgramName + ": " + QString::fromUtf8(error.what()));
    }
    return ExitError;
}
