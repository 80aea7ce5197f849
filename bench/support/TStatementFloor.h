#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// The floor of a transfer: the very statements the copy engine sends, in its
// order, written straight against the database's own C library, with the key
// map a plain hash map. Whatever the engine takes beyond it is our overhead.
//
// Per step, as the engine is given it:
//   1. a probed table takes part only when "select kod from t where kod=0"
//      runs on both sides;
//   2. "delete from t" in the destination;
//   3. "select * from t" (" order by kod desc" when descending) on both sides;
//   4. per source row: the insert of every column the two sides share except
//      kod, links rewritten and the value rules applied, then
//      "select max(kod) from t", its answer recorded against the source key;
//   5. with self-links, one update per row whose self-links it assigns: the
//      engine's second pass.
// Each statement is prepared once per table (the updates once per set of
// assigned columns). With commitEachRow every row of step 4 is one
// transaction and step 5 another, as the engine's per-row commit mode has it.
namespace bench {

struct TFloorStep {
    QString Table;                                        // lower-cased
    std::vector<std::pair<QString, QString>> Links = {};  // field, the table it refers to; lower-cased
    QStringList SelfLinks = {};                           // lower-cased
    bool Descending = false;
    bool Probe = false;
    bool OnlyEmpty = false;  // emptied, not copied
};

// The transfer plan's steps for a source of this version, every table and the
// work journal copied: what the benchmarks' runs of the plan do.
std::vector<TFloorStep> PlanFloorSteps(qint32 sourceVersion);

using TFloorKeys = std::unordered_map<qint32, qint32>;  // old key -> new key of one table

// One destination column the insert sets, and what the engine does to it.
struct TFloorColumn {
    int Source = -1;
    int Dest = -1;
    TFloorKeys* Keys = nullptr;  // a link: the keys of the table it refers to
    bool ZeroToNull = false;     // a link whose 0 becomes NULL
    bool EmptyToNull = false;    // a string that becomes NULL when empty
    bool ZeroDate = false;       // a date that becomes NULL at or before day 0
};

// What the floor needs of one table, worked out once from the two sides' columns.
struct TFloorTable {
    std::vector<TFloorColumn> Insert;     // in the destination's column order
    std::vector<TFloorColumn> SelfLinks;  // Source -1 when the source lacks it
    int SourceKey = -1;
    TFloorKeys* Keys = nullptr;  // this table's own key map
};

class TStatementFloor {
public:
    virtual ~TStatementFloor() = default;

    virtual void BeginTrans() = 0;
    virtual void CommitTrans() = 0;

    // One plan step (probe, emptying, copy), as the engine runs it.
    void Run(const TFloorStep& step);

protected:
    explicit TStatementFloor(bool commitEachRow) : commitEachRow_(commitEachRow) {}

    virtual bool HasTable(const QString& table) = 0;  // the probe, on both sides
    virtual void Empty(const QString& table) = 0;
    virtual void Copy(const TFloorStep& step) = 0;

    // destEmptiable[i]: the destination's column i is of a type whose empty text becomes NULL.
    TFloorTable PlanTable(const TFloorStep& step, const QStringList& sourceColumns, const QStringList& destColumns,
                          const std::vector<bool>& destEmptiable);

    static QString SourceSelect(const TFloorStep& step);
    static QString InsertText(const TFloorStep& step, const QStringList& destColumns, const TFloorTable& table,
                              QChar quote);
    // The update of the self-links whose bit is set in `assigned`, by kod.
    static QString UpdateText(const TFloorStep& step, const QStringList& destColumns, const TFloorTable& table,
                              unsigned assigned, QChar quote);

    // The second pass of one row: which self-links it assigns (bit i for
    // SelfLinks[i]) and their values (nullopt: NULL), from the source values.
    unsigned RemapSelfLinks(const TFloorTable& table, const std::vector<std::optional<qint64>>& values,
                            std::vector<std::optional<qint32>>& out) const;

    const bool commitEachRow_;

private:
    std::unordered_map<QString, TFloorKeys> keys_;
};

}  // namespace bench
