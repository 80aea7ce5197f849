#include "TSessionRun.h"

TTransferSettings WholePlan(qint32 sourceVersion) {
    TTransferSettings settings;
    settings.SourceVersion = sourceVersion;
    settings.CopyWorkJournal = true;
    return settings;
}

TSessionRun::TSessionRun(db::TADOConnection& source, db::TADOConnection& dest)
    : transfer_(source, dest, &Log, &Errors), Session(transfer_.Session) {
    transfer_.Texts.Status = &Status;
    Session.ShowMessage = [this](const QString& message) { Messages << message; };
}
