#include "TDataSource.h"

#include "EDatabaseError.h"
#include "TADOQuery.h"
#include "TFieldValue.h"

#include <algorithm>

namespace {
// Rows asked of the query per fetchMore: small while the first screens come
// in, growing with the rows already shown so that a long result reaches its
// end in few steps.
constexpr int kMinFetch = 1024;
constexpr int kMaxFetch = 1 << 18;
}  // namespace

TDataSource::TDataSource(QObject* parent) : QAbstractTableModel(parent) {}

void TDataSource::SetDataSet(db::TADOQuery* query) {
    dataSet_ = query;
    DataSetChanged();
}

void TDataSource::DataSetChanged() {
    beginResetModel();
    // A failure stops further reading only until the next reset.
    fetchFailed_ = false;
    rows_ = IsOpen() ? dataSet_->FetchedCount() : 0;
    columns_ = IsOpen() ? dataSet_->FieldCount() : 0;
    endResetModel();
}

bool TDataSource::IsOpen() const { return dataSet_ && dataSet_->Active(); }

int TDataSource::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TDataSource::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant TDataSource::data(const QModelIndex& index, int role) const {
    // A query closed behind the model's back shows nothing until DataSetChanged.
    if (!index.isValid() || !IsOpen() || index.row() >= rows_ || index.column() >= columns_) return {};
    switch (role) {
    case Qt::DisplayRole: return dataSet_->CellDisplayText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(dataSet_->Fields(index.column()).Alignment() | Qt::AlignVCenter);
    case Qt::UserRole: return SortValue(index.row(), index.column());
    default: return {};
    }
}

// The cell's value; an exact number's text as its double, so that a column
// of them sorts by number.
QVariant TDataSource::SortValue(int row, int column) const {
    const QVariant value = dataSet_->CellValue(row, column);
    if (!value.isValid() || dataSet_->Fields(column).DataType() != db::ftFMTBcd) return value;
    try {
        return db::ConvertToFieldType(value, db::ftFloat);
    } catch (const db::EDatabaseError&) {
        return value;  // not a number after all: it sorts as its text
    }
}

QVariant TDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (!IsOpen() || section < 0 || section >= columns_) return {};
        return dataSet_->Fields(section).FieldName();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TDataSource::canFetchMore(const QModelIndex& parent) const {
    if (parent.isValid() || !IsOpen() || fetchFailed_) return false;
    // Rows the query has already fetched but the views have not seen count as more, even when it
    // has reached its end.
    return rows_ < dataSet_->FetchedCount() || !dataSet_->AllFetched();
}

void TDataSource::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    if (rows_ == dataSet_->FetchedCount()) {
        try {
            // The rows shown set the size of the request: 0 asks for 1024, 5000 for 5000, and
            // 300000 for 262144.
            dataSet_->FetchMore(std::clamp(rows_, kMinFetch, kMaxFetch));
        } catch (const db::EDatabaseError& error) {
            fetchFailed_ = true;
            emit FetchFailed(error.Message());
        }
    }
    // Counted again even after a failure, so rows that did arrive are still shown.
    const int available = dataSet_->FetchedCount();
    if (available <= rows_) return;
    // The last row is inclusive: going from 1024 rows to 2048 inserts 1024 to 2047.
    beginInsertRows({}, rows_, available - 1);
    rows_ = available;
    endInsertRows();
}
