#pragma once

#include <QtGlobal>

namespace db { class TADOConnection; }

// A small copier for the checker's tests: copies a Vostrel database the way
// a transfer does (plan order, rows appended without their key, the new key
// learnt with max(kod), links through a key map, self-links in a second
// pass, the value rules applied), or with one deliberate fault.
namespace testtools {

enum class TCopyFault {
    None,
    KeepZeroLinks,        // 0 in an ordinary link stays 0
    NullZeroExceptions,   // basa's legitimate 0 links become NULL
    KeepEmptyStrings,     // basa's empty texts stay empty
    KeepZeroDates,        // basa's day-0 and negative DataGotovPre stay
    AscendingPartsNaklad, // PartsNaklad read in ascending key order
    SkipSelfLinkPass,     // self-links keep the source's keys
};

struct TCopyOptions {
    qint32 Version = 0;
    bool OnlyReference = false;
    bool TableLog = false;
    TCopyFault Fault = TCopyFault::None;
};

// Copies in one destination transaction.
void CopyDatabase(db::TADOConnection& source, db::TADOConnection& dest, const TCopyOptions& options);

}  // namespace testtools
