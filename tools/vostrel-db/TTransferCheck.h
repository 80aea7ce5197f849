#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

namespace db { class TADOConnection; }

// Judges a finished transfer: does the destination hold exactly what the
// transfer had to make of the source? It only reads.
//
// For every step of the transfer plan, with the run's options and the
// source's version:
//   1. a step the run leaves out (gate, only reference tables, a probed table
//      missing on either side) is reported as skipped and not read; a work
//      journal that is not copied must be empty in the destination;
//   2. the source rows, in the order the transfer reads them (ascending kod;
//      PartsNaklad descending), are paired with the destination rows in
//      ascending kod: the i-th copied row got the i-th new key. That pairing
//      is the key map of the table;
//   3. each destination row must equal its source row with the value rules
//      applied (ValueRules: zero links, Basa's empty texts and zero or
//      negative DataGotovPre become NULL) and its links translated through
//      the key maps of the tables before it. A link that cannot be translated
//      must be NULL: a key that no copied row had, and a reference into the
//      table itself (PartsNaklad's kodnak1/kodnak2) to a row not yet copied
//      when it was written. Self-links: NULL and 0 stay, others are
//      translated or NULL.
namespace vostrel {

struct TTransferCheckOptions {
    bool OnlyReference = false;            // the transfer copied only the reference tables
    bool TableLog = false;                 // the transfer copied the work journal
    std::optional<qint32> SourceVersion;   // default: the source's system.Ver
};

enum class TTableCheckState {
    Compared,
    Skipped,   // the run leaves the step out; Note says why
    Emptied,   // the work journal, which the run only empties
};

struct TTableCheck {
    QString Table;                 // the plan's spelling
    TTableCheckState State = TTableCheckState::Compared;
    QString Note;
    qint64 SourceRows = 0;
    qint64 DestRows = 0;
    qint64 Matches = 0;            // destination rows equal to their source row
    QString FirstDifference;       // empty when the table is as it should be

    bool Passed() const { return FirstDifference.isEmpty(); }
};

struct TTransferCheckResult {
    qint32 SourceVersion = 0;
    std::vector<TTableCheck> Tables;   // in plan order

    bool Passed() const;
};

// Checks every table; `onTable` (when given) hears of each table as soon as
// it is done. Database errors other than a failing probe pass to the caller
// as db::EDatabaseError.
TTransferCheckResult CheckTransfer(db::TADOConnection& source, db::TADOConnection& dest,
                                   const TTransferCheckOptions& options,
                                   const std::function<void(const TTableCheck&)>& onTable = {});

}  // namespace vostrel
