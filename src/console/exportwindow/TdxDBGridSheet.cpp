/*
 * Takes a snapshot of a grid for export: the constructor copies colours, fonts, column settings
 * and the order of fields and rows, so later sorting or moving in the grid does not change the
 * sheet. Cell contents are not copied; Value and DisplayText fetch them from the result through
 * the two index lists. The result is not owned and has to stay alive as long as cells are read.
 */
#include "TdxDBGridSheet.h"

#include "TADOQuery.h"
#include "TDataSource.h"
#include "TdxDBGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyleOptionViewItem>

namespace {

// The grid's colours with the system's resolved. The grid has no group
// rows, bands or row footers of its own: they are drawn like its header.
TExcelLook LookOf(const TdxDBGrid& grid) {
    const QPalette& header = grid.horizontalHeader()->palette();
    const QPalette& cells = grid.palette();
    const QPalette& system = QApplication::palette();
    QStyleOptionViewItem option;
    // The style hint is an int that holds an ARGB colour; the option gives the style the grid's
    // palette and state to choose it by.
    option.initFrom(&grid);
    const QColor gridLines =
        QColor::fromRgba(static_cast<QRgb>(grid.style()->styleHint(QStyle::SH_Table_GridLineColor, &option, &grid)));

    TExcelLook look;
    look.Colours[xcHeaderFont] = header.color(QPalette::ButtonText);
    look.Colours[xcHeaderBackground] = header.color(QPalette::Button);
    look.Colours[xcGroupText] = header.color(QPalette::ButtonText);
    look.Colours[xcGroupBackground] = header.color(QPalette::Button);
    look.Colours[xcGridFont] = cells.color(QPalette::Text);
    look.Colours[xcGridBackground] = cells.color(QPalette::Base);
    look.Colours[xcWindowFrame] = system.color(QPalette::Shadow);
    look.Colours[xcWindow] = system.color(QPalette::Base);
    look.Colours[xcBandFont] = header.color(QPalette::ButtonText);
    look.Colours[xcBandBackground] = header.color(QPalette::Button);
    look.Colours[xcFooterText] = header.color(QPalette::ButtonText);
    look.Colours[xcFooterBackground] = header.color(QPalette::Button);
    look.Colours[xcGridLines] = gridLines;
    look.GridFont = grid.font();
    look.HeaderFont = grid.horizontalHeader()->font();
    look.BandFont = grid.horizontalHeader()->font();
    look.GridLines = grid.showGrid();
    return look;
}

}  // namespace

TdxDBGridSheet::TdxDBGridSheet(const TdxDBGrid& grid) {
    sheet_.Look = LookOf(grid);
    // The sheet points back at this object for its cells, so a copy would still read from the
    // original.
    sheet_.Rows = this;
    const TDataSource* source = grid.DataSource();
    // Without an active result the sheet keeps its look but has no columns or rows, and result_
    // stays null.
    if (!source || !source->DataSet() || !source->DataSet()->Active()) return;
    result_ = source->DataSet();
    fields_ = grid.VisibleFields();
    const QHeaderView* header = grid.horizontalHeader();
    for (int field : fields_) {
        TExcelColumn column;
        column.Kind = result_->Fields(field).DataType();
        column.Header = source->headerData(field, Qt::Horizontal).toString();
        column.WidthPixels = header->sectionSize(field);
        column.Alignment = result_->Fields(field).Alignment();
        column.Font = grid.font();
        sheet_.Columns.append(column);
    }
    rows_.reserve(grid.RowCount());
    // If sorting puts result row 7 on top, rows_[0] is 7.
    for (int r = 0; r < grid.RowCount(); ++r) rows_.push_back(grid.SourceRow(r));
}

const QVariant& TdxDBGridSheet::Value(int row, int column) const {
    // The reference returned is to a single slot that the next call overwrites, so a caller copies
    // what it needs for longer. DisplayText works the same way with text_.
    value_ = result_->CellValue(rows_[row], fields_[column]);
    return value_;
}

QStringView TdxDBGridSheet::DisplayText(int row, int column) const {
    text_ = result_->CellDisplayText(rows_[row], fields_[column]);
    return text_;
}
