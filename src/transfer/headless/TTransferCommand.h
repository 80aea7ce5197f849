#pragma once

#include <QStringList>

class TTerminalOutput;

// Exit codes of quarnel-transfer.
inline constexpr int ExitVerified = 0;   // completed and verified
inline constexpr int ExitFailed = 1;     // a row failed to save, or the verification found differences
inline constexpr int ExitError = 2;      // anything else, with its message

// quarnel-transfer with its arguments (the program's name first):
//   1. reads both description files;
//   2. opens the source, reads its version, checks the administrator's login;
//   3. opens the destination, refuses it when it is the source
//      (IsSameDatabase), reads its version, refuses different versions;
//   4. names the destination's tables that cannot roll back (single-
//      transaction mode); without --yes stops there;
//   5. runs the transfer (TTransferSession) with progress on the terminal;
//   6. verifies a completed run (CheckTransfer) and prints the table.
// Needs a QCoreApplication.
int RunTransferCommand(const QStringList& arguments, TTerminalOutput& output);
