#pragma once

#include <QtGlobal>
#include <limits>
#include <vector>

// The ordered list of the Vostrel tables a transfer copies. Every table that
// is referred to comes before every table that refers to it, so the key map
// already holds a referred row's new key when a referring row is written.
//
// A gate N means "only when the source's version number is above N".

constexpr qint32 NoGate = std::numeric_limits<qint32>::min();

inline bool PassesGate(qint32 gate, qint32 version) { return version > gate; }

struct TPlanLink {
    const char* Column;
    const char* Table;  // the table whose key the column holds
    qint32 Gate = NoGate;
};

struct TPlanStep {
    int Number;
    const char* Table;
    std::vector<TPlanLink> Links = {};  // registered in this order
    std::vector<const char*> SelfLinks = {};
    qint32 Gate = NoGate;
    bool Full = false;         // skipped when only reference tables are copied
    bool Probe = false;        // only when the table exists on both sides
    bool Descending = false;   // read by descending key (references to larger keys resolve)
    bool WorkJournal = false;  // copied only when the work journal is; otherwise only emptied
};

const std::vector<TPlanStep>& TransferPlan();

// The key column of every table, and the column the probe asks for.
inline constexpr const char* PlanKeyField = "kod";
