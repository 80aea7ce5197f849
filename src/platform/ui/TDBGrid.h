#pragma once

#include <QTableView>

class TDataSource;

// A read-only data grid over a data source: one column per field of the
// result, in the result's order, titled with the field name.
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);

    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const;

    int ColumnCount() const;                 // columns of the open result (0 when closed)
    QString ColumnFieldName(int index) const;
};
