#include "FMain.h"

#include "DGlobal.h"
#include "EDatabaseError.h"
#include "FExportDB.h"
#include "FExportData.h"
#include "FormControls.h"
#include "StartupImages.h"
#include "TDBGrid.h"
#include "TDataSource.h"
#include "TGridClipboard.h"
#include "THourglass.h"
#include "TKeyPreview.h"
#include "TMemo.h"
#include "TSqlHighlighter.h"
#include "TSqlHistory.h"
#include "TStatementRun.h"
#include "TStatusBar.h"
#include "TWindowState.h"
#include "procAdmin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>

#include <functional>

TfrmMain* frmMain = nullptr;

namespace {

const QColor kBlue(0, 115, 174);
const QColor kOrange(246, 132, 40);

// Side windows are made for one showing. A window that deletes itself on
// closing is not deleted twice.
void ExecAndDelete(QDialog* dialog) {
    QPointer<QDialog> guard(dialog);
    dialog->exec();
    delete guard.data();
}

// Lets the window watch events of one of its controls without a subclass of it.
class TEventHook : public QObject {
public:
    using Handler = std::function<bool(QEvent*)>;
    TEventHook(QObject* watched, Handler handler) : QObject(watched), handler_(std::move(handler)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override { return handler_(event); }

private:
    Handler handler_;
};

// One line of a statement for a menu: blanks folded, long text cut, & kept literal.
QString MenuLabel(const QString& statement) {
    QString line = statement.simplified();
    if (line.size() > 80) line = line.left(79) + QChar(0x2026);
    return line.replace('&', "&&");
}

constexpr int kMenuHistoryEntries = 20;

// Panel2 as designed is 148 px high, cmdSQL 32 px above its bottom; the
// splitter lets it grow, and shrink as far as a few lines of text.
constexpr int kPanel2Height = 148;
constexpr int kPanel2MinHeight = 100;
constexpr int kRunButtonsBottom = 32;
constexpr int kButtonGap = 6;

const QString kSettingsForm = QStringLiteral("Console");

QFont QueryFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    return font;
}

QString StoppedText(const QString& message) {
    const QString stopped = QStringLiteral("Запрос остановлен.");
    return message.isEmpty() ? stopped : stopped + '\n' + message;
}

}  // namespace

TfrmMain::TfrmMain(QWidget* parent)
    : QWidget(parent), DataSource1(new TDataSource(this)), run_(new TStatementRun(this)) {
    frmMain = this;
    setWindowTitle("Vostrel - Quarnel");
    QFont formFont("MS Sans Serif");
    formFont.setPixelSize(11);
    setFont(formFont);

    BuildControls();
    SetUpQueryTextAids();
    // The administrator reads a server's DECIMAL and BIGINT UNSIGNED digit for digit.
    ADOQuery1.SetExactNumbers(true);
    DataSource1->SetDataSet(&ADOQuery1);
    DBGrid1->SetDataSource(DataSource1);
    connect(DataSource1, &TDataSource::FetchFailed, this, &TfrmMain::ShowFetchError);
    connect(cmdSQL, &QPushButton::clicked, this, &TfrmMain::cmdSQLClick);
    connect(cmdExport, &QPushButton::clicked, this, &TfrmMain::cmdExportClick);
    connect(ElGraphicButton1, &QPushButton::clicked, this, &TfrmMain::ElGraphicButton1Click);
    connect(cmdStop, &QPushButton::clicked, this, &TfrmMain::cmdStopClick);
    connect(run_, &TStatementRun::Finished, this, &TfrmMain::RunFinished);
    connect(run_, &TStatementRun::Failed, this, &TfrmMain::RunFailed);
    connect(DataSource1, &QAbstractItemModel::rowsInserted, this, &TfrmMain::ShowRowCount);
    // Ctrl+Break, as consoles stop a command; keyboards send Break as Pause with Ctrl.
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_Pause), QKeySequence(Qt::CTRL | Qt::Key_Cancel)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &TfrmMain::cmdStopClick);
    AddGridCopying(DBGrid1, [this] { cmdExportClick(); });
    new TKeyPreview(this, [this](int virtualKey) { FormKeyDown(virtualKey); });

    resize(798, 636);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    FormCreate();
    RestoreFormSettings();
}

