// The SQL console window on real databases (SQLite files and the test
// MariaDB server), shown offscreen.

#include "DGlobal.h"
#include "EDatabaseError.h"
#include "FExportDB.h"
#include "FExportData.h"
#include "FMain.h"
#include "StartupImages.h"
#include "TADOQuery.h"
#include "TCellDelegate.h"
#include "TDBGrid.h"
#include "TDataSource.h"
#include "TMemo.h"
#include "TMnemonics.h"
#include "TStatusBar.h"
#include "TWindowState.h"
#include "TestDatabases.h"
#include "TestQueries.h"
#include "procAdmin.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Compared with the whole of MemoError, so a successful run must leave this text and nothing else
// there.
const QString kSuccess = "Запрос выполнен успешно";
// MariaDB rows share this one database name, while each SQLite connection gets a numbered name of
// its own from Connect.
const QString kMariaDbName = "tst_fmain";

// Answers every modal window that opens while it lives and remembers what it saw.
class TModalCatcher : public QObject {
public:
    // Copied out of the window before it is answered, since the window may be destroyed once it
    // closes. Owner and SourceGrid are plain pointers that the tests compare but do not follow.
    struct TSeen {
        QString ClassName;
        QString Title;
        QString Text;
        QWidget* Owner = nullptr;
        // Stays null unless the window is a TfrmExportData.
        TDBGrid* SourceGrid = nullptr;
        // Kept at 16 by 16 in ARGB32, the same form windowsCarryTheProgramIcon gives its expected
        // image, so the two can be compared directly.
        QImage Icon;
    };

    // A modal window usually runs its own event loop inside the click that opened it, so the
    // test's next line waits until the window closes. A timer still fires in that inner loop and
    // can answer from there. The catcher must therefore exist before the click or key that may
    // open a window.
    TModalCatcher() {
        connect(&timer_, &QTimer::timeout, this, &TModalCatcher::Answer);
        timer_.start(20);
    }

    QList<TSeen> Seen;

private:
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        // A window that is modal but not yet on screen is left for the next tick, 20 ms later.
        if (!modal || !modal->isVisible()) return;
        TSeen seen{modal->metaObject()->className(),
                   modal->windowTitle(),
                   {},
                   modal->parentWidget(),
                   nullptr,
                   modal->windowIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32)};
        if (auto* exportData = qobject_cast<TfrmExportData*>(modal)) seen.SourceGrid = exportData->SourceGrid;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) seen.Text = box->text();
        // Recorded before the answer below, because closing the window can end its event loop and
        // destroy it.
        Seen.append(seen);
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // A message box is answered by a real click on its first button, so the code that
            // asked gets an ordinary choice. Other dialogs are rejected, which ends them as
            // cancelled.
            box->buttons().first()->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    }

    QTimer timer_;
};

// Counts the presses of one key that reach a widget.
class TKeyCounter : public QObject {
public:
    // An event filter sees the key before the widget does, so the count tells whether the key was
    // delivered to it, whatever the widget then does with it.
    TKeyCounter(QWidget* widget, int key) : key_(key) { widget->installEventFilter(this); }
    int Count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key_) ++Count;
        // False lets the event go on to the widget; true would swallow the key and change what is
        // being tested.
        return false;
    }

private:
    int key_;
};

}  // namespace

// Runs each test row on a window of its own: init deletes the saved state and creates the window,
// cleanup destroys it and closes the connection. In between, a test usually calls Connect for a
// fresh database with table t, then Run, which types a statement, presses the run button and waits
// for the end. The checks read the window's public controls and, through Count, the table itself.
// Tests that need focus or real keys call ShowActive first.
class tst_FMain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layoutAsDesigned();
    void captionIsProgramTitleWhenShown();
    void firstKeysGoToQueryText();
    void windowsCarryTheProgramIcon();
    void centringFollowsWidth_data();
    void centringFollowsWidth();

    // Gives one row for each database kind; CONNECT_BACKEND in the test fetches the kind and
    // connects to it.
    void dataChangingStatementRunsOnce_data() { testdb::AddKindRows(); }
    void dataChangingStatementRunsOnce();
    void rowsShowInGrid_data() { testdb::AddKindRows(); }
    void rowsShowInGrid();
    void failingSecondRunEmptiesGrid_data() { testdb::AddKindRows(); }
    void failingSecondRunEmptiesGrid();
    void emptyTextGoesToDatabase_data() { testdb::AddKindRows(); }
    void emptyTextGoesToDatabase();
    void statementRunsUnderHourglassOnClearedResult_data();
    void statementRunsUnderHourglassOnClearedResult();

    void keysWorkFromAnyControl_data();
    void keysWorkFromAnyControl();

    void exportAcceptsKodInAnyCase_data();
    void exportAcceptsKodInAnyCase();
    void exportWithoutKodShowsError();
    void exportWithoutResultDoesNothing_data();
    void exportWithoutResultDoesNothing();
    void transferButtonOpensTransferWindow();

    void largeResultArrivesAsGridScrolls();
    void failureWhileFetchingIsShown();
    void lockedFileIsNamed();
    void ctrlEndGoesToLastRowOfWholeResult();
    void columnsFitTitleAndFirstScreen();
    void screenshotWithResult();

    void runningStatementStops_data();
    void runningStatementStops();
    void escapeDuringRunAsksThenCloses();
    void stopKeyStopsRun();
    void selectionCopiesAsTabSeparatedText();
    void gridMenuCopiesAndExports();
    void nullShowsApartFromEmptyText();
    void statusShowsRowsAndChangedRows();
    void headerClickSortsWholeResult();
    void exactNumbersShowAsTheServerWritesThem();
    void columnsWidenWithRowsScrolledTo();
    void geometryAndTextKeptAcrossStarts();
    void tabIndentsAndCtrlTabLeaves();

private:
    void StartLong(const QString& statement);
    bool StatementOnServer(const QString& fragment);
    bool Connect(testdb::TBackendKind kind);
    void Run(const QString& text);
    int Count(const QString& table);
    void FillT(int rows);
    void ShowActive();

    // Holds the SQLite files and the program's data directory, and removes them when the test
    // object is destroyed.
    QTemporaryDir tempDir_;
    // Counts up over the whole program run and is not reset between tests, so no two SQLite
    // connections share a file. lockedFileIsNamed rebuilds the current file's name from it.
    int sqliteFiles_ = 0;
    // Owned by the test. Some tests delete it and create a second one to imitate a restart, and
    // cleanup then deletes whichever is current.
    TfrmMain* window_ = nullptr;
};

// Opens DataGlobal->ADOConnection1 on the row's kind with an empty table t;
// a MariaDB row is skipped (failed on CI) when the test server is not running.
#define CONNECT_BACKEND() \
    QUARNEL_FETCH_KIND(); \
    QVERIFY(Connect(kind))

void tst_FMain::initTestCase() {
    QVERIFY(tempDir_.isValid());
    // Set before DataGlobal and the first window exist, so that code reading it while they are
    // created already sees the temporary directory.
    qputenv("QUARNEL_APPDATA_DIR", tempDir_.filePath("appdata").toUtf8());
    DataGlobal = new TDataGlobal();
    // Differs on purpose from the caption a new window carries, so captionIsProgramTitleWhenShown
    // can see the change.
    ProgramTitle = "Quarnel (test title)";
}

void tst_FMain::init() {
    // Each test starts as the first start does.
    QFile::remove(TWindowState::FilePath());
    // Must follow the removal above: a new window restores the saved query text while it is
    // constructed, so an old file would leak text from one test into the next.
    window_ = new TfrmMain();
    // The constructor is expected to register the window in the global frmMain.
    QCOMPARE(frmMain, window_);
}

