#include "FExportDB.h"

#include "DGlobal.h"
#include "DatabaseChoice.h"
#include "EDatabaseError.h"
#include "FormControls.h"
#include "StartupImages.h"
#include "THourglass.h"
#include "TKeyPreview.h"
#include "TMemo.h"
#include "TPostedEvents.h"
#include "TProgressLine.h"
#include "TRunEnding.h"
#include "TRunFiles.h"
#include "TStatusBar.h"
#include "TTransferRun.h"
#include "TTransferTexts.h"
#include "TVerificationTab.h"
#include "TWindowState.h"
#include "TransferPlan.h"
#include "procAdmin.h"
#include "proc_dll_share.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cassert>
#include <exception>
#include <stdexcept>

namespace {

const char* const UnknownVersion = "неизвестно";
const char* const ApplicationTitle = "Vostrel - Quarnel";
const char* const ExportCaption = "&Выполнить экспорт";
const char* const CancelCaption = "&Прервать";
const char* const RehearsalQuestion =
    "Пробный перенос: перенос выполняется полностью в одной транзакции, которая в конце будет отменена. "
    "Ничего не будет сохранено в базе приемника. Продолжить?";
const char* const ErrorsCaption = " Ошибки экспорта ";
const TWindowState WindowState("TransferWindow");
// Far longer than a row takes, short to wait for a cancel.
constexpr int StatementGraceMs = 500;

// The tables of the steps that ran, as the plan writes them, with the rows
// the copy counted in each: what the check has to read.
std::vector<TTableRows> CheckedTables(const std::vector<int>& steps, const TTransferProgress& copy) {
    std::vector<TTableRows> tables;
    for (const int number : steps) {
        const auto step = std::find_if(TransferPlan().begin(), TransferPlan().end(),
                                       [&](const TPlanStep& planned) { return planned.Number == number; });
        assert(step != TransferPlan().end());
        const QString table = step->Table;
        const auto counted = std::find_if(copy.Tables().begin(), copy.Tables().end(),
                                          [&](const TTableRows& entry) { return entry.Table == table.toLower(); });
        tables.push_back({table, counted == copy.Tables().end() ? 0 : counted->Rows, "check"});
    }
    return tables;
}

// A read-only edit box in the shared edit style, on the button face.
void MakeReadOnlyEdit(QLineEdit* edit) {
    edit->setReadOnly(true);
    ApplyEditStyle(edit, DataGlobal->EditStyleController);
    edit->setStyleSheet(edit->styleSheet() + "background: palette(button);");
}

}  // namespace

TfrmExportDB::TfrmExportDB(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Vostrel - Экспорт базы данных");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    setFont(font);
    // The designed size is the least; the log, the tabs and the progress line take what is added.
    resize(641, 507);
    setMinimumSize(641, 507);
    BuildControls();
    postedLog_.emplace(*txtMemoLog, worker_);
    postedErrors_.emplace(*MemoError, worker_);
    postedStatus_.emplace(*StatusBar1, worker_);
    postedProgress_.emplace(*RunProgress, worker_);
    new TKeyPreview(this, [this](int virtualKey) { FormKeyDown(virtualKey); });
    ADOConnectionDest.LoginPrompt = false;
    FormCreate();
    WindowState.RestoreGeometry(this);
}

TfrmExportDB::~TfrmExportDB() = default;