TfrmMain::~TfrmMain() {
    // A statement still running holds ADOQuery1: it stops and ends first.
    delete run_;
    // The grid and the data source outlive ADOQuery1 as children of the window.
    DataSource1->SetDataSet(nullptr);
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::BuildControls() {
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);

    Panel4 = NewPanel(this);
    Panel4->setFixedHeight(89);
    auto* top = new QHBoxLayout(Panel4);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);

    Panel1 = NewPanel(Panel4, Qt::white);
    Label1 = NewHeading("Vostrel - Quarnel", Panel1, ArialBold(19), kBlue);
    Label1->setFixedHeight(22);
    Label2 = NewHeading("Перед работой программы обязательно сделать архив базы данных.\r\n"
                        "Для исключения коллизий в данных необходим монопольный доступ к базе данных.",
                        Panel1, ArialBold(13), kOrange);
    Label2->setFixedHeight(45);
    auto* titles = new QVBoxLayout(Panel1);
    titles->setContentsMargins(8, 12, 7, 0);
    titles->setSpacing(2);
    titles->addWidget(Label1);
    titles->addWidget(Label2);
    titles->addStretch();
    top->addWidget(Panel1, 1);

    Panel5 = NewPanel(Panel4, Qt::white);
    Panel5->setFixedWidth(192);
    Label4 = NewHeading("Дополнительно", Panel5, ArialBold(13), kBlue);
    Label4->setGeometry(8, 8, 173, 22);
    ElGraphicButton1 = NewButton("Экспорт всех &данных...", Panel5, QRect(8, 32, 173, 25));
    top->addWidget(Panel5);
    form->addWidget(Panel4);

    Panel2 = NewPanel(this);
    Panel2->setMinimumHeight(kPanel2MinHeight);
    Label3 = NewHeading("Текст запроса", Panel2, ArialBold(13));
    Label3->setFixedHeight(17);
    Memo1 = new TMemo(Panel2);
    Memo1->setFont(QueryFont());
    Memo1->setTabChangesFocus(false);  // Tab indents; Ctrl+Tab leaves (QueryTextKey)
    Memo1->setTabStopDistance(4 * QFontMetricsF(Memo1->font()).horizontalAdvance(' '));
    auto* query = new QVBoxLayout(Panel2);
    query->setContentsMargins(4, 4, 6, kRunButtonsBottom + 7);
    query->setSpacing(3);
    query->addWidget(Label3);
    query->addWidget(Memo1, 1);
    cmdSQL = NewButton("&Выполнить", Panel2, QRect(336, 116, 117, 25));
    cmdSQL->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    cmdStop = NewButton("&Остановить", Panel2, QRect(336 + 117 + kButtonGap, 116, 100, 25));
    cmdStop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    cmdStop->setToolTip("Остановить выполняющийся запрос (Ctrl+Break)");
    cmdStop->setEnabled(false);
    new TEventHook(Panel2, [this](QEvent* event) {
        if (event->type() == QEvent::Resize) FormResize();
        return false;
    });

    DBGrid1 = new TDBGrid(this);
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(Panel2);
    Splitter1->addWidget(DBGrid1);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({kPanel2Height, QWIDGETSIZE_MAX});
    form->addWidget(Splitter1, 1);

    Panel3 = NewPanel(this);
    Panel3->setFixedHeight(109);
    cmdExport = NewButton("&Экспорт текущего запроса...", Panel3, QRect(4, 4, 177, 25));
    MemoError = new TMemo(Panel3);
    MemoError->setReadOnly(true);
    MemoError->setFixedHeight(76);
    auto* bottom = new QVBoxLayout(Panel3);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch();
    bottom->addWidget(MemoError);
    form->addWidget(Panel3);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->SetSimpleText("F9 - выполнить запрос        F6 - экспорт");
    ResultInfo = new QLabel(StatusBar1);
    StatusBar1->addPermanentWidget(ResultInfo);
    form->addWidget(StatusBar1);
}

int TfrmMain::CentredLeft(int panelWidth, int buttonWidth) {
    const int twice = panelWidth - buttonWidth;
    int left = twice >> 1;                     // floor, negative widths included
    if ((twice & 1) && (left & 1)) left += 1;  // an exact half goes to the even neighbour
    return left;
}

void TfrmMain::FormCreate() {
    MemoError->Clear();
    Memo1->Clear();
}

// The text box takes the first keys: a key on the transfer button would open
// the window that overwrites a database.
void TfrmMain::FormShow() {
    setWindowTitle(ProgramTitle);
    setWindowIcon(QIcon(DataGlobal->ImageList2.Images.value(imgFileBase)));
    // Also for windows and boxes opened over no window of ours.
    QApplication::setWindowIcon(windowIcon());
    Memo1->setFocus();
}