void tst_FMain::cleanup() {
    // The window goes before the connection closes, because its ADOQuery1 may still have a result
    // open there. QtTest calls cleanup after a failed test too, so this must work from any state a
    // test can stop in.
    delete window_;
    window_ = nullptr;
    DataGlobal->ADOConnection1.Close();
}

bool tst_FMain::Connect(testdb::TBackendKind kind) {
    db::TADOConnection& connection = DataGlobal->ADOConnection1;
    // The first SQLite connection is named "console1", the next "console2", and so on.
    const QString name =
        kind == testdb::TBackendKind::MariaDb ? kMariaDbName : QString("console%1").arg(++sqliteFiles_);
    connection.SetConnectionString(testdb::FreshDatabase(kind, name, tempDir_));
    connection.Open();
    // The statement is plain enough for both databases. The kod column has no unique key, so
    // inserting the same row twice raises no error.
    connection.Execute("create table t (kod integer, name varchar(20))");
    return connection.Connected();
}

// Goes the way a user goes, by text box and button, rather than calling the query directly. The
// statement runs apart from the window's thread, so the wait keeps processing events until Running
// turns false. On a timeout the macro returns from Run alone and the caller continues with its own
// checks.
void tst_FMain::Run(const QString& text) {
    window_->Memo1->setPlainText(text);
    QTest::mouseClick(window_->cmdSQL, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->Running(), 30000);
}

// Counts through the window's own connection, independently of what the grid shows.
int tst_FMain::Count(const QString& table) { return int(testdb::CountRows(DataGlobal->ADOConnection1, table)); }

// Fills t with kod 1 to rows and name "row 1", "row 2" and so on. With rows = 3 the recursion
// starts at 1, adds 2 and 3, and stops because 3 < 3 is false. The starting row is there even for
// rows = 0. The || operator joins text in SQLite but is a logical OR in MariaDB by default, so the
// callers use it on SQLite only.
void tst_FMain::FillT(int rows) {
    DataGlobal->ADOConnection1.Execute(
        QString(
            "insert into t (kod, name) with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
            "select i, 'row ' || i from n")
            .arg(rows));
}

// Keyboard focus exists only in an active window, so tests that press keys or check the focus
// widget call this first.
void tst_FMain::ShowActive() {
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_));
}

void tst_FMain::layoutAsDesigned() {
    ShowActive();
    QCOMPARE(window_->size(), QSize(798, 636));
    QCOMPARE(window_->Panel4->height(), 89);
    QCOMPARE(window_->Panel5->width(), 192);
    // Panel5 takes 192 of the width and Panel1 the remaining 606.
    QCOMPARE(window_->Panel1->width(), 798 - 192);
    QCOMPARE(window_->Panel2->height(), 148);
    QCOMPARE(window_->Panel3->height(), 109);
    QCOMPARE(window_->Panel2->width(), 798);
    // The grid fills exactly the space between the query panel and the bottom
    // panel, where the splitter's handle leaves it room.
    QCOMPARE(window_->DBGrid1->geometry().top(),
             window_->Panel2->geometry().bottom() + 1 + window_->Splitter1->handleWidth());
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first row below it,
    // where the neighbour has to begin.
    QCOMPARE(window_->Splitter1->geometry().top(), window_->Panel4->geometry().bottom() + 1);
    QCOMPARE(window_->Splitter1->geometry().bottom() + 1, window_->Panel3->geometry().top());
    QCOMPARE(window_->DBGrid1->width(), 798);
    // Positions are relative to the parent panel. The error box fills the lower 76 of Panel3's 109
    // rows and so starts at 33.
    QCOMPARE(window_->MemoError->geometry(), QRect(0, 109 - 76, 798, 76));
    // The text box ends at 24 + 85 = 109, which leaves room for the button row at 116 in a panel
    // 148 high.
    QCOMPARE(window_->Memo1->geometry(), QRect(4, 24, 798 - 10, 85));
    QCOMPARE(window_->Label3->geometry(), QRect(4, 4, 798 - 10, 17));
    QCOMPARE(window_->Label1->geometry(), QRect(8, 12, 798 - 192 - 15, 22));
    QCOMPARE(window_->Label2->geometry(), QRect(8, 36, 798 - 192 - 15, 45));
    QCOMPARE(window_->ElGraphicButton1->geometry(), QRect(8, 32, 173, 25));
    QCOMPARE(window_->cmdExport->geometry(), QRect(4, 4, 177, 25));
    // Centred: (798 - 117) / 2 = 340.5, and the exact half goes to the even 340, by the rule
    // centringFollowsWidth checks at other widths.
    QCOMPARE(window_->cmdSQL->geometry(), QRect(340, 116, 117, 25));

    QCOMPARE(window_->Label2->text(),
             QString("Перед работой программы обязательно сделать архив базы данных.\r\n"
                     "Для исключения коллизий в данных необходим монопольный доступ к базе данных."));
    QCOMPARE(window_->StatusBar1->SimpleText(), QString("F9 - выполнить запрос        F6 - экспорт"));
    QCOMPARE(window_->cmdSQL->text(), QString("&Выполнить"));
    QCOMPARE(window_->cmdExport->text(), QString("&Экспорт текущего запроса..."));
    QCOMPARE(window_->ElGraphicButton1->text(), QString("Экспорт всех &данных..."));
    QCOMPARE(MnemonicFaults(window_), QStringList());
    QCOMPARE(window_->Label1->palette().color(QPalette::WindowText), QColor(0, 115, 174));
    QCOMPARE(window_->Label2->palette().color(QPalette::WindowText), QColor(246, 132, 40));
    QCOMPARE(window_->Label1->font().pixelSize(), 19);
    QVERIFY(window_->Label1->font().bold());
    QCOMPARE(window_->font().pixelSize(), 11);
    QVERIFY(window_->MemoError->isReadOnly());
    QVERIFY(!window_->Memo1->isReadOnly());
    QCOMPARE(window_->DBGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(window_->Memo1->Text().isEmpty());
    QVERIFY(window_->MemoError->Text().isEmpty());
    // Data reaches the screen along this chain, from ADOQuery1 through DataSource1 to the grid. It
    // is joined from the start, before any statement has run.
    QCOMPARE(window_->DBGrid1->DataSource(), window_->DataSource1);
    QCOMPARE(window_->DataSource1->DataSet(), &window_->ADOQuery1);
}

void tst_FMain::captionIsProgramTitleWhenShown() {
    // Construction leaves the designed caption; ProgramTitle is taken over only when the window is
    // shown.
    QCOMPARE(window_->windowTitle(), QString("Vostrel - Quarnel"));
    window_->show();
    QCOMPARE(window_->windowTitle(), ProgramTitle);
}

void tst_FMain::firstKeysGoToQueryText() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    TModalCatcher catcher;
    ShowActive();
    // Typed at once, without a click: the keys go wherever the focus is.
    QTest::keyClicks(nullptr, "select ");
    // Three ticks of the catcher, so a window opened by these keys would be noticed before the
    // check that none was seen.
    QTest::qWait(60);
    QCOMPARE(window_->Memo1->Text(), QString("select "));
    QCOMPARE(QApplication::focusWidget(), window_->Memo1);
    QVERIFY(catcher.Seen.isEmpty());
}

void tst_FMain::windowsCarryTheProgramIcon() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    // The transfer window opened below shows the version held in this table.
    DataGlobal->ADOConnection1.Execute("create table system (Ver varchar(20))");
    DataGlobal->ADOConnection1.Execute("insert into system (Ver) values ('1.126.0')");
    // The images are all converted to ARGB32 because QImage equality also depends on the pixel
    // format.
    const QImage icon =
        DataGlobal->ImageList2.Images.value(imgFileBase).toImage().convertToFormat(QImage::Format_ARGB32);
    // Without this, a missing icon would compare equal to another missing icon and the test would
    // pass with nothing to show.
    QVERIFY(!icon.isNull());
    ShowActive();
    QCOMPARE(window_->windowIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32), icon);
    // A box that opens while no window is active (just after a file dialog closed) has no owner to take it from.
    QCOMPARE(QApplication::windowIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32), icon);
    TModalCatcher catcher;
    QTest::mouseClick(window_->ElGraphicButton1, Qt::LeftButton);
    // The click returns only after the transfer window has closed, so the catcher already has its
    // entry and no wait is needed.
    QCOMPARE(catcher.Seen.size(), 1);
    QCOMPARE(catcher.Seen.first().ClassName, QString("TfrmExportDB"));
    QCOMPARE(catcher.Seen.first().Icon, icon);
}

