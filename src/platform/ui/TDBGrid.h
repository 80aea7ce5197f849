#pragma once

#include <QTableView>

class TDataSource;

// A read-only data grid over a data source: one column per field of the
// result, in the result's order, titled with the field name.
//
// 1. When a result opens, each column gets the width of its title or of the
//    widest value on the first screen, whichever is wider, within
//    MinColumnWidth … MaxColumnWidth; later rows do not move the columns.
// 2. Ctrl+End goes to the last row of the whole result: the rows not read
//    yet are read first, under the hourglass.
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);

    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const;

    int ColumnCount() const;  // columns of the open result (0 when closed)
    QString ColumnFieldName(int index) const;

    static constexpr int MinColumnWidth = 40;
    static constexpr int MaxColumnWidth = 320;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    void FitColumns();
    int RowsOnScreen() const;
    void FetchAll();
};
