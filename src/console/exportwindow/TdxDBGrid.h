#pragma once

#include <QTableView>
#include <vector>

class QSortFilterProxyModel;
class TDBGrid;
class TDataSource;

// The export window's grid: a read-only view of a data source's rows
// through a sort proxy. All rows are loaded; a header click sorts the rows
// of this grid only; columns start as wide as their content (within the
// console grid's bounds) and can be moved and resized; Enter and Tab move
// from cell to cell; the selection is light blue with black text whether
// or not the grid has the focus.
//
// A column of the grid is a field of the result (a model column); the
// grid's columns are those of a source grid, bound by field name.
class TdxDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TdxDBGrid(QWidget* parent = nullptr);

    // Drops what the grid holds and shows `source`, with one column for each
    // column of `columns`, in its order, and all rows of the result.
    void BuildColumns(TDataSource* source, const TDBGrid& columns);

    TDataSource* DataSource() const;
    QSortFilterProxyModel* SortProxy() const { return proxy_; }

    int RowCount() const;
    // The field of each visible column, in on-screen order.
    std::vector<int> VisibleFields() const;
    // The result's row shown at display row `row`.
    int SourceRow(int row) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Each column as wide as its title and values, within the console grid's bounds.
    void FitColumnsToContent();

    QSortFilterProxyModel* proxy_;
};