void tst_FMain::centringFollowsWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("left");
    // The button is 117 wide: (790 - 117) / 2 = 336.5 gives 336, while 792 gives 337.5 and so 338.
    // Plain truncation would fail the 792 row and rounding halves up would fail the 790 row, so
    // both are needed.
    QTest::newRow("790: exact half goes down to even") << 790 << 336;
    QTest::newRow("791: whole") << 791 << 337;
    QTest::newRow("792: exact half goes up to even") << 792 << 338;
    QTest::newRow("793: whole") << 793 << 338;
}

void tst_FMain::centringFollowsWidth() {
    QFETCH(int, width);
    QFETCH(int, left);
    ShowActive();
    window_->resize(width, 600);
    // The layout follows the resize through events, so the panel's width is waited for before the
    // button is measured.
    QTRY_COMPARE(window_->Panel2->width(), width);
    QCOMPARE(window_->cmdSQL->width(), 117);
    QCOMPARE(window_->cmdSQL->x(), left);
    // The window is now 600 high instead of 636, yet the button keeps its row: its position
    // follows Panel2, whose height has not changed.
    QCOMPARE(window_->cmdSQL->y(), 116);
}

void tst_FMain::dataChangingStatementRunsOnce() {
    CONNECT_BACKEND();
    Run("insert into t (kod, name)\nvalues (1, 'one')");
    QCOMPARE(window_->MemoError->Text(), kSuccess);
    // The table has no unique key, so a statement executed twice would raise no error; only a
    // count of 2 would show it.
    QCOMPARE(Count("t"), 1);
    // A statement without rows leaves no open result, and the grid has no columns.
    QVERIFY(!window_->ADOQuery1.Active());
    QCOMPARE(window_->DBGrid1->ColumnCount(), 0);
    QCOMPARE(window_->ResultInfo->text(), QString("Изменено строк: 1"));
    Run("insert into t (kod, name) values (2, 'two'), (3, 'three')");
    QCOMPARE(window_->ResultInfo->text(), QString("Изменено строк: 2"));
    // Removes the row of the first insert and the two of the second, hence the 3 expected below.
    Run("delete from t");
    QCOMPARE(window_->MemoError->Text(), kSuccess);
    QCOMPARE(Count("t"), 0);
    QCOMPARE(window_->ResultInfo->text(), QString("Изменено строк: 3"));
    // A statement that changes nothing must still say 0 rather than leave the field empty.
    Run("delete from t");
    QCOMPARE(window_->ResultInfo->text(), QString("Изменено строк: 0"));
}

