#pragma once

// For a program that holds passwords: from now on the process writes no core
// file (a crash or SIGQUIT would otherwise put every password it read on the
// disk) and no other process of the user may read its memory through ptrace
// or /proc. Called first thing in main; a refusal by the system is ignored,
// since nothing in the program depends on it.
void NoCoreDumps();