void TfrmMain::FormResize() {
    cmdSQL->move(CentredLeft(Panel2->width(), cmdSQL->width()), Panel2->height() - kRunButtonsBottom);
    cmdStop->move(cmdSQL->geometry().right() + 1 + kButtonGap, cmdSQL->y());
}

bool TfrmMain::Running() const { return run_->Running(); }

void TfrmMain::FormClose() {
    if (!ADOQuery1.Active()) return;
    ADOQuery1.Close();
    DataSource1->DataSetChanged();
}

void TfrmMain::FormKeyDown(int virtualKey) {
    if (virtualKey == vk::F9) cmdSQLClick();
    if (virtualKey == vk::F6) cmdExportClick();
    if (virtualKey == vk::Escape) close();
}

// Runs the whole text of Memo1 once, as one statement, in auto-commit, on
// the run's thread. Rows that come back become the open result of ADOQuery1
// and show in DBGrid1; a failure leaves no result and puts the database's own
// message in MemoError (RunFinished, RunFailed).
void TfrmMain::cmdSQLClick() {
    if (Running()) return;  // F9 again during a run starts nothing
    runHourglass_ = std::make_unique<THourglass>();
    // The statement may take long: the old result must not look like its answer.
    MemoError->Clear();
    if (ADOQuery1.Connection() != &DataGlobal->ADOConnection1) ADOQuery1.SetConnection(&DataGlobal->ADOConnection1);
    ADOQuery1.SetSQL(Memo1->Text());
    RememberStatement(ADOQuery1.SQL());
    DataSource1->SetDataSet(nullptr);
    SetRunning(true);
    run_->Start(&ADOQuery1);
}

void TfrmMain::cmdStopClick() { run_->Stop(); }

void TfrmMain::RunFinished(bool returnedRows, qint64 rowsAffected) {
    if (returnedRows) DataSource1->SetDataSet(&ADOQuery1);
    EndRun();
    MemoError->SetText("Запрос выполнен успешно");
    if (returnedRows)
        ShowRowCount();
    else if (rowsAffected >= 0)
        ResultInfo->setText(QString("Изменено строк: %1").arg(rowsAffected));
    if (closeAfterRun_) close();
}

// After a stop, only what the database said: whether the statement's
// changes stayed depends on the database and its tables.
void TfrmMain::RunFailed(const QString& message) {
    EndRun();
    MemoError->SetText(run_->StopAsked() ? StoppedText(message) : message);
    if (closeAfterRun_) close();
}

void TfrmMain::EndRun() {
    const bool stopHadFocus = cmdStop->hasFocus();
    SetRunning(false);
    if (stopHadFocus) Memo1->setFocus();
    runHourglass_.reset();
}

// The stop button first: a control losing the focus to a disabled one
// would hand it on to the transfer button.
void TfrmMain::SetRunning(bool running) {
    cmdStop->setEnabled(running);
    cmdSQL->setEnabled(!running);
    cmdExport->setEnabled(!running);
    ElGraphicButton1->setEnabled(!running);
    ResultInfo->setText(running ? "Выполняется запрос. Ctrl+Break - остановить" : QString());
}

void TfrmMain::ShowRowCount() {
    if (Running() || !DataSource1->DataSet()) return;
    const int rows = DataSource1->rowCount();
    ResultInfo->setText(DataSource1->canFetchMore({}) ? QString("Строк: %1 (прочитаны не все)").arg(rows)
                                                      : QString("Строк: %1").arg(rows));
}

void TfrmMain::cmdExportClick() {
    if (Running() || !ADOQuery1.Active()) return;
    const QString key = QString("Kod").toLower();
    bool found = false;
    for (int i = 0; i < DBGrid1->ColumnCount(); ++i) {
        if (DBGrid1->ColumnFieldName(i).toLower() == key) found = true;
    }
    if (!found) {
        DataGlobal->ShowError("Не найдено обязательное поле \"Kod\"");
        return;
    }
    auto* form = new TfrmExportData(this);
    form->SourceGrid = DBGrid1;
    ExecAndDelete(form);
}

void TfrmMain::ElGraphicButton1Click() {
    if (Running()) return;  // the connection belongs to the run
    ExecAndDelete(new TfrmExportDB(this));
}

void TfrmMain::ShowFetchError(const QString& message) { MemoError->SetText(message); }

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