void tst_FMain::rowsShowInGrid() {
    CONNECT_BACKEND();
    // With the descending order below, the row with NULL comes first, at index 0.
    DataGlobal->ADOConnection1.Execute("insert into t (kod, name) values (1, 'один'), (2, 'два'), (3, NULL)");
    // One text, line breaks and trailing blanks included.
    Run("select kod, name\n  from t\r\n order by kod desc  \n");
    QCOMPARE(window_->MemoError->Text(), kSuccess);
    QVERIFY(window_->ADOQuery1.Active());
    QCOMPARE(window_->DBGrid1->ColumnCount(), 2);
    QCOMPARE(window_->DBGrid1->ColumnFieldName(0), QString("kod"));
    QCOMPARE(window_->DBGrid1->ColumnFieldName(1), QString("name"));
    // Rows arrive in batches, so the source is drained first; the row count then does not depend
    // on the batch size.
    TDataSource* source = window_->DataSource1;
    while (source->canFetchMore({})) source->fetchMore({});
    QCOMPARE(source->rowCount(), 3);
    QCOMPARE(source->data(source->index(0, 0)).toString(), QString("3"));
    // The model gives empty text for NULL. The visible word NULL is added by the cell delegate, as
    // nullShowsApartFromEmptyText checks.
    QCOMPARE(source->data(source->index(0, 1)).toString(), QString());
    QCOMPARE(source->data(source->index(1, 1)).toString(), QString("два"));
    // Tested with & because the alignment value may hold a vertical flag as well.
    QVERIFY(source->data(source->index(1, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    QVERIFY(source->data(source->index(1, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);
    QCOMPARE(Count("t"), 3);
}

void tst_FMain::failingSecondRunEmptiesGrid() {
    CONNECT_BACKEND();
    DataGlobal->ADOConnection1.Execute("insert into t (kod, name) values (1, 'one')");
    Run("select kod from t");
    QCOMPARE(window_->DataSource1->rowCount(), 1);
    Run("select kod from missing_table");
    // The databases word this error differently, so only the table name is looked for.
    QVERIFY(window_->MemoError->Text().contains("missing_table"));
    QVERIFY(!window_->ADOQuery1.Active());
    QCOMPARE(window_->DBGrid1->ColumnCount(), 0);
    QCOMPARE(window_->DataSource1->rowCount(), 0);
    // The grid does not always read DataSource1 directly (sorting puts another model in between),
    // so its own model is checked too.
    QCOMPARE(window_->DBGrid1->model()->rowCount(), 0);
    // The next good run shows its rows again.
    Run("select kod, name from t");
    QCOMPARE(window_->MemoError->Text(), kSuccess);
    QCOMPARE(window_->DBGrid1->ColumnCount(), 2);
}

void tst_FMain::emptyTextGoesToDatabase() {
    CONNECT_BACKEND();
    QString refusal;
    // The database's own refusal of an empty statement is obtained here by a query without SQL.
    // The window must later show the same words, and the test needs no fixed text for each
    // database.
    try {
        db::TADOQuery direct(&DataGlobal->ADOConnection1);
        direct.Execute();
    } catch (const db::EDatabaseError& error) {
        refusal = error.Message();
    }
    // If nothing was thrown, refusal is still empty and the comparisons below would mean nothing.
    QVERIFY2(!refusal.isEmpty(), "the database took an empty statement");
    // Opens a result first, so that the empty run has something to clear.
    Run("select kod from t");
    QVERIFY(window_->ADOQuery1.Active());
    Run("");
    QCOMPARE(window_->MemoError->Text(), refusal);
    QVERIFY(!window_->ADOQuery1.Active());
    QCOMPARE(window_->DBGrid1->ColumnCount(), 0);
    // Blanks and semicolons alike; the connection still answers afterwards.
    Run(" ;\n\t");
    QCOMPARE(window_->MemoError->Text(), refusal);
    Run("select kod from t");
    QVERIFY(window_->ADOQuery1.Active());
}

void tst_FMain::statementRunsUnderHourglassOnClearedResult_data() {
    // opensResult decides how many resets are expected: a statement with rows resets the model
    // when the old result is cleared and again when the new one opens; the others reset it only
    // once.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("opensResult");
    QTest::newRow("rows") << "select kod, name from t" << true;
    QTest::newRow("failure") << "select kod from missing_table" << false;
    QTest::newRow("no rows") << "update t set name = 'два'" << false;
}

void tst_FMain::statementRunsUnderHourglassOnClearedResult() {
    QFETCH(QString, statement);
    QFETCH(bool, opensResult);
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    DataGlobal->ADOConnection1.Execute("insert into t (kod, name) values (1, 'one'), (2, 'two')");
    ShowActive();
    Run("select kod from t");
    QCOMPARE(window_->DataSource1->rowCount(), 2);
    QCOMPARE(window_->MemoError->Text(), kSuccess);

    // What the screen holds each time the grid starts afresh during the run.
    struct TMoment {
        bool Hourglass;
        int Rows;
        int Columns;
        QString Message;
    };
    QList<TMoment> moments;
    // modelReset is the one moment during a run when a test can look at the screen from inside the
    // window's own code.
    const QMetaObject::Connection watch = connect(window_->DataSource1, &QAbstractItemModel::modelReset, this, [&] {
        // overrideCursor() is null when no override is set, so it is checked before its shape is
        // read.
        const QCursor* pointer = QApplication::overrideCursor();
        moments.append({pointer && pointer->shape() == Qt::WaitCursor, window_->DBGrid1->model()->rowCount(),
                        window_->DBGrid1->model()->columnCount(), window_->MemoError->Text()});
    });
    Run(statement);
    // The lambda refers to the local list, and the window outlives this function until cleanup; a
    // reset arriving later would write to a list that no longer exists.
    disconnect(watch);

    QCOMPARE(moments.size(), opensResult ? 2 : 1);
    // Before the statement goes to the database: the old result and its message are gone.
    QVERIFY(moments.first().Hourglass);
    QCOMPARE(moments.first().Rows, 0);
    QCOMPARE(moments.first().Columns, 0);
    QCOMPARE(moments.first().Message, QString());
    if (opensResult) {
        // The hourglass has to last until the new columns are in place, not just until the
        // database answers.
        QVERIFY(moments.last().Hourglass);
        QCOMPARE(moments.last().Columns, 2);
    }
    // Null means that each override set during the run was also taken back, after a failure as
    // well.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(!window_->MemoError->Text().isEmpty());
}

void tst_FMain::keysWorkFromAnyControl_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("gridHasFocus");
    const QList<QPair<QString, int>> keys = {{"F9", Qt::Key_F9}, {"F6", Qt::Key_F6}, {"Esc", Qt::Key_Escape}};
    const QList<QPair<QString, int>> modifiers = {{"plain", Qt::NoModifier},
                                                  {"Shift", Qt::ShiftModifier},
                                                  {"Ctrl", Qt::ControlModifier},
                                                  {"Alt", Qt::AltModifier},
                                                  {"Shift+Ctrl+Alt",
                                                   Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier}};
    // Each of the three keys gets five rows in the text box, one per modifier set, and one plain
    // row in the grid: 18 rows in all.
    for (const auto& key : keys) {
        for (const auto& modifier : modifiers) {
            QTest::newRow(qPrintable(key.first + " " + modifier.first + " in Memo1"))
                << key.second << modifier.second << false;
        }
        QTest::newRow(qPrintable(key.first + " in DBGrid1")) << key.second << int(Qt::NoModifier) << true;
    }
}

void tst_FMain::keysWorkFromAnyControl() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, gridHasFocus);
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    DataGlobal->ADOConnection1.Execute("insert into t (kod, name) values (1, 'one')");
    // An open result is needed by F6, which does nothing without one, and gives Esc something to
    // close.
    Run("select kod from t");
    QVERIFY(window_->ADOQuery1.Active());
    // The F9 rows exchange the text for an insert, so that a run leaves a countable trace in the
    // table.
    if (key == Qt::Key_F9) window_->Memo1->setPlainText("insert into t (kod) values (2)");
    ShowActive();
    QWidget* target = gridHasFocus ? static_cast<QWidget*>(window_->DBGrid1) : window_->Memo1;
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    TKeyCounter reached(target, key);
    TModalCatcher catcher;
    const auto press = [&] { QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers)); };
    if (key == Qt::Key_Escape) {
        // Closing the main window ends the application's message loop.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        // If the window does not end the loop, the guard does so after five seconds with code 1.
        // The 0 expected from exec() therefore proves that closing the window ended it.
        guard.start(5000);
        // The zero timer delivers the key only once exec() is running; a key pressed before that
        // would close the window with no loop to end.
        QTimer::singleShot(0, target, press);
        QCOMPARE(QCoreApplication::exec(), 0);
    } else {
        press();
        // Gives the catcher time to see a window that should not have opened.
        QTest::qWait(60);
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Running(), 30000);  // an F9 run ends on its own thread
    }

    QCOMPARE(reached.Count, 1);  // the control still gets its key
    switch (key) {
    case Qt::Key_F9:
        // One row from the start and one from the insert; 3 would mean that the key started the
        // run twice.
        QCOMPARE(Count("t"), 2);
        QCOMPARE(window_->MemoError->Text(), kSuccess);
        QVERIFY(!window_->ADOQuery1.Active());
        QVERIFY(catcher.Seen.isEmpty());
        break;
    case Qt::Key_F6:
        // Exactly one window, so the key was not handled both by the control and by the main
        // window.
        QCOMPARE(catcher.Seen.size(), 1);
        QCOMPARE(catcher.Seen.first().ClassName, QString("TfrmExportData"));
        QVERIFY(window_->isVisible());
        break;
    case Qt::Key_Escape:
        QVERIFY(!window_->isVisible());
        QVERIFY(!window_->ADOQuery1.Active());
        QCOMPARE(window_->DBGrid1->ColumnCount(), 0);
        QVERIFY(catcher.Seen.isEmpty());  // no question asked
        break;
    }
}

void tst_FMain::exportAcceptsKodInAnyCase_data() {
    QTest::addColumn<QString>("column");
    QTest::newRow("Kod") << "Kod";
    QTest::newRow("KOD") << "KOD";
    QTest::newRow("kod") << "kod";
    QTest::newRow("kOd") << "kOd";
}

void tst_FMain::exportAcceptsKodInAnyCase() {
    QFETCH(QString, column);
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    DataGlobal->ADOConnection1.Execute("insert into t (kod, name) values (1, 'one')");
    // Kod is not the first column: every column is looked at.
    Run("select name, kod as " + column + " from t");
    // The result carries the alias exactly as written, so the export button really meets each
    // spelling.
    QCOMPARE(window_->DBGrid1->ColumnFieldName(1), column);
    TModalCatcher catcher;
    QTest::mouseClick(window_->cmdExport, Qt::LeftButton);
    QCOMPARE(catcher.Seen.size(), 1);
    QCOMPARE(catcher.Seen.first().ClassName, QString("TfrmExportData"));
    QCOMPARE(catcher.Seen.first().Owner, window_);
    QCOMPARE(catcher.Seen.first().SourceGrid, window_->DBGrid1);
    QVERIFY(window_->findChildren<TfrmExportData*>().isEmpty());  // destroyed after closing
    // Opening and cancelling the export must not close the result on screen.
    QVERIFY(window_->ADOQuery1.Active());
}

void tst_FMain::exportWithoutKodShowsError() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    DataGlobal->ADOConnection1.Execute("insert into t (kod, name) values (1, 'one')");
    // Both names contain "kod", so this also shows that only the whole field name counts.
    Run("select kod as kod_old, name as kods from t");
    TModalCatcher catcher;
    QTest::mouseClick(window_->cmdExport, Qt::LeftButton);
    QCOMPARE(catcher.Seen.size(), 1);
    QCOMPARE(catcher.Seen.first().ClassName, QString("QMessageBox"));
    QCOMPARE(catcher.Seen.first().Title, QString("Ошибка"));
    QCOMPARE(catcher.Seen.first().Text, QString("Не найдено обязательное поле \"Kod\""));
    QVERIFY(window_->findChildren<TfrmExportData*>().isEmpty());
    QVERIFY(window_->ADOQuery1.Active());
}

void tst_FMain::exportWithoutResultDoesNothing_data() {
    QTest::addColumn<QString>("statement");
    // The null text means that no statement is run at all, so the window is tested as it was
    // created.
    QTest::newRow("before any run") << QString();
    QTest::newRow("after an insert") << "insert into t (kod) values (5)";
    QTest::newRow("after a failed run") << "select kod from missing_table";
}