void TfrmExportDB::BuildControls() {
    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, 641, 85);
    Panel1->setAutoFillBackground(true);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);

    Label1 = NewLabel("Vostrel - Экспорт базы данных", Panel1, QRect(0, 12, 641, 26));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(ArialBold(19));
    SetTextColour(Label1, QColor(0, 115, 174));

    Label2 = NewLabel("Перед работой программы обязательно сделать архив базы данных.\r\n"
                      "Для исключения коллизий в данных необходим монопольный доступ к базе данных.",
                      Panel1, QRect(0, 44, 641, 34));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setFont(ArialBold(13));
    SetTextColour(Label2, QColor(246, 132, 40));

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setGeometry(8, 92, 625, 172);

    Label4 = NewLabel("База источник", GroupBox1, QRect(16, 18, 120, 21));
    txtBasaSource = new QLineEdit(GroupBox1);
    txtBasaSource->setGeometry(150, 18, 457, 21);
    MakeReadOnlyEdit(txtBasaSource);
    // A typing limit only: the whole location is shown however long it is.
    txtBasaSource->setValidator(new QRegularExpressionValidator(QRegularExpression("(?s).{0,25}"), txtBasaSource));

    Label6 = NewLabel("Версия источника", GroupBox1, QRect(16, 44, 120, 21));
    lblSourceVer = NewLabel(QString(), GroupBox1, QRect(150, 44, 457, 21));

    Label3 = NewLabel("&База приемник", GroupBox1, QRect(16, 70, 120, 21));
    txtBasaDest = new QLineEdit(GroupBox1);
    txtBasaDest->setGeometry(150, 70, 457, 21);
    MakeReadOnlyEdit(txtBasaDest);
    txtBasaDestButton = new QToolButton(txtBasaDest);
    txtBasaDestButton->setText("…");
    txtBasaDestButton->setCursor(Qt::ArrowCursor);
    txtBasaDestButton->setGeometry(txtBasaDest->width() - 18 - 1, 1, 18, txtBasaDest->height() - 2);
    txtBasaDest->setTextMargins(0, 0, 18, 0);
    connect(txtBasaDestButton, &QToolButton::clicked, this, &TfrmExportDB::txtBasaDestButtonClick);
    // The destination is chosen, not typed: Alt+Б reaches the button that chooses it.
    Label3->setBuddy(txtBasaDestButton);

    Label7 = NewLabel("Версия приемника", GroupBox1, QRect(16, 96, 120, 21));
    lblDestVer = NewLabel(QString(), GroupBox1, QRect(150, 96, 457, 21));

    chkTableLog = new QCheckBox("Экспортировать &журнал работы программы", GroupBox1);
    chkTableLog->setGeometry(16, 124, 400, 19);
    chkOnlySP = new QCheckBox("Экспортировать &только справочники", GroupBox1);
    chkOnlySP->setGeometry(16, 146, 400, 19);
    cmdSaveReport = new QPushButton("&Сохранить отчет...", GroupBox1);
    cmdSaveReport->setGeometry(478, 134, 129, 27);
    cmdSaveReport->setAutoDefault(false);
    cmdSaveReport->setEnabled(false);
    connect(cmdSaveReport, &QPushButton::clicked, this, &TfrmExportDB::cmdSaveReportClick);

    cmdExport = new QPushButton(ExportCaption, this);
    cmdExport->setGeometry(8, 272, 129, 31);
    cmdExport->setAutoDefault(false);
    connect(cmdExport, &QPushButton::clicked, this, &TfrmExportDB::cmdExportClick);
    cmdRehearse = new QPushButton("П&робный перенос", this);
    cmdRehearse->setGeometry(145, 272, 129, 31);
    cmdRehearse->setAutoDefault(false);
    connect(cmdRehearse, &QPushButton::clicked, this, &TfrmExportDB::cmdRehearseClick);

    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(8, 312, 625, 174);
    MemoError = new TMemo;
    txtMemoLog = new TMemo;
    TabSheet1 = BuildPage(MemoError);
    TabSheet2 = BuildPage(txtMemoLog);
    PageControl1->addTab(TabSheet1, " Ошибки экспорта ");
    PageControl1->addTab(TabSheet2, " Лог работы ");

    TabSheet3 = new QWidget;
    auto* debugBox = new QGroupBox(TabSheet3);
    debugBox->setGeometry(4, 0, 609, 136);
    Label5 = NewLabel("Возможность фиксировать транзакции после каждой записи позволит выяснить \r\n"
                      "в какой таблице и с какой записью есть проблема с внешними ключами",
                      debugBox, QRect(12, 14, 585, 34));
    chkCommitTransactionRow = new QCheckBox("&Commit Transaction после каждой записи", debugBox);
    chkCommitTransactionRow->setGeometry(12, 56, 400, 19);
    connect(chkCommitTransactionRow, &QCheckBox::toggled, this, &TfrmExportDB::EnableRehearsal);
    chkRowByRow = new QCheckBox("&Записывать строки по одной", debugBox);
    chkRowByRow->setGeometry(12, 80, 400, 19);
    PageControl1->addTab(TabSheet3, "Отладка экспорта");
    VerificationTab = new TVerificationTab;
    PageControl1->addTab(VerificationTab, "Проверка");

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setGeometry(0, 507 - 19, 641, 19);
    StatusBar1->setSizeGripEnabled(false);

    // Beside the button, in the room the window already has.
    RunProgress = new TProgressLine(this);
    RunProgress->setGeometry(282, 272, 351, 31);
}

