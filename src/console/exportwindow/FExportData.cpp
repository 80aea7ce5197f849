#include "FExportData.h"

#include "DGlobal.h"
#include "EDatabaseError.h"
#include "EExportError.h"
#include "ShellFolders.h"
#include "ShellOpen.h"
#include "TAnsiCodePage.h"
#include "TDBGrid.h"
#include "TGridClipboard.h"
#include "THourglass.h"
#include "TKeyPreview.h"
#include "TStatusBar.h"
#include "TWindowState.h"
#include "TdxDBGrid.h"
#include "TdxDBGridExportExcel.h"
#include "TdxDBGridExportXlsx.h"
#include "TdxDBGridSheet.h"
#include "procAdmin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// "Files (*.x)|*.x|All (*.*)|*.*" as Qt writes it: "Files (*.x);;All (*.*)".
// Each description already names its pattern.
QString QtFilter(const QString& windowsFilter) {
    const QStringList parts = windowsFilter.split('|');
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) entries.append(parts[i]);
    return entries.join(QStringLiteral(";;"));
}

const QString XlsFilter = QStringLiteral("Файлы Microsoft Excel (*.xls)");
const QString XlsxFilter = QStringLiteral("Книга Excel (*.xlsx)");

// From this many rows on, the status area shows how far the writing is.
constexpr int ProgressFromRows = 100000;
constexpr int ProgressRedrawMs = 250;

const QString kSettingsForm = QStringLiteral("ExportData");

// An error of the writing itself, as the application reports what no handler catches.
void ReportError(const QString& message) {
    ApplicationMessageBox(message, QGuiApplication::applicationDisplayName(), mb::Ok | mb::IconError);
}

}  // namespace

TfrmExportData::TfrmExportData(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Экспорт данных");
    QFont formFont("MS Sans Serif");
    formFont.setPixelSize(11);
    setFont(formFont);
    resize(856, 506);

    Panel1 = new QFrame(this);
    Panel1->setFixedHeight(34);
    Panel1->setFrameShape(QFrame::NoFrame);
    cmdSaveXLS = new QPushButton("&Сохранить в xls...", Panel1);
    cmdSaveXLS->setGeometry(4, 4, 117, 25);
    cmdSaveXLS->setAutoDefault(false);
    grdList = new TdxDBGrid(this);
    StatusBar1 = new TStatusBar(this);
    StatusBar1->SetPanels({200, -1});  // the last panel runs to the right edge

    connect(cmdSaveXLS, &QPushButton::clicked, this, &TfrmExportData::cmdSaveXLSClick);
    AddGridCopying(grdList, [this] { cmdSaveXLSClick(); });
    connect(this, &QDialog::finished, this, [this] { TWindowState(kSettingsForm).SaveGeometry(this); });
    new TKeyPreview(this, [this](int virtualKey) { FormKeyDown(virtualKey); });
    FormCreate();
}

void TfrmExportData::FormCreate() {
    // grdList fills the client area between Panel1 and the status bar.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(grdList, 1);
    layout->addWidget(StatusBar1);
}

void TfrmExportData::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    const QWidget* owner = parentWidget();
    // Where it was last closed; else centred over the owner, as placed by the
    // form, even where the screen is smaller.
    if (!TWindowState(kSettingsForm).RestoreGeometry(this) && owner)
        move(owner->window()->frameGeometry().center() - QRect(QPoint(), frameGeometry().size()).center());
    FormShow();
}

void TfrmExportData::FormShow() {
    THourglass hourglass;
    if (SourceGrid) grdList->BuildColumns(SourceGrid->DataSource(), *SourceGrid);
    StatusBar1->SetPanelText(0, "Кол-во строк: " + QString::number(grdList->RowCount()));
    StatusBar1->SetPanelText(1, "F6 - сохранить в xls");
}

void TfrmExportData::FormKeyDown(int virtualKey) {
    if (virtualKey == vk::F6) cmdSaveXLSClick();
    if (virtualKey == vk::Escape) close();
}