void tst_FMain::exportWithoutResultDoesNothing() {
    QFETCH(QString, statement);
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    if (!statement.isEmpty()) Run(statement);
    // Kept to show that neither the key nor the button writes a message of its own.
    const QString before = window_->MemoError->Text();
    ShowActive();
    window_->Memo1->setFocus();
    TModalCatcher catcher;
    QTest::keyClick(window_->Memo1, Qt::Key_F6);
    QTest::mouseClick(window_->cmdExport, Qt::LeftButton);
    QTest::qWait(60);
    QVERIFY(catcher.Seen.isEmpty());
    QCOMPARE(window_->MemoError->Text(), before);
}

void tst_FMain::transferButtonOpensTransferWindow() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    // The transfer window shows the source's version.
    DataGlobal->ADOConnection1.Execute("create table system (Ver varchar(20))");
    DataGlobal->ADOConnection1.Execute("insert into system (Ver) values ('1.126.0')");
    TModalCatcher catcher;
    QTest::mouseClick(window_->ElGraphicButton1, Qt::LeftButton);
    // As with the other modal windows, the click comes back only after the catcher has answered,
    // so the entry is already there.
    QCOMPARE(catcher.Seen.size(), 1);
    QCOMPARE(catcher.Seen.first().ClassName, QString("TfrmExportDB"));
    QCOMPARE(catcher.Seen.first().Owner, window_);
    QVERIFY(window_->findChildren<TfrmExportDB*>().isEmpty());
}

void tst_FMain::largeResultArrivesAsGridScrolls() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    // Large enough that the first batch cannot hold everything, which the checks below confirm
    // before scrolling.
    const int total = 30000;
    FillT(total);
    ShowActive();
    Run("select kod, name from t order by kod");
    QCOMPARE(window_->MemoError->Text(), kSuccess);
    TDataSource* source = window_->DataSource1;
    QTRY_VERIFY(source->rowCount() > 0);
    QVERIFY2(source->rowCount() < total, "the whole result was read before the grid showed it");
    QVERIFY(source->canFetchMore({}));
    // Scrolling to the end brings in the rest, a batch at a time.
    int steps = 0;
    // The limit of 1000 steps turns a source that stops delivering into a failed row count below
    // instead of an endless loop.
    while (source->canFetchMore({}) && steps < 1000) {
        window_->DBGrid1->scrollToBottom();
        QCoreApplication::processEvents();
        ++steps;
    }
    QCOMPARE(source->rowCount(), total);
    // More than one step shows that the rest did not arrive in a single read.
    QVERIFY(steps > 1);
    QCOMPARE(source->data(source->index(total - 1, 1)).toString(), QString("row %1").arg(total));
    // Closing the window must close the query and drop the rows already read.
    window_->close();
    QVERIFY(!window_->ADOQuery1.Active());
    QCOMPARE(source->rowCount(), 0);
}

void tst_FMain::failureWhileFetchingIsShown() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    const int total = 30000;
    DataGlobal->ADOConnection1.Execute(
        QString("insert into t (kod) with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                "select i from n")
            .arg(total));
    // SQLite raises "integer overflow" only when it reaches that row.
    Run(QString("select case when kod = %1 then abs(-9223372036854775807 - 1) else kod end as kod from t")
            .arg(total - 10));
    // The failing row is kod 29990. There the inner expression is the smallest 64-bit integer,
    // which has no positive counterpart, so abs() fails. The rows before it arrive normally, and
    // the loop ends because the source stops offering more after the error.
    TDataSource* source = window_->DataSource1;
    while (source->canFetchMore({})) source->fetchMore({});
    QVERIFY2(window_->MemoError->Text().contains("integer overflow"), qPrintable(window_->MemoError->Text()));
    // A failed read must not pass for a complete result: the row count stays short of the total.
    QVERIFY(source->rowCount() < total);
}

// Another process holds the file's write lock: SQLite's "database is locked"
// comes with the file it is about.
void tst_FMain::lockedFileIsNamed() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    // Built by the same pattern Connect uses, with the counter still at the number of the current
    // file.
    const QString file = tempDir_.filePath(QString("console%1.sqlite").arg(sqliteFiles_));
    // A second connection inside this program takes the part of the other process.
    db::TADOConnection other;
    other.SetConnectionString(testdb::JetConnectionString(file));
    other.Open();
    // Keeps the file locked until the rollback, so the run in between cannot read it.
    other.Execute("begin exclusive");
    Run("select kod from t");
    // Released before the check, because the run at the end needs the file free again.
    other.Execute("rollback");
    // Only the start is compared, since the message goes on after the file name.
    QVERIFY2(window_->MemoError->Text().startsWith("database is locked (файл '" + file + "'"),
             qPrintable(window_->MemoError->Text()));
    Run("select kod from t");
    QCOMPARE(window_->MemoError->Text(), kSuccess);
}

void tst_FMain::ctrlEndGoesToLastRowOfWholeResult() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    const int total = 30000;
    FillT(total);
    ShowActive();
    Run("select kod, name from t order by kod");
    TDataSource* source = window_->DataSource1;
    // Without unread rows at this point, the key would prove nothing about fetching.
    QVERIFY2(source->rowCount() < total, "the first read already held the whole result");
    TDBGrid* grid = window_->DBGrid1;
    grid->setFocus();
    // Starts in the second column, so the check below can see that the key changes the row and
    // keeps the column.
    grid->setCurrentIndex(source->index(0, 1));
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    // Compared without waiting: the rest of the result is read within the key press itself.
    QCOMPARE(source->rowCount(), total);
    QCOMPARE(grid->currentIndex().row(), total - 1);
    QCOMPARE(grid->currentIndex().column(), 1);
    QCOMPARE(source->data(grid->currentIndex()).toString(), QString("row %1").arg(total));
    // The scroll bar's range follows the new rows through events, so they are processed before its
    // end is compared.
    QCoreApplication::processEvents();
    QCOMPARE(grid->verticalScrollBar()->value(), grid->verticalScrollBar()->maximum());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // Ctrl+Home comes back to the first row.
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(grid->currentIndex().row(), 0);
}

void tst_FMain::columnsFitTitleAndFirstScreen() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    // SQLite does not enforce varchar(20), so the 200-character name written next is stored whole.
    FillT(2000);
    // A value far below the first screen must not widen its column.
    DataGlobal->ADOConnection1.Execute("update t set name = '" + QString(200, 'w') + "' where kod = 1900");
    ShowActive();
    // One column for each case: a long title over short numbers, a short title, ordinary text, and
    // a text of 400 characters that must be cut to the greatest width.
    Run("select kod as a_rather_long_column_title, kod, name, '" + QString(400, 'm') + "' as wide from t order by kod");
    TDBGrid* grid = window_->DBGrid1;
    QHeaderView* header = grid->horizontalHeader();
    const QFontMetrics metrics = grid->fontMetrics();
    // The title is wider than its numbers.
    QVERIFY(grid->columnWidth(0) >= header->sectionSizeHint(0));
    QVERIFY(grid->columnWidth(0) < TDBGrid::MaxColumnWidth);
    // A short title and short numbers: as wide as the title (with room for the
    // sort mark), never below the least width.
    QCOMPARE(grid->columnWidth(1), std::max(TDBGrid::MinColumnWidth, header->sectionSizeHint(1)));
    // Texts of the first screen, "row 1" … "row 30" or so.
    QVERIFY(grid->columnWidth(2) >= metrics.horizontalAdvance("row 10"));
    // Had the row with kod 1900 been measured, the column would be about 200 letters wide or at
    // the limit.
    QVERIFY2(grid->columnWidth(2) < metrics.horizontalAdvance(QString(200, 'w')),
             qPrintable(QString::number(grid->columnWidth(2))));
    QCOMPARE(grid->columnWidth(3), TDBGrid::MaxColumnWidth);
    QVERIFY(grid->grab().save(testdb::ScreenshotPath("FMain-columns")));
}

