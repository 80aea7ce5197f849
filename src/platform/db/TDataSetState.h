#pragma once

namespace db {

// The state of a query's result, in the platform's words.
enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

}  // namespace db