// The controls stand as built for 641 × 507; what the window has more goes
// to the widths across it and to the tabs' height.
void TfrmExportDB::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int dx = width() - 641;
    const int dy = height() - 507;
    Panel1->setGeometry(0, 0, 641 + dx, 85);
    Label1->setGeometry(0, 12, 641 + dx, 26);
    Label2->setGeometry(0, 44, 641 + dx, 34);
    GroupBox1->setGeometry(8, 92, 625 + dx, 172);
    txtBasaSource->setGeometry(150, 18, 457 + dx, 21);
    lblSourceVer->setGeometry(150, 44, 457 + dx, 21);
    txtBasaDest->setGeometry(150, 70, 457 + dx, 21);
    txtBasaDestButton->setGeometry(txtBasaDest->width() - 18 - 1, 1, 18, txtBasaDest->height() - 2);
    lblDestVer->setGeometry(150, 96, 457 + dx, 21);
    cmdSaveReport->setGeometry(478 + dx, 134, 129, 27);
    RunProgress->setGeometry(282, 272, 351 + dx, 31);
    PageControl1->setGeometry(8, 312, 625 + dx, 174 + dy);
    StatusBar1->setGeometry(0, height() - 19, width(), 19);
}

QWidget* TfrmExportDB::BuildPage(TMemo* memo) {
    auto* page = new QWidget;
    auto* boxLayout = new QVBoxLayout(NewPageBox(page));
    boxLayout->setContentsMargins(6, 6, 6, 6);
    boxLayout->addWidget(memo);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return page;
}

void TfrmExportDB::FormCreate() {
    MemoError->Clear();
    txtMemoLog->Clear();
    phase_ = TPhase::Idle;
    PageControl1->setCurrentIndex(0);
}

void TfrmExportDB::FormShow() {
    setWindowIcon(QIcon(DataGlobal->ImageList2.Images.value(imgFileBase)));
    txtBasaSource->setText(SourceBasa.Location);
    try {
        lblSourceVer->setText(ReadSourceVersion(DataGlobal->ADOConnection1));
    } catch (const db::EDatabaseError& error) {
        lblSourceVer->clear();
        DataGlobal->ShowError(error.Message());
    }
    txtBasaDest->setText(QString());
    lblDestVer->setText(UnknownVersion);
}

void TfrmExportDB::FormKeyDown(int virtualKey) {
    if (virtualKey == vk::Escape) close();
}

void TfrmExportDB::FormClose() { ADOConnectionDest.Close(); }

void TfrmExportDB::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TfrmExportDB::keyPressEvent(QKeyEvent* event) {
    // Esc is the key preview's (FormKeyDown); Enter presses no button here.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmExportDB::done(int result) {
    // The run and the check need the destination connection and this window
    // until they stop; then the window closes.
    if (phase_ == TPhase::Running) {
        if (AskToCancel()) closeRequested_ = true;
        return;
    }
    if (phase_ == TPhase::Verifying || worker_.Running()) {
        closeRequested_ = true;
        return;
    }
    FormClose();
    WindowState.SaveGeometry(this);
    QDialog::done(result);
}

void TfrmExportDB::CloseIfAsked() {
    if (!closeRequested_) return;
    closeRequested_ = false;
    close();
}