void tst_FMain::screenshotWithResult() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    DataGlobal->ADOConnection1.Execute(
        "insert into t (kod, name) values (1, 'Иванов'), (2, 'Петров'), (3, 'Сидоров'), (4, NULL)");
    ShowActive();
    Run("select kod, name\nfrom t\norder by kod");
    // Lets pending layout and painting finish before the picture is taken.
    QCoreApplication::processEvents();
    QVERIFY(window_->grab().save(testdb::ScreenshotPath("FMain")));
}

namespace {

// Minutes of work, none of it held in memory. The MariaDB server stops a
// recursive query after max_recursive_iterations (1000): there a join of two
// sequences does the counting.
QString LongCount(testdb::TBackendKind kind) {
    // The smallest sum is 1 + 1 = 2, so the condition holds for every pair and the server has
    // 10^12 of them to count.
    if (kind == testdb::TBackendKind::MariaDb)
        return "select count(*) from seq_1_to_1000000 a, seq_1_to_1000000 b where a.seq + b.seq > 1";
    return "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000000000) "
           "select count(*) from n";
}

// Compared as a beginning only, because the database's own reason may follow it.
const QString kStopped = "Запрос остановлен.";

}  // namespace

// Starts a statement and checks that the window answers while it runs.
void tst_FMain::StartLong(const QString& statement) {
    ShowActive();
    window_->Memo1->setPlainText(statement);
    QTest::mouseClick(window_->cmdSQL, Qt::LeftButton);
    // Checked straight after the click: the run has begun by the time the click returns, without
    // waiting for events.
    QVERIFY(window_->Running());
    QVERIFY(window_->cmdStop->isEnabled());
    QVERIFY(!window_->cmdSQL->isEnabled());
    QVERIFY(!window_->cmdExport->isEnabled());
    QVERIFY(!window_->ElGraphicButton1->isEnabled());
    // No override cursor is treated as the arrow, so a missing hourglass fails the comparison
    // instead of following a null pointer.
    QCOMPARE(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
             Qt::WaitCursor);
    // Typing reaches the text box, and a click on a switched-off button opens nothing, now or later.
    window_->Memo1->moveCursor(QTextCursor::End);
    // setPlainText leaves the cursor at the start, hence the move to the end first. The added text
    // stays in the box, and escapeDuringRunAsksThenCloses relies on finding it after the restart.
    QTest::keyClicks(window_->Memo1, " -- typed meanwhile");
    QVERIFY(window_->Memo1->Text().endsWith(" -- typed meanwhile"));
    QTest::mouseClick(window_->ElGraphicButton1, Qt::LeftButton);
    // F9 must not start a second run over the first, just as the disabled button must not.
    QTest::keyClick(window_->Memo1, Qt::Key_F9);
    QVERIFY(window_->Running());
    QCOMPARE(window_->ResultInfo->text(), QString("Выполняется запрос. Ctrl+Break - остановить"));
    QTRY_VERIFY(window_->ResultInfo->width() >= window_->ResultInfo->sizeHint().width());  // laid out, whole
    QVERIFY(window_->grab().save(testdb::ScreenshotPath("FMain-running")));
}

// The statement holding `fragment` runs on the server now, seen from a second connection.
bool tst_FMain::StatementOnServer(const QString& fragment) {
    // The window's connection is busy with the statement, so the server's process list has to be
    // read through another one.
    db::TADOConnection watcher;
    watcher.SetConnectionString(DataGlobal->ADOConnection1.ConnectionString());
    watcher.Open();
    db::TADOQuery query(&watcher);
    // This query contains the fragment too and would find itself, so its own connection is left
    // out. In LIKE an underscore matches any one character, which still finds the sequence names
    // used here.
    query.SetSQL("select count(*) from information_schema.processlist where info like '%" + fragment +
                 "%' and id <> connection_id()");
    return query.ExecuteScalarInteger() > 0;
}

void tst_FMain::runningStatementStops_data() {
    QTest::addColumn<testdb::TBackendKind>("kind");
    QTest::addColumn<bool>("changesRows");
    for (testdb::TBackendKind kind : testdb::BackendKinds()) {
        // KindRow fills the kind column, so only changesRows is added.
        testdb::KindRow(kind, "select") << false;
        testdb::KindRow(kind, "update") << true;
    }
}

void tst_FMain::runningStatementStops() {
    QFETCH(bool, changesRows);
    CONNECT_BACKEND();
    DataGlobal->ADOConnection1.Execute("insert into t (kod, name) values (1, 'one'), (2, 'two')");
    // Created before the run starts, so it would also catch a window opened by the click on the
    // disabled button in StartLong.
    TModalCatcher catcher;
    // The update would change both rows, once its count is done.
    StartLong(changesRows ? "update t set name = 'changed' where (" + LongCount(kind) + ") > 0" : LongCount(kind));
    // Waits until the server is really executing, so that the stop interrupts a running statement
    // and not one still on its way.
    if (kind == testdb::TBackendKind::MariaDb) QTRY_VERIFY_WITH_TIMEOUT(StatementOnServer("seq_1_to_1000000"), 20000);
    QTest::mouseClick(window_->cmdStop, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->Running(), 20000);

    QVERIFY2(window_->MemoError->Text().startsWith(kStopped), qPrintable(window_->MemoError->Text()));
    if (kind == testdb::TBackendKind::MariaDb) {
        QVERIFY2(window_->MemoError->Text().contains("interrupted"), qPrintable(window_->MemoError->Text()));
        // The window could give up while the server goes on counting; the statement has to
        // disappear there as well.
        QTRY_VERIFY_WITH_TIMEOUT(!StatementOnServer("seq_1_to_1000000"), 20000);
    }
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(window_->cmdSQL->isEnabled());
    QVERIFY(!window_->cmdStop->isEnabled());
    QVERIFY(catcher.Seen.isEmpty());  // the transfer button's click was not kept for later
    QVERIFY(window_->isVisible());
    // The rows are as they were, and the connection answers the next statement.
    Run("select kod, name from t order by kod");
    QCOMPARE(window_->MemoError->Text(), kSuccess);
    TDataSource* source = window_->DataSource1;
    // The old names show that the stopped update left nothing behind: had it finished, both rows
    // would read "changed".
    QCOMPARE(source->rowCount(), 2);
    QCOMPARE(source->data(source->index(0, 1)).toString(), QString("one"));
    QCOMPARE(source->data(source->index(1, 1)).toString(), QString("two"));
}

void tst_FMain::escapeDuringRunAsksThenCloses() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    StartLong(LongCount(testdb::TBackendKind::Sqlite));
    // Includes the words StartLong typed during the run, so the text saved on closing is what the
    // box held then, not the statement that was started.
    const QString typed = window_->Memo1->Text();
    TModalCatcher catcher;  // answers with the first button: Yes
    QTest::keyClick(window_->Memo1, Qt::Key_Escape);
    // The window closes only after the statement has stopped, which takes some time after the
    // answer.
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isVisible(), 20000);
    QCOMPARE(catcher.Seen.size(), 1);
    QCOMPARE(catcher.Seen.first().Title, QString("Подтверждение"));
    QCOMPARE(catcher.Seen.first().Text, QString("Запрос еще выполняется. Остановить его и закрыть программу?"));
    QVERIFY(!window_->Running());
    QVERIFY(window_->MemoError->Text().startsWith(kStopped));
    // The next start has the text that was in the box.
    delete window_;
    // init does not run between the two windows, so the saved state survives. The text is there
    // without showing the window.
    window_ = new TfrmMain();
    QCOMPARE(window_->Memo1->Text(), typed);
}

