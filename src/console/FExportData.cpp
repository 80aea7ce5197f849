#include "FExportData.h"

#include "DGlobal.h"
#include "EDatabaseError.h"
#include "EExportError.h"
#include "TDBGrid.h"
#include "TKeyPreview.h"
#include "TStatusBar.h"
#include "TdxDBGrid.h"
#include "TdxDBGridExportExcel.h"
#include "TdxDBGridSheet.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The hourglass for the life of one action.
class THourglass {
public:
    THourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~THourglass() { QApplication::restoreOverrideCursor(); }
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;
};

// "Files (*.x)|*.x|All (*.*)|*.*" as Qt writes it: "Files (*.x);;All (*.*)".
// Each description already names its pattern.
QString QtFilter(const QString& windowsFilter) {
    const QStringList parts = windowsFilter.split('|');
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        entries.append(parts[i]);
    return entries.join(QStringLiteral(";;"));
}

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
    cmdSaveXLS = new QPushButton("Сохранить в xls...", Panel1);
    cmdSaveXLS->setGeometry(4, 4, 117, 25);
    cmdSaveXLS->setAutoDefault(false);
    grdList = new TdxDBGrid(this);
    StatusBar1 = new TStatusBar(this);
    StatusBar1->SetPanels({200, -1});   // the last panel runs to the right edge

    connect(cmdSaveXLS, &QPushButton::clicked, this, &TfrmExportData::cmdSaveXLSClick);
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
    if (event->spontaneous())
        return;
    // Centred over the owner, as placed by the form, even where the screen is smaller.
    if (const QWidget* owner = parentWidget())
        move(owner->window()->frameGeometry().center() - QRect(QPoint(), frameGeometry().size()).center());
    FormShow();
}

void TfrmExportData::FormShow() {
    THourglass hourglass;
    if (SourceGrid)
        grdList->BuildColumns(SourceGrid->DataSource(), *SourceGrid);
    StatusBar1->SetPanelText(0, "Кол-во строк: " + QString::number(grdList->RowCount()));
    StatusBar1->SetPanelText(1, "F6 - сохранить в xls");
}

void TfrmExportData::FormKeyDown(int virtualKey) {
    if (virtualKey == vk::F6)
        cmdSaveXLSClick();
    if (virtualKey == vk::Escape)
        close();
}

void TfrmExportData::cmdSaveXLSClick() {
    const TdxDBGridSheet sheet(*grdList);
    const QString refusal =
        TdxDBGridExportExcel::LimitError(sheet.RowCount(), int(sheet.Sheet().Columns.size()));
    if (!refusal.isEmpty()) {
        DataGlobal->ShowError(refusal);
        return;
    }

    QString name;
    {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QtFilter("Файлы Microsoft Excel (*.xls)|*.xls|Все файлы (*.*)|*.*"));
        dialog.setDefaultSuffix("xls");
        dialog.setDirectory(QCoreApplication::applicationDirPath());
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        name = dialog.selectedFiles().first();
    }

    if (QFileInfo::exists(name)) {
        if (DataGlobal->ShowConfirm("Файл " + name + " существует. Перезаписать?") != mb::IdYes)
            return;
        if (!QFile::remove(name)) {
            DataGlobal->ShowCritical("Не удалось заменить файл \"" + name + "\".");
            return;
        }
    }

    try {
        THourglass hourglass;
        TdxDBGridExportExcel::SaveToFile(name, sheet.Sheet());
    } catch (const EExportError& error) {
        ReportError(error.Message());
        return;
    } catch (const db::EDatabaseError& error) {
        ReportError(error.Message());
        return;
    }

    if (DataGlobal->ShowConfirm("Файл \"" + name + "\" сохранен.\r\nОткрыть сохраненный файл?") == mb::IdYes)
        QDesktopServices::openUrl(QUrl::fromLocalFile(name));   // the shell's answer is not looked at
}
