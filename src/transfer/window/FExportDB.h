#pragma once

#include "TADOConnection.h"
#include "THourglass.h"
#include "TPostedEvents.h"
#include "TRunHandOver.h"
#include "TTransferRun.h"
#include "TWorkerThread.h"

#include <QDialog>
#include <QElapsedTimer>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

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
class TProgressLine;
class TStatusBar;
class TVerificationTab;
struct TBasa;

// The database transfer window: the administrator chooses a destination
// through the start-up library, sees both versions, and copies the whole
// source database (DataGlobal->ADOConnection1) into it by the transfer plan.
// A destination that the opened databases show to be the source itself
// (IsSameDatabase) is closed again and refused. In single-transaction mode
// the confirmation names the destination's tables that cannot roll back.
// Choosing a destination clears what the last run left on screen.
//
// The window can be made larger (never smaller than 641 × 507): the widths
// across it and the tabs' height take what it gains. Its size and place are
// kept between starts (TWindowState).
//
// A run (cmdExportClick, through TTransferRun, whose host the window is)
// goes on a worker thread while the window takes its events, and holds the
// window busy: the destination's button and the two plan options are off
// until it ends, so the destination stays open and unchanged. Every run
// starts with an empty key map. An error that ends a run early rolls back
// the destination's transaction, returns the window to its idle state and
// shows the message.
//
// While a run goes on, RunProgress shows a bar and the rows per second and
// time left (then the check's tables in turn), the errors tab's caption
// counts the error lines and notices, and cmdExport is "Прервать": after a
// confirmation (asked once the run waits at its next row, so the status bar
// shows that row; no more than half a second later when a statement keeps
// it) the run stops once that row is written, or at once when a statement
// runs (one waiting on another session's lock included), and so does
// closing the window (which then closes). A cancelled run rolls the
// destination back in single-transaction mode and keeps the rows committed
// so far in per-row mode; the work log says where it stopped.
//
// A run that completed or was aborted is then checked (VerifyTransfer):
// VerificationTab "Проверка" shows each step that ran beside what CheckTransfer
// finds in both databases, pairing rows through the run's key map. The check
// never brings its tab to the front: its outcome is the tab's caption and the
// last work-log line. After a cancelled or failed run the tab says why it is
// empty. No run starts while the source's version is unknown.
//
// Every run, real or rehearsal, ends with one message once its check is
// through (RunEndLines): what the destination holds now, the error lines
// and notices in all, and the check's verdict; an error or a failed row
// shows it as an error. A window closed during the run is told of errors only.
//
// cmdRehearse "Пробный перенос" runs the same single-transaction run as a
// rehearsal (TRunKind::Rehearsal): the check runs inside the transaction,
// before the rollback, and the work log's last line says it was rolled back.
// It is off while busy and while per-row commits are chosen (its tooltip
// then says why), and refuses a destination with tables that cannot roll back.
//
// cmdSaveReport "Сохранить отчет..." saves the last run (TTransferReport):
// its header (with the error lines and notices in all and per table), the
// work log, the error list and the check's table, owner-only; the dialog
// starts in the folder the last report went to, and a saved report is confirmed.
class TfrmExportDB : public QDialog, public TTransferRunHost {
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
    QPushButton* cmdRehearse;
    QPushButton* cmdSaveReport;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    TVerificationTab* VerificationTab;
    TMemo* MemoError;
    TMemo* txtMemoLog;
    QLabel* Label5;
    QCheckBox* chkCommitTransactionRow;
    QCheckBox* chkRowByRow;  // a server destination takes its rows one by one, not in batches
    TStatusBar* StatusBar1;
    TProgressLine* RunProgress;

    db::TADOConnection ADOConnectionDest;

    // A run or a check goes on, or the worker thread has yet to end.
    bool Busy() const { return phase_ != TPhase::Idle || worker_.Running(); }

    void AddLogLine(const QString& text);  // one stamped line of the window's own

    // The run's host: questions and messages in boxes, the progress in
    // RunProgress, the check in VerificationTab. The run goes on a worker
    // thread (TWorkerThread); each of these but Confirm (asked before it)
    // comes from there and is done on the window's thread while the run
    // waits, and so is letting pending events through (TRunHandOver: at a
    // human rate, not before every row).
    bool Confirm(TRunKind kind, const QStringList& notes) override;
    void ShowMessage(const QString& text) override;
    void LogLine(const QString& text) override;
    void LetEventsThrough() override;
    bool CancelRequested() override { return cancelRequested_; }
    bool Closing() override { return closeRequested_; }
    void ProgressStarts(const std::vector<TTableRows>& plannedRows) override;
    void ProgressEnds(const TProgressEnd& end) override;
    void CheckStarts(const std::vector<int>& steps) override;
    void TableChecked(const TVerificationRun::TCheckedStep& step, int ranChecked) override;
    void CheckEnds(const QString& verdict, const QString& failure) override;
    void CheckNotRun(const QString& reason) override;
    void CommitLost(const QString& message) override;

public slots:
    void FormCreate();
    void FormShow();
    void FormKeyDown(int virtualKey);
    void FormClose();
    void txtBasaDestButtonClick();
    void cmdExportClick();
    void cmdRehearseClick();
    void cmdSaveReportClick();
    // The last run's report into `path`; a failure is shown, not raised.
    bool SaveReport(const QString& path);
    // Checks the destination against the source for the last run that
    // completed or was aborted, and fills VerificationTab.
    void VerifyTransfer();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    enum class TPhase { Idle, Running, Verifying };

    void BuildControls();
    QWidget* BuildPage(TMemo* memo);
    void ConnectDestination(const TBasa& basa);
    std::optional<TTransferSettings> SettingsToRun();
    void StartRun(const TTransferSettings& settings, TRunKind kind);
    void RunTransfer(const TTransferSettings& settings, TRunKind kind);
    void ShowRunEnd(const TRunResult& result, TRunKind kind, const TTransferSettings& settings);
    void ShowLostCommitVerdict(const TRunResult& result);
    void EnableRehearsal();
    void StartReport();
    bool AskToCancel();
    void StopStatementIfStill();
    void ShowHandedOver();
    void SetPhase(TPhase phase);
    void CloseIfAsked();
    void ShowCheckOutcome();
    void ShowErrorCount();
    void ForgetLastRun();

    TPhase phase_ = TPhase::Idle;
    TPhase phaseBeforeCheck_ = TPhase::Idle;
    QElapsedTimer errorCountShown_;  // when the errors tab's caption last took the count
    bool commitEachRow_ = false;     // the mode of the run in progress
    std::atomic<bool> cancelRequested_ = false;
    std::atomic<bool> closeRequested_ = false;  // closing waits for the run or the check to stop
    // What the run on the worker thread tells the widgets goes through these.
    TWorkerThread worker_;
    TRunHandOver handOver_{worker_, [this] { ShowHandedOver(); }};
    std::optional<TPostedLines> postedLog_;
    std::optional<TPostedLines> postedErrors_;
    std::optional<TPostedStatus> postedStatus_;
    std::optional<TPostedRows> postedProgress_;
    std::unique_ptr<TTransferRun> run_;    // the last run, for its report and its check
    std::optional<THourglass> hourglass_;  // while the run goes on
    std::optional<THourglass> checkHourglass_;
    std::vector<TTableRows> checkTables_;  // the check's tables, with the rows the copy counted
    QString destPassword_;                 // kept out of the report
};