void tst_FMain::stopKeyStopsRun() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    StartLong(LongCount(testdb::TBackendKind::Sqlite));
    // On PC keyboards Ctrl+Pause is the Break key, the Ctrl+Break named in the running message.
    QTest::keyClick(window_->Memo1, Qt::Key_Pause, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->Running(), 20000);
    QVERIFY(window_->MemoError->Text().startsWith(kStopped));
    // Unlike Esc during a run, this key stops the statement and leaves the program open.
    QVERIFY(window_->isVisible());
}

void tst_FMain::selectionCopiesAsTabSeparatedText() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    // Covers the three special cases of the copy: text beyond ASCII, NULL, and a value with a tab
    // inside, which would split into two cells if it were not quoted.
    DataGlobal->ADOConnection1.Execute(
        "insert into t (kod, name) values (1, 'один'), (2, NULL), (3, 'a' || char(9) || 'b'), (4, 'four')");
    ShowActive();
    Run("select kod, name, kod * 10 as tens from t order by kod");
    TDBGrid* grid = window_->DBGrid1;
    QAbstractItemModel* model = grid->model();
    // Rows 0 to 2 of the first two columns, and one cell of the third.
    grid->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(2, 1)),
                                   QItemSelectionModel::ClearAndSelect);
    grid->selectionModel()->select(model->index(3, 2), QItemSelectionModel::Select);
    grid->setFocus();
    // Emptied so that text left by an earlier copy cannot satisfy the comparison.
    QApplication::clipboard()->clear();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    // The copy covers the rectangle around both selections, four rows by three columns, and
    // unselected cells are left empty. Row 0 becomes 1, один and an empty cell; the last row
    // becomes two empty cells and 40. NULL is copied as empty text, and the value holding a tab
    // stands in quotes.
    QCOMPARE(QApplication::clipboard()->text(), QString("1\tодин\t\n2\t\t\n3\t\"a\tb\"\t\n\t\t40\n"));
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("kod\tname\ttens\n1\tодин\t\n2\t\t\n3\t\"a\tb\"\t\n\t\t40\n"));
    // A column moved on screen is copied in its new place.
    grid->horizontalHeader()->moveSection(0, 1);
    grid->selectAll();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // Only the first two lines are compared, the titles and the first row; both must follow the
    // new column order.
    QCOMPARE(QApplication::clipboard()->text().section('\n', 0, 1), QString("name\tkod\ttens\nодин\t1\t10"));
}

void tst_FMain::gridMenuCopiesAndExports() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    DataGlobal->ADOConnection1.Execute("insert into t (kod, name) values (1, 'one'), (2, 'two')");
    ShowActive();
    Run("select kod, name from t order by kod");
    TDBGrid* grid = window_->DBGrid1;
    grid->selectionModel()->select(grid->model()->index(1, 1), QItemSelectionModel::ClearAndSelect);
    // Sends the context menu event straight to the viewport and looks for the menu among the
    // grid's children. It must be open without an event loop of its own, or sendEvent would not
    // return. The last child is taken because an earlier menu may still be waiting to be deleted.
    const auto openMenu = [&]() -> QMenu* {
        const QPoint at(10, 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &event);
        const QList<QMenu*> menus = grid->findChildren<QMenu*>();
        return menus.isEmpty() ? nullptr : menus.last();
    };
    QMenu* menu = openMenu();
    QVERIFY(menu);
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text();
    QCOMPARE(texts, QStringList({"Копировать", "Копировать с заголовками", "Экспорт..."}));
    // The second entry copies with titles. Only the cell in row 1, column 1 is selected, so the
    // text is its title and its value.
    menu->actions().at(1)->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QString("name\ntwo\n"));
    menu->close();
    TModalCatcher catcher;
    menu = openMenu();
    QVERIFY(menu);
    // The export entry is last, so a separator before it does not matter here.
    menu->actions().last()->trigger();
    QCOMPARE(catcher.Seen.size(), 1);
    QCOMPARE(catcher.Seen.first().ClassName, QString("TfrmExportData"));
}

void tst_FMain::nullShowsApartFromEmptyText() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    DataGlobal->ADOConnection1.Execute("insert into t (kod, name) values (1, NULL), (2, ''), (3, 'NULL')");
    ShowActive();
    Run("select name from t order by kod");
    auto* delegate = dynamic_cast<TCellDelegate*>(window_->DBGrid1->itemDelegate());
    QVERIFY(delegate);
    QAbstractItemModel* model = window_->DBGrid1->model();
    QStyleOptionViewItem cells[3];
    // Asks the delegate directly for the text, font and colours it would paint with, so no pixels
    // have to be compared. The rows follow kod: NULL, the empty text, then the word NULL stored as
    // ordinary text.
    for (int row = 0; row < 3; ++row) delegate->initStyleOption(&cells[row], model->index(row, 0));
    QCOMPARE(cells[0].text, QString("NULL"));
    QVERIFY(cells[0].font.italic());
    QCOMPARE(cells[1].text, QString());
    QCOMPARE(cells[2].text, QString("NULL"));
    // Rows 0 and 2 show the same four letters; only the slant and the colour tell a missing value
    // from a stored word.
    QVERIFY(!cells[2].font.italic());
    QVERIFY(cells[0].palette.color(QPalette::Text) != cells[2].palette.color(QPalette::Text));
    QVERIFY(window_->grab().save(testdb::ScreenshotPath("FMain-null")));
}

void tst_FMain::statusShowsRowsAndChangedRows() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    FillT(30000);
    ShowActive();
    // Few enough rows to arrive in the first read, so the number is final and has no addition.
    Run("select kod from t where kod <= 3");
    QCOMPARE(window_->ResultInfo->text(), QString("Строк: 3"));
    Run("update t set name = 'x' where kod <= 5");
    QCOMPARE(window_->ResultInfo->text(), QString("Изменено строк: 5"));
    // A statement that is not about rows reports 0 changed.
    Run("create table u (a integer)");
    QCOMPARE(window_->ResultInfo->text(), QString("Изменено строк: 0"));
    Run("select kod from t");
    // The number before the addition depends on the batch size, so only the ending is checked.
    QVERIFY2(window_->ResultInfo->text().endsWith("(прочитаны не все)"), qPrintable(window_->ResultInfo->text()));
    // Reads the rest of the result, after which the status must give the full count without the
    // addition.
    QTest::keyClick(window_->DBGrid1, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(window_->ResultInfo->text(), QString("Строк: 30000"));
    Run("select kod from missing_table");
    // A failed run clears the count of the previous result, while the key hints beside it stay.
    QCOMPARE(window_->ResultInfo->text(), QString());
    QCOMPARE(window_->StatusBar1->SimpleText(), QString("F9 - выполнить запрос        F6 - экспорт"));
}

void tst_FMain::headerClickSortsWholeResult() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    FillT(30000);
    ShowActive();
    Run("select kod, name from t order by kod");
    TDBGrid* grid = window_->DBGrid1;
    QHeaderView* header = grid->horizontalHeader();
    // Rows must still be unread here, so that the full count after the click shows that sorting
    // fetched them.
    QVERIFY(window_->DataSource1->canFetchMore({}));
    // Unsorted, the grid reads the data source itself: nothing is kept per row beside the result.
    QCOMPARE(grid->model(), window_->DataSource1);
    // Stands for a width set by the user, which sorting must not recalculate.
    header->resizeSection(1, 123);
    // Five pixels inside the title, clear of the section's edge, where a press would begin a
    // resize.
    const QPoint kodTitle(header->sectionViewportPosition(0) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, kodTitle);
    QCOMPARE(window_->DataSource1->rowCount(), 30000);
    QCOMPARE(grid->columnWidth(1), 123);  // the columns stay as the user left them
    // Read through the grid's model, since the sorted order is found there and not in DataSource1.
    // The first click sorts upwards and the second downwards.
    QCOMPARE(grid->model()->data(grid->model()->index(0, 0)).toString(), QString("1"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, kodTitle);
    QCOMPARE(grid->model()->data(grid->model()->index(0, 0)).toString(), QString("30000"));
    // Row 0 on screen is now the last row of the result; SourceRow turns the shown position back
    // into the one in DataSource1.
    QCOMPARE(grid->SourceRow(0), 29999);
    // The click on the title sorts and must not select the column as well.
    QVERIFY(!grid->selectionModel()->isColumnSelected(0, {}));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The next result comes in its own order.
    Run("select kod from t where kod in (2, 1, 3) order by kod desc");
    QCOMPARE(grid->model()->data(grid->model()->index(0, 0)).toString(), QString("3"));
    // Sorting belongs to one result: after a new run the grid reads the data source directly
    // again.
    QCOMPARE(grid->model(), window_->DataSource1);
}

