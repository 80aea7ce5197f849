#pragma once

#include <QAbstractTableModel>

namespace db {
class TADOQuery;
}

// The data source of a grid: a table model over an open TADOQuery. Rows
// come in as the view needs them (canFetchMore/fetchMore), so a grid over a
// large result shows its first screen at once. DisplayRole is the field's
// display text, TextAlignmentRole its alignment, Qt::UserRole its value (an
// exact number's text as its double, to sort by);
// the horizontal header gives the field names.
class TDataSource : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr);

    db::TADOQuery* DataSet() const { return dataSet_; }
    void SetDataSet(db::TADOQuery* query);
    void DataSetChanged();  // the query was opened or closed: views start afresh

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // Reading further rows of the open result failed; no more rows are asked for.
    void FetchFailed(const QString& message);

private:
    bool IsOpen() const;
    QVariant SortValue(int row, int column) const;

    db::TADOQuery* dataSet_ = nullptr;
    int rows_ = 0;
    int columns_ = 0;
    bool fetchFailed_ = false;
};