void TfrmExportDB::AddLogLine(const QString& text) { txtMemoLog->Add(TransferLogLine(text)); }

void TfrmExportDB::txtBasaDestButtonClick() {
    if (Busy()) return;
    const TPortvane* portvane = nullptr;
    try {
        portvane = &LoadPortvane(QFileInfo(ExePath).absolutePath());
    } catch (const std::runtime_error& error) {
        DataGlobal->ShowError(QString::fromLocal8Bit(error.what()));
        return;
    }
    std::optional<TBasa> basa = ChooseDatabase(qApp, *portvane);
    if (!basa) return;
    // Unlike at start-up, the destination always takes its kind's default provider and driver.
    basa->Provider.clear();
    basa->Driver.clear();
    ConnectDestination(*basa);
}

void TfrmExportDB::ShowErrorCount() {
    const TStepErrorTally::TCounts counts = run_ ? run_->Tally().Total() : TStepErrorTally::TCounts();
    // Errors / notices, in words on the tab's tooltip: the caption leaves room for the other tabs.
    const QString caption = counts.Lines() == 0
                                ? QString(ErrorsCaption)
                                : ErrorsCaption + QString("(%1 / %2) ").arg(counts.Errors).arg(counts.Notices);
    if (PageControl1->tabText(0) == caption) return;
    PageControl1->setTabText(0, caption);
    PageControl1->setTabToolTip(0, counts.Lines() == 0 ? QString() : ErrorCountsLine(counts));
}

// A new destination starts anew: nothing of the last run stays on screen.
void TfrmExportDB::ForgetLastRun() {
    MemoError->Clear();
    txtMemoLog->Clear();
    run_.reset();
    ShowErrorCount();
    RunProgress->Clear();
    VerificationTab->Clear();
    ShowCheckOutcome();
    cmdSaveReport->setEnabled(false);
}

void TfrmExportDB::ConnectDestination(const TBasa& basa) {
    ForgetLastRun();
    THourglass hourglass;
    QCoreApplication::processEvents();
    if (!ConnectOrShowError(ADOConnectionDest, basa)) return;
    // Only the open connections can tell whether both reach one database.
    std::optional<QString> refusal;
    try {
        RequireOtherDatabase(DataGlobal->ADOConnection1, ADOConnectionDest);
    } catch (const ERunRefused& refused) {
        refusal = refused.Message();
    } catch (const db::EDatabaseError& error) {
        refusal =
            "Не удалось проверить, что база приемник не совпадает с базой источником.\r\n(" + error.Message() + ")";
    }
    if (refusal) {
        ADOConnectionDest.Close();
        txtBasaDest->setText(QString());
        lblDestVer->setText(UnknownVersion);
        hourglass.Restore();
        DataGlobal->ShowError(*refusal);
        return;
    }
    hourglass.Restore();
    destPassword_ = basa.Password;
    txtBasaDest->setText(basa.Location);
    try {
        lblDestVer->setText(ReadDestVersion(ADOConnectionDest));
    } catch (const db::EDatabaseError& error) {
        // Whatever the label showed before belongs to another database.
        lblDestVer->setText(UnknownVersion);
        DataGlobal->ShowError(error.Message());
    }
}

void TfrmExportDB::cmdExportClick() {
    if (phase_ == TPhase::Running) {
        AskToCancel();
        return;
    }
    if (const std::optional<TTransferSettings> settings = SettingsToRun()) StartRun(*settings, TRunKind::Real);
}

void TfrmExportDB::cmdRehearseClick() {
    if (const std::optional<TTransferSettings> settings = SettingsToRun()) StartRun(*settings, TRunKind::Rehearsal);
}