// A server's DECIMAL and BIGINT UNSIGNED show digit for digit, as the
// server writes them, right-aligned, and sort as numbers.
void tst_FMain::exactNumbersShowAsTheServerWritesThem() {
    // Without the server the row has already been reported by RequireKind, so the test simply
    // ends.
    if (!testdb::RequireKind(testdb::TBackendKind::MariaDb)) return;
    QVERIFY(Connect(testdb::TBackendKind::MariaDb));
    DataGlobal->ADOConnection1.Execute("create table n (kod int, d decimal(20,2), u bigint unsigned)");
    // Values that ordinary number types cannot hold: the decimal has 20 digits, more than a double
    // keeps, and 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit integer.
    DataGlobal->ADOConnection1.Execute("insert into n values (1, 123456789012345678.91, 18446744073709551615), "
                                       "(2, 10.00, 9), (3, 9.50, 10), (4, -0.01, 0)");
    ShowActive();
    // The casts to char make the server write the same values as text, which gives the expected
    // strings for the columns beside them.
    Run("select d, cast(d as char), u, cast(u as char), cast(18446744073709551615 as unsigned) from n order by kod");
    QCOMPARE(window_->MemoError->Text(), kSuccess);
    TDBGrid* grid = window_->DBGrid1;
    const auto text = [grid](int row, int column) {
        return grid->model()->data(grid->model()->index(row, column)).toString();
    };
    QCOMPARE(grid->model()->rowCount(), 4);
    QCOMPARE(text(0, 0), QString("123456789012345678.91"));
    QCOMPARE(text(0, 2), QString("18446744073709551615"));
    QCOMPARE(text(0, 4), QString("18446744073709551615"));
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(text(row, 0), text(row, 1));
        QCOMPARE(text(row, 2), text(row, 3));
        QVERIFY(grid->model()->data(grid->model()->index(row, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight);
    }
    QHeaderView* header = grid->horizontalHeader();
    for (const int column : {0, 2}) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        QStringList order;
        for (int row = 0; row < 4; ++row) order << text(row, column);
        // Sorting as text would put "10.00" before "9.50" and "10" before "9"; numeric order puts
        // 9.50 and 9 first.
        QCOMPARE(order, column == 0 ? QStringList({"-0.01", "9.50", "10.00", "123456789012345678.91"})
                                    : QStringList({"0", "9", "10", "18446744073709551615"}));
    }
}

void tst_FMain::columnsWidenWithRowsScrolledTo() {
    QVERIFY(Connect(testdb::TBackendKind::Sqlite));
    FillT(2000);
    // Thirty wide letters are wider than any "row N" of the first screen. The row with kod 1900
    // has index 1899 in the grid.
    DataGlobal->ADOConnection1.Execute("update t set name = '" + QString(30, 'w') + "' where kod = 1900");
    ShowActive();
    Run("select kod, name from t order by kod");
    TDBGrid* grid = window_->DBGrid1;
    // Confirms that the wide row was not measured when the result opened.
    QVERIFY(grid->columnWidth(1) < grid->fontMetrics().horizontalAdvance(QString(30, 'w')));
    while (window_->DataSource1->canFetchMore({})) window_->DataSource1->fetchMore({});
    QCoreApplication::processEvents();  // the scroll bar learns of the new rows
    grid->scrollTo(grid->model()->index(1899, 1));
    // Waited for, because the column may widen only after the scrolling has been processed.
    QTRY_VERIFY(grid->columnWidth(1) >= grid->fontMetrics().horizontalAdvance(QString(30, 'w')));
    // Back at the top it stays wide; a column the user sized keeps his width.
    grid->scrollToTop();
    QVERIFY(grid->columnWidth(1) >= grid->fontMetrics().horizontalAdvance(QString(30, 'w')));
    // From here the width counts as the user's choice, so scrolling to the wide row again must
    // leave it at 50.
    grid->horizontalHeader()->resizeSection(1, 50);
    grid->scrollTo(grid->model()->index(1899, 1));
    QCoreApplication::processEvents();
    QCOMPARE(grid->columnWidth(1), 50);
}

void tst_FMain::geometryAndTextKeptAcrossStarts() {
    ShowActive();
    window_->resize(900, 700);
    window_->move(40, 30);
    window_->Splitter1->setSizes({260, 200});
    window_->Memo1->setPlainText("select 42 -- not run");
    // The splitter's new sizes have to be in effect before the window closes, or other values
    // would be saved.
    QTRY_COMPARE(window_->Panel2->height(), 260);
    const QRect placed = window_->geometry();
    // Closed before it is deleted, as a user would end the program, so the state is written the
    // ordinary way.
    window_->close();
    delete window_;

    window_ = new TfrmMain();
    ShowActive();
    QCOMPARE(window_->geometry(), placed);
    QCOMPARE(window_->Panel2->height(), 260);
    QCOMPARE(window_->Memo1->Text(), QString("select 42 -- not run"));
    // The run button stays at the foot of the taller query panel.
    QCOMPARE(window_->cmdSQL->y(), 260 - 32);
    // The buttons sit 32 above the foot of Panel2: 260 - 32 = 228 here, and 148 - 32 = 116 at the
    // designed height.
    QCOMPARE(window_->cmdStop->y(), 260 - 32);
    // The text box takes up the added height; 85 is its height in the designed layout.
    QVERIFY(window_->Memo1->height() > 85);

    window_->showMaximized();
    QTRY_VERIFY(window_->isMaximized());
    window_->close();
    delete window_;
    window_ = new TfrmMain();
    window_->show();
    QTRY_VERIFY(window_->isMaximized());
    // The file holds the user's query text, so the owner alone may read and write it. Qt reports
    // the rights of the current user as separate flags, so both pairs are expected, and a group or
    // other flag would fail the comparison.
    QVERIFY(QFileInfo(TWindowState::FilePath()).permissions() ==
            (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser));
}

void tst_FMain::tabIndentsAndCtrlTabLeaves() {
    ShowActive();
    // The font may ask for a fixed pitch or simply resolve to a font that has one; either is
    // accepted.
    QVERIFY(window_->Memo1->font().fixedPitch() || QFontInfo(window_->Memo1->font()).fixedPitch());
    window_->Memo1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), window_->Memo1);
    QTest::keyClicks(window_->Memo1, "select");
    QTest::keyClick(window_->Memo1, Qt::Key_Tab);
    QTest::keyClicks(window_->Memo1, "1");
    // Tab enters a tab character and leaves the focus where it is, so Ctrl+Tab has to be the way
    // out of the box by keyboard.
    QCOMPARE(window_->Memo1->Text(), QString("select\t1"));
    QCOMPARE(QApplication::focusWidget(), window_->Memo1);
    QTest::keyClick(window_->Memo1, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(QApplication::focusWidget() != window_->Memo1);
    // Leaving the box must not add a second tab to the text.
    QCOMPARE(window_->Memo1->Text(), QString("select\t1"));
}

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_FMain)
#include "tst_FMain.moc"
