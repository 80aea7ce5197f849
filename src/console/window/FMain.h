#pragma once

#include "TADOQuery.h"

#include <QWidget>

#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class QSplitter;
class THourglass;
class TStatementRun;
class TDataSource;
class TDBGrid;
class TMemo;
class TSqlHighlighter;
class TSqlHistory;
class TStatusBar;

// The SQL console: the program's main window, a top-level QWidget. It runs
// the text of Memo1 on DataGlobal->ADOConnection1 and shows the returned
// rows in DBGrid1, or the database's message in MemoError. It opens the
// query export window for its result and the database transfer window.
//
// A statement runs on a thread of its own (TStatementRun): the window keeps
// answering, under the hourglass, with cmdStop (or Ctrl+Break) to stop it and
// the other actions switched off until it ends. While it runs, nothing of
// the window reads ADOQuery1 or the connection: the grid lets go of the data
// source's query and takes it up again when rows came back. Closing during a
// run asks first, then stops the statement and closes when it has ended.
// The window keeps its geometry, the splitter's place and the query text
// that was in the box between starts (TWindowState).
class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    QFrame* Panel4;
    QFrame* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    QFrame* Panel5;
    QLabel* Label4;
    QPushButton* ElGraphicButton1;
    QFrame* Panel2;
    QLabel* Label3;
    TMemo* Memo1;
    QPushButton* cmdSQL;
    QPushButton* cmdStop;
    QSplitter* Splitter1;  // between Panel2 (the query text) and the grid
    TDBGrid* DBGrid1;
    QFrame* Panel3;
    QPushButton* cmdExport;
    TMemo* MemoError;
    TStatusBar* StatusBar1;
    QLabel* ResultInfo;  // in StatusBar1: rows of the result, rows changed, a run under way

    db::TADOQuery ADOQuery1;
    TDataSource* DataSource1;

    // (panel width − button width) / 2, an exact half going to the even neighbour.
    static int CentredLeft(int panelWidth, int buttonWidth);

    bool Running() const;  // a statement is running

public slots:
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormClose();
    void FormKeyDown(int virtualKey);
    void cmdSQLClick();
    void cmdExportClick();
    void ElGraphicButton1Click();
    void cmdStopClick();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void ShowFetchError(const QString& message);
    void RunFinished(bool returnedRows, qint64 rowsAffected);
    void RunFailed(const QString& message);
    void EndRun();
    void SetRunning(bool running);
    void ShowRowCount();
    bool QueryTextKey(int key, Qt::KeyboardModifiers modifiers);
    void RestoreFormSettings();
    void SaveFormSettings();

    // The query text's aids: history per database (Ctrl+Up / Ctrl+Down and
    // the context menu) and SQL colouring.
    void SetUpQueryTextAids();
    TSqlHistory* History();  // of the source database; nullptr while none is known
    void RememberStatement(const QString& statement);
    bool HistoryKey(int key, Qt::KeyboardModifiers modifiers);
    void ShowMemo1ContextMenu(const QPoint& position);
    void ReplaceMemo1Text(const QString& text);

    TStatementRun* run_;
    std::unique_ptr<THourglass> runHourglass_;
    bool closeAfterRun_ = false;
    std::unique_ptr<TSqlHistory> history_;
    TSqlHighlighter* highlighter_ = nullptr;
};

extern TfrmMain* frmMain;
