#pragma once

#include "proc_dll_share.h"

#include <functional>

class QApplication;
class QWidget;

using TMainWindowFactory = std::function<QWidget*()>;

// The program's start-up, from the creation of the main window to the end
// of its message loop:
//  1. create the main window (createMainWindow), then DataGlobal;
//  2. set ProgramTitle, OptionsIniPath (from the folder layout, which
//     creates the product's folders) and ExePath;
//  3. let the start-up library choose the source database (SourceBasa);
//  4. connect DataGlobal->ADOConnection1 to it;
//  5. read the database version and call the login form it selects;
//  6. admit an administrator: show the main window and run the loop.
// Every failure shows its message (none for a cancelled choice or login)
// and ends the sequence before the main window is shown. The main window
// and DataGlobal are destroyed on the way out. Returns the exit code: 0,
// or 1 when the executable's path does not fit the exchange record.
int RunStartupSequence(QApplication& application, const TPortvane& portvane,
                       const TMainWindowFactory& createMainWindow);
