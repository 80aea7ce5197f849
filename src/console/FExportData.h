#pragma once

#include <QDialog>

class TDBGrid;

// The query export window: the console's result in a sortable grid, saved
// as an Excel 4.0 file. Its grid binds to frmMain->DataSource1.
class TfrmExportData : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExportData(QWidget* owner);

    TDBGrid* SourceGrid = nullptr;   // the console's grid; set before the window is shown
};
