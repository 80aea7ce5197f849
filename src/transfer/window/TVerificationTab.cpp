/*
 * Shows the result of a table-by-table check as a grid with a summary line above it. AddRow
 * appends one table and counts it if it does not match; Finish turns that count, or a failure
 * message, into the state and the summary, and Caption words the state for the tab. The count
 * carries over from call to call, so Clear belongs before a new check's first AddRow, and Finish
 * after its last.
 */
#include "TVerificationTab.h"

#include "FormControls.h"
#include "TTransferCheck.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QColor MismatchBackground(255, 214, 214);
const QColor MismatchText(176, 0, 0);

QTableWidgetItem* Cell(const QString& text, bool number) {
    auto* item = new QTableWidgetItem(text);
    // Leaving out the editable flag keeps the cell read-only while its text can still be selected.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    return item;
}

QString MatchText(const TTableCheck& check) {
    // Tested before Passed(), so a skipped table is never worded as matching or differing,
    // whatever Passed() returns for it.
    if (check.State == TTableCheckState::Skipped) return "не проверена";
    if (!check.Passed()) return "НЕТ";
    return check.State == TTableCheckState::Emptied ? "да, очищена" : "да";
}

// What is wrong with a table that does not match, or what the check left out
// of one that does.
QString DifferenceText(const TTableCheck& check) {
    if (check.State == TTableCheckState::Skipped) return check.Note;
    return check.Passed() ? check.Notices.join("; ") : check.FirstDifference;
}

}  // namespace

TVerificationTab::TVerificationTab(QWidget* parent)
    : QWidget(parent), lblSummary(new QLabel), grdTables(new QTableWidget(0, 7)) {
    auto* boxLayout = new QVBoxLayout(NewPageBox(this));
    boxLayout->setContentsMargins(6, 4, 6, 6);
    boxLayout->setSpacing(3);
    boxLayout->addWidget(lblSummary);
    boxLayout->addWidget(grdTables);

    struct THeader {
        const char* Text;
        const char* Hint;
    };
    // One entry per grid column, in the order of TColumn. The loop below runs to the grid's column
    // count, 7, so a new column needs a change in the enum, in this array and in the constructor's
    // count together.
    const THeader headers[] = {
        {"Таблица", ""},
        {"Источник", "Строк в источнике"},
        {"Приемник", "Строк в приемнике"},
        {"Ошибки", "Строк ошибок в списке ошибок экспорта"},
        {"Замечания", "Замечаний совместимости в списке ошибок экспорта"},
        {"Совпадает", "Каждая строка приемника равна своей строке источника"},
        {"Расхождение", "Первое найденное расхождение"},
    };
    for (int column = 0; column < grdTables->columnCount(); ++column) {
        auto* header = new QTableWidgetItem(headers[column].Text);
        header->setToolTip(headers[column].Hint);
        grdTables->setHorizontalHeaderItem(column, header);
    }
    grdTables->verticalHeader()->hide();
    grdTables->verticalHeader()->setDefaultSectionSize(18);
    grdTables->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdTables->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdTables->setWordWrap(false);
    // The longest plan table name fits the first column; the counts and the
    // verdict take what their headers need, the difference the rest.
    grdTables->setColumnWidth(ColTable, grdTables->fontMetrics().horizontalAdvance("SkladBasaHistoryEquip") + 12);
    // Relies on the enum's order: the range covers the three count columns between its ends,
    // ColDestRows, ColErrors and ColNotices, as well.
    for (int column = ColSourceRows; column <= ColMatch; ++column)
        grdTables->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    grdTables->horizontalHeader()->setStretchLastSection(true);
}

void TVerificationTab::Clear() {
    grdTables->setRowCount(0);
    lblSummary->clear();
    mismatches_ = 0;
    state_ = TState::Empty;
    outcome_.clear();
}

void TVerificationTab::AddRow(const TTableCheck& check, const TStepErrorTally::TCounts& lines) {
    const int row = grdTables->rowCount();
    grdTables->insertRow(row);
    // A skipped table counts as a mismatch even if Passed() holds for it, so one skipped table is
    // enough to keep the whole check from passing.
    const bool matches = check.Passed() && check.State != TTableCheckState::Skipped;
    grdTables->setItem(row, ColTable, Cell(check.Table, false));
    grdTables->setItem(row, ColSourceRows, Cell(QString::number(check.SourceRows), true));
    grdTables->setItem(row, ColDestRows, Cell(QString::number(check.DestRows), true));
    grdTables->setItem(row, ColErrors, Cell(QString::number(lines.Errors), true));
    grdTables->setItem(row, ColNotices, Cell(QString::number(lines.Notices), true));
    grdTables->setItem(row, ColMatch, Cell(MatchText(check), false));
    grdTables->setItem(row, ColDifference, Cell(DifferenceText(check), false));
    // The marking below fetches the cells with item(), which returns null for a cell never set, so
    // it has to follow the setItem calls for all seven columns.
    if (matches) return;

    ++mismatches_;
    for (int column = 0; column < grdTables->columnCount(); ++column) {
        grdTables->item(row, column)->setBackground(MismatchBackground);
        // Word wrap is off and the difference may be cut, so the full text can be read from any
        // cell of the marked row.
        grdTables->item(row, column)->setToolTip(DifferenceText(check));
    }
    QTableWidgetItem* match = grdTables->item(row, ColMatch);
    match->setForeground(MismatchText);
    QFont bold = match->font();
    bold.setBold(true);
    match->setFont(bold);
    // Only the first mismatch scrolls the grid; later ones would otherwise move the view away from
    // it.
    if (mismatches_ == 1) grdTables->scrollToItem(match);
}

// A failure outweighs the count: rows added before it stay in the grid, but the state becomes
// NotRun. Without one, 12 rows with 2 mismatches give Different, and the caption then shows 2.
void TVerificationTab::Finish(const QString& failure) {
    if (!failure.isEmpty()) {
        state_ = TState::NotRun;
        outcome_ = CheckNotRunText(failure);
    } else {
        state_ = mismatches_ == 0 ? TState::Passed : TState::Different;
        outcome_ = CheckVerdict(mismatches_, grdTables->rowCount());
    }
    lblSummary->setText(outcome_);
}

void TVerificationTab::ShowNotChecked(const QString& reason) {
    // Clear leaves the state Empty, so the caption stays the plain one, Passed() is false and
    // Outcome() is empty; the reason appears in the label only.
    Clear();
    lblSummary->setText(reason);
}

QString TVerificationTab::Caption() const {
    switch (state_) {
    case TState::Passed: return "Проверка (совпадает)";
    case TState::Different: return QString("Проверка (расхождений: %1)").arg(mismatches_);
    case TState::NotRun: return "Проверка (не выполнена)";
    default: return "Проверка";
    }
}
