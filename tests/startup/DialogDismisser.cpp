// Preloaded into the real quarnel executable by tst_Quarnel. Answers every
// modal window as QUARNEL_TEST_DIALOGS says: "accept" accepts dialogs,
// "reject" rejects them; message boxes get their default button. Writes
// "dialog|<title>" or "box|<caption>|<text>" on stderr for each.

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {

void Answer(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        const QString text = box->text().replace('\n', "\\n");  // one line per window
        std::fprintf(stderr, "box|%s|%s\n", qPrintable(box->windowTitle()), qPrintable(text));
        box->defaultButton()->click();
        return;
    }
    std::fprintf(stderr, "dialog|%s\n", qPrintable(modal->windowTitle()));
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (dialog == nullptr) return;
    if (qEnvironmentVariable("QUARNEL_TEST_DIALOGS") == "accept")
        dialog->accept();
    else
        dialog->reject();
}

void StartDismisser() {
    auto* timer = new QTimer(QCoreApplication::instance());
    static QPointer<QWidget> previous;
    QObject::connect(timer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            previous = nullptr;
            return;
        }
        // A window active again after the one above it closed is answered again.
        if (modal == previous.data() && modal->property("dismisserSeen").isValid()) return;
        previous = modal;
        modal->setProperty("dismisserSeen", true);
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, [target] {
            if (target) Answer(target);
        });
    });
    timer->start(30);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDismisser)
