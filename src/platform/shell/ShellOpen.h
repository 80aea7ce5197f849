#pragma once

#include <QString>

// The shell's "open" verb: hands the file to the desktop's program for its
// type through xdg-open. Returns an empty text when it was handed on,
// otherwise why not: xdg-open missing, failing to start, or ending with an
// error (its own message, or its exit code).
//
// xdg-open either hands the file on and ends at once, or runs the program
// itself until that closes. What has not ended within a moment counts as
// opened and is left running, also past the end of this process.
QString ShellOpen(const QString& fileName);
