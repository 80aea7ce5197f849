#include "TDBGrid.h"

#include "TDataSource.h"

#include <QHeaderView>

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    // Rows of one fixed height: a long result needs no per-row measuring.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

void TDBGrid::SetDataSource(TDataSource* source) { setModel(source); }

TDataSource* TDBGrid::DataSource() const { return qobject_cast<TDataSource*>(model()); }

int TDBGrid::ColumnCount() const { return model() ? model()->columnCount() : 0; }

QString TDBGrid::ColumnFieldName(int index) const {
    return model() ? model()->headerData(index, Qt::Horizontal).toString() : QString();
}