// The settings of a run the window may start now, or none after saying why.
std::optional<TTransferSettings> TfrmExportDB::SettingsToRun() {
    if (Busy()) return std::nullopt;
    if (!ADOConnectionDest.Connected()) {
        DataGlobal->ShowError("Выберите базу приемник!");
        return std::nullopt;
    }
    try {
        RequireSameVersion(lblSourceVer->text(), lblDestVer->text());
    } catch (const ERunRefused& refused) {
        DataGlobal->ShowError(refused.Message());
        return std::nullopt;
    }
    TTransferSettings settings;
    settings.SourceVersion = VersionToNumber(lblSourceVer->text());
    settings.OnlyReferenceTables = chkOnlySP->isChecked();
    settings.CopyWorkJournal = chkTableLog->isChecked();
    // The mode read here decides both the start and the end of the run.
    settings.CommitEachRow = chkCommitTransactionRow->isChecked();
    settings.RowByRow = chkRowByRow->isChecked();
    return settings;
}

// The last run stays, for its report and its check, until the new one is confirmed.
void TfrmExportDB::StartRun(const TTransferSettings& settings, TRunKind kind) {
    auto run =
        std::make_unique<TTransferRun>(DataGlobal->ADOConnection1, ADOConnectionDest, *this, *postedLog_,
                                       *postedErrors_, &*postedStatus_, TRunPolicy{TCheckScope::StepsThatRan, true});
    try {
        if (!run->Confirmed(settings, kind)) return;
    } catch (const ERunRefused& refused) {
        DataGlobal->ShowError(refused.Message());
        return;
    } catch (const db::EDatabaseError& error) {
        DataGlobal->ShowError(error.Message());
        return;
    }
    run->AddObserver(*postedProgress_);
    run->AddObserver(handOver_);
    run_ = std::move(run);
    RunTransfer(settings, kind);
}

void TfrmExportDB::RunTransfer(const TTransferSettings& settings, TRunKind kind) {
    SetPhase(TPhase::Running);
    hourglass_.emplace();
    commitEachRow_ = settings.CommitEachRow;
    cancelRequested_ = false;
    VerificationTab->Clear();
    ShowCheckOutcome();
    StartReport();
    // The window goes on with its events meanwhile: its cancel reaches a
    // statement that waits on another session's lock.
    worker_.Run([&] { run_->Run(settings, kind); });
    const TRunResult& result = run_->Result();
    hourglass_.reset();
    SetPhase(TPhase::Idle);
    ShowErrorCount();
    if (result.CommitUnknown) {
        ShowLostCommitVerdict(result);
        CloseIfAsked();
        return;
    }
    if (result.Ending == TRunEnding::Cancelled)
        AddLogLine(settings.CommitEachRow ? QString("Строки, записанные до остановки, остались в базе приемника")
                                          : RolledBackText(run_->Session().KeptChanges()));
    const bool failure = !result.Outcome;
    // A rehearsal whose rollback failed was checked before it.
    const bool checked = kind == TRunKind::Rehearsal && result.Check != TCheckState::None;
    if ((failure || result.Ending == TRunEnding::Cancelled) && !checked) {
        VerificationTab->ShowNotChecked(CheckNotDoneText(result.Ending));
        ShowCheckOutcome();
    }
    // One closing message for every ending, once the check is through; a
    // window closing meanwhile is told only of an error.
    if ((!closeRequested_ && isVisible()) || failure) ShowRunEnd(result, kind, settings);
    CloseIfAsked();
}

void TfrmExportDB::ShowRunEnd(const TRunResult& result, TRunKind kind, const TTransferSettings& settings) {
    TRunEnd end;
    end.Ending = result.Ending;
    end.Kind = kind;
    end.CommitEachRow = settings.CommitEachRow;
    end.KeptChanges = run_->Session().KeptChanges();
    end.Failure = result.Failure;
    end.Lines = run_->Tally().Total();
    end.CheckOutcome = VerificationTab->lblSummary->text();
    const QString text = RunEndLines(end).join("\n");
    if (RunEndIsFailure(result.Ending)) {
        DataGlobal->ShowError(text);
    } else {
        DataGlobal->ShowInfo(text);
    }
}

// A commit whose answer was lost has no ending to tell but the verdict of
// the check on a new session; only a check that passes settles it.
void TfrmExportDB::ShowLostCommitVerdict(const TRunResult& result) {
    if (result.CommitChecked && result.Check == TCheckState::Passed) {
        DataGlobal->ShowInfo(CommitAppliedText());
    } else {
        DataGlobal->ShowError(CommitStillUnknownText(commitEachRow_));
    }
}

