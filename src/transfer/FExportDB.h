#pragma once

#include "RunTransferPlan.h"
#include "TADOConnection.h"
#include "TdxMemData.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;
class TMemo;
class TStatusBar;
struct TBasa;

// The database transfer window: the administrator chooses a destination
// through the start-up library, sees both versions, and copies the whole
// source database (DataGlobal->ADOConnection1) into it by the transfer plan.
//
// A run (cmdExportClick) holds the window busy: the destination's button, the
// two plan options and closing the window are off until it ends, so the
// destination stays open and unchanged. Every run starts with an empty key
// map. An error that ends a run early rolls back the window's transaction,
// returns the window to its idle state and shows the error's message.
class TfrmExportDB : public QDialog, public TTransferPlanHost {
    Q_OBJECT
public:
    explicit TfrmExportDB(QWidget* owner);
    ~TfrmExportDB() override;

    QFrame* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    QGroupBox* GroupBox1;
    QLabel* Label4;
    QLineEdit* txtBasaSource;
    QLabel* Label6;
    QLabel* lblSourceVer;
    QLabel* Label3;
    QLineEdit* txtBasaDest;
    QToolButton* txtBasaDestButton;
    QLabel* Label7;
    QLabel* lblDestVer;
    QCheckBox* chkTableLog;
    QCheckBox* chkOnlySP;
    QPushButton* cmdExport;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    TMemo* MemoError;
    TMemo* txtMemoLog;
    QLabel* Label5;
    QCheckBox* chkCommitTransactionRow;
    TStatusBar* StatusBar1;

    db::TADOConnection ADOConnectionDest;
    TdxMemData MemData1;

    bool Busy() const { return busy_; }

    // The plan's operations of this window.
    void AddLogLine(const QString& text) override;
    bool TableExists(const QString& table, const QString& keyField) override;

public slots:
    void FormCreate();
    void FormShow();
    void FormKeyDown(int virtualKey);
    void FormClose();
    void txtBasaDestButtonClick();
    void cmdExportClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void BuildControls();
    QWidget* BuildPage(TMemo* memo);
    bool IsSourceDatabase(const TBasa& basa) const;
    void ConnectDestination(const TBasa& basa);
    void RunTransfer(bool commitEachRow);
    void SetBusy(bool busy);

    bool busy_ = false;
};
