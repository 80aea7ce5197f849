#include "TSessionRun.h"

TSessionRun::TSessionRun(db::TADOConnection& source, db::TADOConnection& dest)
    : host_(source, dest, Log), Session(source, dest, keyMap_, host_)
{
    Session.LogMemo = &Log;
    Session.ErrorMemo = &Errors;
    Session.StatusBar = &Status;
    Session.ShowMessage = [this](const QString& message) { Messages << message; };
}
