#pragma once

#include <QDialog>

class QFrame;
class QPushButton;
class TDBGrid;
class TStatusBar;
class TdxDBGrid;
struct TExcelSheet;
struct TShellOpenFailure;

// The query export window: the console's result in a sortable grid, saved
// as an Excel 4.0 file or an Excel workbook (.xlsx). Its grid binds to the data source of SourceGrid,
// which is the console's frmMain->DataSource1.
class TfrmExportData : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExportData(QWidget* owner);

    TDBGrid* SourceGrid = nullptr;  // the console's grid; set before the window is shown

    QFrame* Panel1;
    QPushButton* cmdSaveXLS;
    TdxDBGrid* grdList;
    TStatusBar* StatusBar1;

public slots:
    void FormCreate();
    void FormShow();
    void FormKeyDown(int virtualKey);
    void cmdSaveXLSClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SaveXlsx(const QString& name, const TExcelSheet& sheet);
    void ShowOpenFailure(const QString& name, const TShellOpenFailure& failure);
};
