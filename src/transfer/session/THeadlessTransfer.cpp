/*
 * Binds the log and error list to the caller's lines or the object's own, then subscribes the
 * texts to the session.
 */
#include "THeadlessTransfer.h"

THeadlessTransfer::THeadlessTransfer(db::TADOConnection& source, db::TADOConnection& dest, TStrings* log,
                                     TStrings* errors)
    : Log(log ? *log : KeptLog), Errors(errors ? *errors : KeptErrors), Host(source, dest), Texts(&Log, &Errors),
      Session(source, dest, KeyMap, Host) {
    Session.AddObserver(Texts);
}
