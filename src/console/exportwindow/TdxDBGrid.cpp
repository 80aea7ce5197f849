/*
 * Shows the rows of a query result in a read-only table view, with a sort proxy between the view
 * and the source model. BuildColumns loads the whole result, attaches it to the proxy, then hides,
 * orders and sizes the header's sections to match another grid's columns. Hiding and moving change
 * only the header, never the model, so VisibleFields reads the on-screen order back from the
 * header, while SourceRow asks the proxy which result row a display row stands for.
 */
#include "TdxDBGrid.h"

#include "TADOQuery.h"
#include "TCellDelegate.h"
#include "TDBGrid.h"
#include "TDataSource.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSortFilterProxyModel>

#include <algorithm>

namespace {

const QColor SelectionColour(198, 215, 255);

// The field of each column of `columns`, by field name; a name that the
// result holds twice binds the next field of that name not yet bound.
std::vector<int> BoundFields(db::TADOQuery& result, const TDBGrid& columns) {
    // A column with no free field of its name adds nothing, so the list can be shorter than the
    // column count. Fields id, name, ID with columns id, id give 0 and 2.
    std::vector<int> fields;
    std::vector<bool> bound(result.FieldCount(), false);
    for (int c = 0; c < columns.ColumnCount(); ++c) {
        const QString name = columns.ColumnFieldName(c);
        for (int f = 0; f < result.FieldCount(); ++f) {
            if (!bound[f] && result.Fields(f).FieldName().compare(name, Qt::CaseInsensitive) == 0) {
                bound[f] = true;
                fields.push_back(f);
                break;
            }
        }
    }
    return fields;
}

}  // namespace

TdxDBGrid::TdxDBGrid(QWidget* parent) : QTableView(parent), proxy_(new QSortFilterProxyModel(this)) {
    proxy_->setSortRole(Qt::UserRole);  // by value: numbers as numbers, dates as dates
    proxy_->setSortCaseSensitivity(Qt::CaseInsensitive);
    setModel(proxy_);
    setItemDelegate(new TCellDelegate(this, false));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);  // a range to copy
    setTabKeyNavigation(true);
    setShowGrid(true);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A font 16 pixels high gives rows of 20. Fixed heights spare the view from measuring rows.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);

    QPalette colours = palette();
    // Qt paints with the inactive group once the window loses focus, so both groups need the
    // colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Highlight, SelectionColour);
        colours.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    setPalette(colours);
}

void TdxDBGrid::BuildColumns(TDataSource* source, const TDBGrid& columns) {
    // Sorting stays off while the columns are rebuilt. Without an active result the method ends
    // here with an empty grid.
    setSortingEnabled(false);
    proxy_->setSourceModel(nullptr);
    if (!source || !source->DataSet() || !source->DataSet()->Active()) return;
    while (source->canFetchMore({})) source->fetchMore({});
    proxy_->setSourceModel(source);

    QHeaderView* header = horizontalHeader();
    const std::vector<int> fields = BoundFields(*source->DataSet(), columns);
    for (int f = 0; f < header->count(); ++f) header->setSectionHidden(f, true);
    for (int c = 0; c < int(fields.size()); ++c) {
        header->setSectionHidden(fields[c], false);
        // Places 0 to c-1 are already filled, so this section comes from c or further right and
        // the move disturbs none of them.
        header->moveSection(header->visualIndex(fields[c]), c);
    }
    FitColumnsToContent();
    // Rows in the result's order until a header is clicked.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // This sorts at once by the header's indicator, hence the indicator is cleared first.
    setSortingEnabled(true);
}

// Qt measures the first thousand rows or so (the header's resize precision),
// so a long result costs no more than a short one.
void TdxDBGrid::FitColumnsToContent() {
    resizeColumnsToContents();
    QHeaderView* header = horizontalHeader();
    for (int f = 0; f < header->count(); ++f)
        header->resizeSection(f, std::clamp(header->sectionSize(f), TDBGrid::MinColumnWidth, TDBGrid::MaxColumnWidth));
}

// Null while the proxy has no source, as after BuildColumns without an active result.
TDataSource* TdxDBGrid::DataSource() const { return qobject_cast<TDataSource*>(proxy_->sourceModel()); }

int TdxDBGrid::RowCount() const { return proxy_->rowCount(); }

std::vector<int> TdxDBGrid::VisibleFields() const {
    std::vector<int> fields;
    const QHeaderView* header = horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        // With field 1 hidden and field 2 dragged to the front of 0, 1, 2, the list is 2, 0.
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical)) fields.push_back(logical);
    }
    return fields;
}

// Column 0 serves even when its section is hidden; a row out of range gives -1.
int TdxDBGrid::SourceRow(int row) const { return proxy_->mapToSource(proxy_->index(row, 0)).row(); }

void TdxDBGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The key is accepted even when there is no next cell, so it does not travel on to the
        // parent widget.
        const QModelIndex next = moveCursor(QAbstractItemView::MoveNext, event->modifiers());
        if (next.isValid()) setCurrentIndex(next);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
