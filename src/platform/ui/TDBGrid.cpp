#include "TDBGrid.h"

#include "TDataSource.h"
#include "THourglass.h"

#include <QHeaderView>
#include <algorithm>

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    // Rows of one fixed height: a long result needs no per-row measuring.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void TDBGrid::SetDataSource(TDataSource* source) {
    if (model()) disconnect(model(), nullptr, this, nullptr);
    setModel(source);
    // Connected after the view's own handlers, so the header already knows the new columns.
    if (source) connect(source, &QAbstractItemModel::modelReset, this, &TDBGrid::FitColumns);
    FitColumns();
}

TDataSource* TDBGrid::DataSource() const { return qobject_cast<TDataSource*>(model()); }

int TDBGrid::ColumnCount() const { return model() ? model()->columnCount() : 0; }

QString TDBGrid::ColumnFieldName(int index) const {
    return model() ? model()->headerData(index, Qt::Horizontal).toString() : QString();
}

int TDBGrid::RowsOnScreen() const {
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    // A grid not laid out yet measures as if it had its usual height.
    const int height = std::max(viewport()->height(), 10 * rowHeight);
    return height / rowHeight + 1;
}

void TDBGrid::FitColumns() {
    if (!model()) return;
    const int rows = std::min(model()->rowCount(), RowsOnScreen());
    const int gridLine = showGrid() ? 1 : 0;
    for (int column = 0; column < model()->columnCount(); ++column) {
        int width = horizontalHeader()->sectionSizeHint(column);
        for (int row = 0; row < rows; ++row)
            width = std::max(width, sizeHintForIndex(model()->index(row, column)).width() + gridLine);
        setColumnWidth(column, std::clamp(width, MinColumnWidth, MaxColumnWidth));
    }
}

void TDBGrid::FetchAll() {
    if (!model() || !model()->canFetchMore({})) return;
    const THourglass hourglass;
    // A failed read ends the rows; the data source reports the failure.
    while (model()->canFetchMore({})) {
        const int before = model()->rowCount();
        model()->fetchMore({});
        if (model()->rowCount() == before) break;
    }
}

QModelIndex TDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    if (cursorAction == MoveEnd && (modifiers & Qt::ControlModifier)) FetchAll();
    return QTableView::moveCursor(cursorAction, modifiers);
}