// Save: the file type follows the dialog's choice (or a name ending in
// .xlsx); a result too large for Excel 4.0 opens the dialog with .xlsx
// chosen, after saying why.
void TfrmExportData::cmdSaveXLSClick() {
    const TdxDBGridSheet sheet(*grdList);
    const int rowCount = sheet.RowCount();
    const int columnCount = int(sheet.Sheet().Columns.size());
    const QString xlsRefusal = TdxDBGridExportExcel::LimitError(rowCount, columnCount);
    if (!xlsRefusal.isEmpty()) {
        const QString xlsxRefusal = TdxDBGridExportXlsx::LimitError(rowCount, columnCount);
        if (!xlsxRefusal.isEmpty()) {
            DataGlobal->ShowError(xlsRefusal + " " + xlsxRefusal);
            return;
        }
        DataGlobal->ShowInfo(xlsRefusal + " Результат вмещает тип файла \"" + XlsxFilter +
                             "\": он выбран в окне сохранения.");
    }

    QString name;
    bool xlsx = false;
    {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QtFilter("Файлы Microsoft Excel (*.xls)|*.xls|Книга Excel (*.xlsx)|*.xlsx|"
                                      "Все файлы (*.*)|*.*"));
        dialog.setDefaultSuffix("xls");
        connect(&dialog, &QFileDialog::filterSelected, &dialog,
                [&dialog](const QString& filter) { dialog.setDefaultSuffix(filter == XlsxFilter ? "xlsx" : "xls"); });
        if (!xlsRefusal.isEmpty()) {
            dialog.selectNameFilter(XlsxFilter);
            dialog.setDefaultSuffix("xlsx");
        }
        dialog.setDirectory(SaveDialogFolder(QFileInfo(ExePath).absolutePath()));
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        name = dialog.selectedFiles().first();
        xlsx = dialog.selectedNameFilter() == XlsxFilter || name.endsWith(".xlsx", Qt::CaseInsensitive);
    }
    if (!xlsx && !xlsRefusal.isEmpty()) {
        DataGlobal->ShowError(xlsRefusal);
        return;
    }

    if (QFileInfo::exists(name)) {
        if (DataGlobal->ShowConfirm("Файл " + name + " существует. Перезаписать?") != mb::IdYes) return;
        if (!QFile::remove(name)) {
            DataGlobal->ShowCritical("Не удалось заменить файл \"" + name + "\".");
            return;
        }
    }

    try {
        THourglass hourglass;
        if (xlsx)
            SaveXlsx(name, sheet.Sheet());
        else
            TdxDBGridExportExcel::SaveToFile(name, sheet.Sheet());
    } catch (const EExportError& error) {
        ReportError(error.Message());
        return;
    } catch (const ECodePageError& error) {
        ReportError(error.Message());
        return;
    } catch (const db::EDatabaseError& error) {
        ReportError(error.Message());
        return;
    }

    if (DataGlobal->ShowConfirm("Файл \"" + name + "\" сохранен.\r\nОткрыть сохраненный файл?") != mb::IdYes) return;
    const TShellOpenFailure failure = ShellOpen(name);
    if (failure.Failed()) ShowOpenFailure(name, failure);
}

// The error box of ShowError, with xdg-open's own words behind its details button.
void TfrmExportData::ShowOpenFailure(const QString& name, const TShellOpenFailure& failure) {
    QMessageBox box(QMessageBox::Warning, "Ошибка", "Не удалось открыть файл \"" + name + "\": " + failure.Reason + ".",
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    if (!failure.Details.isEmpty()) box.setDetailedText(failure.Details);
    box.exec();
}

// A long write shows its progress in panel 1, redrawn a few times a second.
void TfrmExportData::SaveXlsx(const QString& name, const TExcelSheet& sheet) {
    const int total = sheet.Rows->RowCount();
    if (total <= ProgressFromRows) {
        TdxDBGridExportXlsx::SaveToFile(name, sheet);
        return;
    }
    const QString idle = StatusBar1->PanelText(1);
    const auto restore = qScopeGuard([&] { StatusBar1->SetPanelText(1, idle); });
    QElapsedTimer shown;
    const auto show = [&](int written) {
        StatusBar1->SetPanelText(1, QStringLiteral("Записано строк: %1 из %2").arg(written).arg(total));
        StatusBar1->repaint();
        shown.start();
    };
    show(0);
    TdxDBGridExportXlsx::SaveToFile(name, sheet, [&](int written) {
        if (shown.elapsed() >= ProgressRedrawMs || written == total) show(written);
    });
}