// During a run: asked once; on Yes the statement is stopped and the window
// closes when the run has ended.
void TfrmMain::closeEvent(QCloseEvent* event) {
    if (Running()) {
        event->ignore();
        if (closeAfterRun_) return;
        QApplication::setOverrideCursor(Qt::ArrowCursor);  // a question is no wait
        const int answer = DataGlobal->ShowConfirm("Запрос еще выполняется. Остановить его и закрыть программу?");
        QApplication::restoreOverrideCursor();
        if (answer != mb::IdYes) return;
        if (!Running()) {
            close();
            return;
        }
        closeAfterRun_ = true;
        run_->Stop();
        return;
    }
    SaveFormSettings();
    FormClose();
    event->accept();
}

void TfrmMain::RestoreFormSettings() {
    const TWindowState settings(kSettingsForm);
    settings.RestoreGeometry(this);
    const QByteArray splitter = settings.Value("Splitter").toByteArray();
    if (!splitter.isEmpty()) Splitter1->restoreState(splitter);
    const QString text = settings.Value("QueryText").toString();
    if (!text.isEmpty()) Memo1->SetText(text);
}

// The text in the box is kept, run or not, for the next start.
void TfrmMain::SaveFormSettings() {
    const TWindowState settings(kSettingsForm);
    settings.SaveGeometry(this);
    settings.SetValue("Splitter", Splitter1->saveState());
    settings.SetValue("QueryText", Memo1->Text());
}

void TfrmMain::SetUpQueryTextAids() {
    highlighter_ = new TSqlHighlighter(Memo1->document());
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this, &TfrmMain::ShowMemo1ContextMenu);
    new TEventHook(Memo1, [this](QEvent* event) {
        if (event->type() == QEvent::Show) History();  // the source is known by now: its dialect colours the text
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        return QueryTextKey(key->key(), key->modifiers()) || HistoryKey(key->key(), key->modifiers());
    });
}

// Rebuilt when the source changes, so that one database's statements never
// show for another.
TSqlHistory* TfrmMain::History() {
    if (SourceBasa.Location.trimmed().isEmpty()) return nullptr;
    const QString identity = TSqlHistory::DatabaseIdentity(SourceBasa);
    if (history_ && history_->Identity() == identity) return history_.get();
    const QString folder = TSqlHistory::DefaultFolder();
    if (folder.isEmpty()) return nullptr;
    history_ = std::make_unique<TSqlHistory>(folder, identity, TSqlHistory::FormerFolder());
    if (!history_->Error().isEmpty()) qWarning("%s", qUtf8Printable(history_->Error()));
    highlighter_->SetMariaDb(SourceBasa.Kind == KindMySql);
    return history_.get();
}

void TfrmMain::RememberStatement(const QString& statement) {
    TSqlHistory* history = History();
    if (history && !history->Add(statement)) qWarning("%s", qUtf8Printable(history->Error()));
}

// Ctrl+Up / Ctrl+Down: F9, F6 and Esc are read by their key alone, so these
// claim nothing of theirs. True when the key was one of them.
bool TfrmMain::HistoryKey(int key, Qt::KeyboardModifiers modifiers) {
    if ((modifiers & ~Qt::KeypadModifier) != Qt::ControlModifier) return false;
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    TSqlHistory* history = History();
    QString text = Memo1->Text();
    if (history && (key == Qt::Key_Up ? history->StepOlder(&text) : history->StepNewer(&text))) ReplaceMemo1Text(text);
    return true;
}

// Ctrl+Tab and Ctrl+Shift+Tab leave the text box, where Tab indents.
bool TfrmMain::QueryTextKey(int key, Qt::KeyboardModifiers modifiers) {
    if (!(modifiers & Qt::ControlModifier) || (key != Qt::Key_Tab && key != Qt::Key_Backtab)) return false;
    focusNextPrevChild(key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
    return true;
}

void TfrmMain::ShowMemo1ContextMenu(const QPoint& position) {
    QMenu* menu = Memo1->createStandardContextMenu(position);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QMenu* recent = menu->addMenu("Последние запросы");
    const TSqlHistory* history = History();
    const QStringList entries = history ? history->Entries().mid(0, kMenuHistoryEntries) : QStringList();
    recent->setEnabled(!entries.isEmpty());
    for (const QString& statement : entries) {
        QAction* action = recent->addAction(MenuLabel(statement));
        connect(action, &QAction::triggered, this, [this, statement] { ReplaceMemo1Text(statement); });
    }
    menu->popup(Memo1->viewport()->mapToGlobal(position));
}

// Through the cursor, so that the box can undo it.
void TfrmMain::ReplaceMemo1Text(const QString& text) {
    QTextCursor cursor(Memo1->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    Memo1->setTextCursor(cursor);
}
