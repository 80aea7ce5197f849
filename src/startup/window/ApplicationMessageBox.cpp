#include "DGlobal.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

struct TButtonChoice {
    QMessageBox::StandardButton Button;
    int Id;
};

// The buttons of each Windows button group, in their order on screen.
QList<TButtonChoice> ButtonsOf(unsigned flags) {
    switch (flags & 0x0F) {
    case mb::OkCancel: return {{QMessageBox::Ok, mb::IdOk}, {QMessageBox::Cancel, mb::IdCancel}};
    case mb::AbortRetryIgnore:
        return {{QMessageBox::Abort, mb::IdAbort},
                {QMessageBox::Retry, mb::IdRetry},
                {QMessageBox::Ignore, mb::IdIgnore}};
    case mb::YesNoCancel:
        return {{QMessageBox::Yes, mb::IdYes}, {QMessageBox::No, mb::IdNo}, {QMessageBox::Cancel, mb::IdCancel}};
    case mb::YesNo: return {{QMessageBox::Yes, mb::IdYes}, {QMessageBox::No, mb::IdNo}};
    case mb::RetryCancel: return {{QMessageBox::Retry, mb::IdRetry}, {QMessageBox::Cancel, mb::IdCancel}};
    default: return {{QMessageBox::Ok, mb::IdOk}};
    }
}

QMessageBox::Icon IconOf(unsigned flags) {
    switch (flags & 0xF0) {
    case mb::IconError: return QMessageBox::Critical;
    case mb::IconQuestion: return QMessageBox::Question;
    case mb::IconWarning: return QMessageBox::Warning;
    case mb::IconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

}  // namespace

int ApplicationMessageBox(const QString& text, const QString& caption, unsigned flags) {
    QMessageBox box(IconOf(flags), caption, QString(text).replace("\r\n", "\n"), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    const QList<TButtonChoice> choices = ButtonsOf(flags);
    for (const TButtonChoice& choice : choices) box.addButton(choice.Button);
    box.setDefaultButton(choices.front().Button);
    box.exec();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const TButtonChoice& choice : choices)
        if (choice.Button == pressed) return choice.Id;
    // Closed without a button: Windows reports Cancel, or OK for a lone OK.
    return choices.size() == 1 ? mb::IdOk : mb::IdCancel;
}
