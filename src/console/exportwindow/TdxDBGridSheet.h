#pragma once

#include "TExcelSheet.h"

#include <vector>

class TdxDBGrid;
namespace db {
class TADOQuery;
}

// The export grid as the XLS writer sees it: its look, its visible columns
// in on-screen order and its rows in display order, as the grid holds them
// at the time of creation.
class TdxDBGridSheet : public TExcelRows {
public:
    explicit TdxDBGridSheet(const TdxDBGrid& grid);
    TdxDBGridSheet(const TdxDBGridSheet&) = delete;
    TdxDBGridSheet& operator=(const TdxDBGridSheet&) = delete;

    const TExcelSheet& Sheet() const { return sheet_; }

    int RowCount() const override { return int(rows_.size()); }
    const QVariant& Value(int row, int column) const override;
    QStringView DisplayText(int row, int column) const override;

private:
    db::TADOQuery* result_ = nullptr;
    std::vector<int> fields_;  // per exported column
    std::vector<int> rows_;    // the result's row per display row
    TExcelSheet sheet_;
    mutable QVariant value_;  // the cell last asked for
    mutable QString text_;
};