bool TfrmExportDB::AskToCancel() {
    if (cancelRequested_) return true;
    const QString question = commitEachRow_
                                 ? "Прервать экспорт? Строки, уже записанные в базу приемника, останутся в ней."
                                 : "Прервать экспорт? Все изменения базы приемника будут отменены.";
    // Asked once the run waits before its next row, so that the status bar
    // shows the row it stops after; a statement that keeps it (one waiting
    // on another session's lock) delays the question no longer than that.
    worker_.Park(StatementGraceMs);
    RunProgress->Pause();
    const int answer = DataGlobal->ShowConfirm(question);
    // Before the run goes on: the row it takes next is the one shown.
    if (answer == mb::IdYes) cancelRequested_ = true;
    RunProgress->Resume();
    worker_.Resume();
    if (answer != mb::IdYes) return false;
    if (!worker_.InCall()) StopStatementIfStill();
    cmdExport->setEnabled(false);
    return true;
}

// The run sees a cancel before its next row, and stops cleanly after the row
// in progress; a statement that keeps it from coming there for a while (one
// that waits on another session's lock, say) is stopped where it is.
void TfrmExportDB::StopStatementIfStill() {
    const quint64 calls = worker_.Calls();
    QTimer::singleShot(StatementGraceMs, this, [this, run = run_.get(), calls] {
        if (worker_.Running() && run_.get() == run && worker_.Calls() == calls) run->RequestCancel();
    });
}

void TfrmExportDB::StartReport() {
    TTransferReport& report = run_->Report();
    report.Source = txtBasaSource->text();
    report.Destination = txtBasaDest->text();
    report.SourceVersion = lblSourceVer->text();
    report.DestVersion = lblDestVer->text();
    report.Secrets = {SourceBasa.Password, destPassword_};
}

bool TfrmExportDB::Confirm(TRunKind kind, const QStringList& notes) {
    QString question = kind == TRunKind::Rehearsal ? RehearsalQuestion : "База приемника будет очищена. Продолжить?";
    for (const QString& note : notes) question += "\r\n\r\n" + note;
    return DataGlobal->ShowConfirm(question) == mb::IdYes;
}

void TfrmExportDB::ShowMessage(const QString& text) {
    worker_.Call([&] {
        ShowErrorCount();
        DataGlobal->ShowMessageBox(text, ApplicationTitle, mb::Ok);
    });
}

void TfrmExportDB::LogLine(const QString& text) {
    worker_.Call([&] { AddLogLine(text); });
}

void TfrmExportDB::LetEventsThrough() { handOver_.LetThrough(); }

void TfrmExportDB::ShowHandedOver() {
    // A new caption lays out and repaints the whole page control, which costs
    // far more than a row: the count moves at the memos' pace.
    if (!errorCountShown_.isValid() || errorCountShown_.hasExpired(TMemo::ShowEveryMs)) {
        ShowErrorCount();
        errorCountShown_.start();
    }
    // This runs as a posted event itself, and the event loop does not take
    // posted events again inside one: they are sent here.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void TfrmExportDB::ProgressStarts(const std::vector<TTableRows>& plannedRows) {
    worker_.Call([&] { RunProgress->Start(plannedRows); });
}

void TfrmExportDB::ProgressEnds(const TProgressEnd& end) {
    worker_.Call([&] {
        RunProgress->Finish(end.Completed, end.Cancelled, end.RolledBack);
        ShowErrorCount();
        if (end.BeforeRollback) return;
        hourglass_.reset();
        SetPhase(TPhase::Idle);
    });
}

void TfrmExportDB::CommitLost(const QString& message) {
    worker_.Call([&] {
        hourglass_.reset();
        SetPhase(TPhase::Idle);
        DataGlobal->ShowError(message);
    });
}

