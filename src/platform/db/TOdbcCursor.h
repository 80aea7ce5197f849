#pragma once

#include "TBackend.h"
#include "TOdbcStmtHandle.h"

#include <memory>
#include <vector>

namespace db {

// Column descriptions, shared by the runs of a prepared query.
using TColumns = std::shared_ptr<const std::vector<TColumnInfo>>;

// The rows of `stmt`, just executed (a statement that Run() executed for
// them, or a prepared query's) and described by `columns`. When the rows
// end the cursor is closed and the statement stays prepared.
std::unique_ptr<TCursor> NewOdbcCursor(std::shared_ptr<TStmtHandle> stmt, TColumns columns);

}  // namespace db
