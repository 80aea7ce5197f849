#pragma once

#include <QStringList>

class TTerminalOutput;

// Exit codes of quarnel-transfer, for scripts to act on (see --help).
inline constexpr int ExitVerified = 0;  // copied, and the check found the destination equal
// A row failed to save, or a run with --commit-each-row stopped on an error:
// what was saved before stays (which tables: the message and the work log).
inline constexpr int ExitFailed = 1;
inline constexpr int ExitError = 2;        // anything else (a cancel included), with its message
inline constexpr int ExitDifferences = 3;  // copied, and the check found differences
inline constexpr int ExitNotChecked = 4;   // copied, and the check could not run
// The run ended as told (and what it did to the destination stays), but its
// work log, messages or report could not all be written.
inline constexpr int ExitOutputFailed = 5;
// The connection was lost while the destination committed, and the check on
// a new connection could not confirm the copy: whether it was kept is unknown.
// (When that check passes, the commit was kept and the code is ExitVerified.)
inline constexpr int ExitCommitUnknown = 6;
// A rehearsal (--dry-run) ends as the real run would, ten higher, and is rolled back;
// what refuses or ends it early is ExitError.
inline constexpr int ExitRehearsalVerified = 10;
inline constexpr int ExitRehearsalFailed = 11;
inline constexpr int ExitRehearsalDifferences = 13;
inline constexpr int ExitRehearsalNotChecked = 14;

// quarnel-transfer with its arguments (the program's name first):
//   1. reads both description files;
//   2. opens the source, reads its version, checks the administrator's login;
//   3. opens the destination, refuses it when it is the source
//      (RequireOtherDatabase), reads its version, refuses different or
//      unknown versions (RequireSameVersion);
//   4. names the destination's tables that cannot roll back (single-
//      transaction mode); without --yes stops there, unless --dry-run;
//   5. runs the transfer (TTransferRun, shown by TTerminalRunHost) with
//      progress on the terminal; SIGINT/SIGTERM stop it, a running
//      statement included (TCancelOnSignals);
//   6. checks a completed run over the whole plan with the run's key map and
//      prints the table; a check that cannot run leaves the copy as it is.
//      A commit whose answer was lost is checked on a new session instead
//      (ExitVerified when that check passes, else ExitCommitUnknown).
// With --dry-run the run is a rehearsal: refused with --commit-each-row or
// with tables that cannot roll back, checked before its rollback. With
// --report FILE, a path that reaches a file of the run is refused and a new
// owner-only file beside FILE is made just before step 5 (TReportFile); it
// takes FILE's place with the run's report (TTransferReport) once the run
// has ended, an error included. A write to the terminal or the report that
// fails turns the exit code of a run that ended into ExitOutputFailed.
// Needs a QCoreApplication.
int RunTransferCommand(const QStringList& arguments, TTerminalOutput& output);