void TfrmExportDB::cmdSaveReportClick() {
    if (!run_ || Busy()) return;
    QFileDialog dialog(this, "Сохранить отчет");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter("Текстовые файлы (*.txt)");
    dialog.setDefaultSuffix("txt");
    // Where the last report went, so one folder keeps them all.
    const QString folder = WindowState.Value("ReportFolder").toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog.setDirectory(folder);
    dialog.selectFile("Отчет о переносе " + run_->Report().Started.toString("yyyy-MM-dd HH-mm") + ".txt");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().first();
    if (!SaveReport(path)) return;
    WindowState.SetValue("ReportFolder", QFileInfo(path).absolutePath());
    DataGlobal->ShowInfo("Отчет сохранен: " + QDir::toNativeSeparators(path));
}

bool TfrmExportDB::SaveReport(const QString& path) {
    if (!run_) return false;
    TTransferReport report = run_->Report();
    report.WorkLog = txtMemoLog->Lines();
    report.Errors = MemoError->Lines();
    report.CheckOutcome = VerificationTab->lblSummary->text();
    try {
        TReportFile(path, RunFiles(DataGlobal->ADOConnection1, ADOConnectionDest)).Write(TransferReportText(report));
    } catch (const std::runtime_error& error) {
        DataGlobal->ShowError(QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

// The last run's check once more, as TTransferRun::Check runs it.
void TfrmExportDB::VerifyTransfer() {
    if (!run_ || !run_->Checkable() || Busy()) return;
    run_->Check();
}

// The phase is Verifying while the check runs and back as it was afterwards:
// a rehearsal is checked in the middle of its run.
void TfrmExportDB::CheckStarts(const std::vector<int>& steps) {
    worker_.Call([&] {
        phaseBeforeCheck_ = phase_;
        SetPhase(TPhase::Verifying);
        checkHourglass_.emplace();
        VerificationTab->Clear();
        checkTables_ = CheckedTables(steps, RunProgress->Progress());
        RunProgress->StartCheck(checkTables_);
        RunProgress->CheckStarts(checkTables_.front().Table);
    });
}

void TfrmExportDB::TableChecked(const TVerificationRun::TCheckedStep& step, int ranChecked) {
    worker_.Call([&] {
        VerificationTab->AddRow(step.Check, run_->Tally().Counts(step.Step));
        if (size_t(ranChecked) < checkTables_.size()) RunProgress->CheckStarts(checkTables_[size_t(ranChecked)].Table);
    });
}

void TfrmExportDB::CheckEnds(const QString&, const QString& failure) {
    worker_.Call([&] {
        VerificationTab->Finish(failure);
        ShowCheckOutcome();
        AddLogLine(VerificationTab->Outcome());
        RunProgress->Restore();
        checkHourglass_.reset();
        SetPhase(phaseBeforeCheck_);
        if (phaseBeforeCheck_ == TPhase::Idle) CloseIfAsked();
    });
}

void TfrmExportDB::CheckNotRun(const QString& reason) {
    worker_.Call([&] {
        VerificationTab->ShowNotChecked(reason);
        ShowCheckOutcome();
    });
}

void TfrmExportDB::ShowCheckOutcome() {
    PageControl1->setTabText(PageControl1->indexOf(VerificationTab), VerificationTab->Caption());
}

void TfrmExportDB::SetPhase(TPhase phase) {
    phase_ = phase;
    const bool idle = phase == TPhase::Idle;
    cmdExport->setText(phase == TPhase::Running ? CancelCaption : ExportCaption);
    cmdExport->setEnabled(phase != TPhase::Verifying);
    txtBasaDestButton->setEnabled(idle);
    chkOnlySP->setEnabled(idle);
    chkTableLog->setEnabled(idle);
    cmdSaveReport->setEnabled(idle && run_ != nullptr);
    EnableRehearsal();
}

void TfrmExportDB::EnableRehearsal() {
    cmdRehearse->setEnabled(phase_ == TPhase::Idle && !chkCommitTransactionRow->isChecked());
    cmdRehearse->setToolTip(chkCommitTransactionRow->isChecked() ? RehearsalPerRowRefusal() : QString());
}
