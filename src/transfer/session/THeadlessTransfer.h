#pragma once

#include "RunTransferPlan.h"
#include "TStrings.h"
#include "TTransferSession.h"
#include "TTransferTexts.h"
#include "TdxMemData.h"

namespace db {
class TADOConnection;
}

// A transfer run without a window, wired once for quarnel-transfer, the
// benchmarks and the tests: its own key map, a host that probes the two
// connections, the run's texts (TTransferTexts) and the session over them.
// The work log and the error list go to the given lines, or else are kept in
// KeptLog and KeptErrors; there is no status text unless Texts.Status is set.
// More observers (a terminal's progress) go to Session.AddObserver. The
// connections and the lines must outlive it.
class THeadlessTransfer {
public:
    THeadlessTransfer(db::TADOConnection& source, db::TADOConnection& dest, TStrings* log = nullptr,
                      TStrings* errors = nullptr);
    THeadlessTransfer(const THeadlessTransfer&) = delete;
    THeadlessTransfer& operator=(const THeadlessTransfer&) = delete;

    TdxMemData KeyMap;
    TStringList KeptLog;
    TStringList KeptErrors;
    TStrings& Log;
    TStrings& Errors;
    THeadlessPlanHost Host;
    TTransferTexts Texts;
    TTransferSession Session;
};
