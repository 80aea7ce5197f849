/*
 * Drives modal windows from a script while the code under test is blocked inside them. A 20 ms
 * timer, which keeps ticking in the nested event loop of a modal window, lets Poll notice a newly
 * active window and queue Act, which runs the next step or dismisses the window. A pilot must
 * therefore exist before the call that opens the first window. The functions further down build
 * steps or serve as their parts.
 */
#include "DialogPilot.h"

#include "TestDatabases.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

TDialogPilot::TDialogPilot(QList<TStep> steps) : steps_(std::move(steps)) {
    connect(&timer_, &QTimer::timeout, this, &TDialogPilot::Poll);
    sinceAct_.start();
    timer_.start(20);
}

void TDialogPilot::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
        // Forgetting the window here lets the same dialog object get a new step when it is shown
        // again later.
        previous_ = nullptr;
        return;
    }
    const bool fresh = !modal->property("pilotSeen").isValid();
    // If window A opens B, previous_ becomes B; once B closes, A differs from previous_ and gets
    // the next step. A window that merely stays active gets none.
    if (modal == previous_.data() && !fresh) {
        // A window that stays up long after its step: the step did not do what the code expected.
        if (sinceAct_.elapsed() > 10000) {
            unexpected_.append(QString("stalled on ") + modal->metaObject()->className() + ": " + modal->windowTitle());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            // Without the restart, a window that refuses to close would be listed again on every
            // 20 ms tick.
            sinceAct_.restart();
        }
        return;
    }
    sinceAct_.restart();
    previous_ = modal;
    modal->setProperty("pilotSeen", true);
    // The step may open a modal window of its own: run it outside this timer.
    QPointer<QWidget> target(modal);
    // With this as context, the queued call is dropped if the pilot is destroyed first.
    QTimer::singleShot(0, this, [this, target] {
        if (target) Act(target);
    });
}

void TDialogPilot::Act(QWidget* modal) {
    if (done_ < steps_.size()) {
        // done_ goes up before the step's body runs, so a modal window opened inside step 0 is
        // already answered by step 1.
        steps_[done_++](modal);
        return;
    }
    auto* box = qobject_cast<QMessageBox*>(modal);
    unexpected_.append(modal->metaObject()->className() + QString(": ") +
                       (box != nullptr ? box->text() : modal->windowTitle()));
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

TDialogPilot::TStep AnswerBox(TSeenBox* seen, QMessageBox::StandardButton button, const QString& screenshot) {
    // The lambda copies the pointer, not the record, so *seen must outlive the pilot's run. A
    // failed check returns from the lambda with the box still open, and the stall limit in Poll
    // then closes it.
    return [=](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY2(box != nullptr,
                 qPrintable(QString("expected a message box, got ") + modal->metaObject()->className()));
        seen->Caption = box->windowTitle();
        seen->Text = box->text();
        seen->Icon = box->icon();
        seen->Format = box->textFormat();
        seen->Buttons.clear();
        for (QAbstractButton* b : box->buttons()) seen->Buttons.append(b->text().remove('&'));
        if (!screenshot.isEmpty()) box->grab().save(testdb::ScreenshotPath(screenshot));
        QAbstractButton* target = box->button(button);
        QVERIFY2(target != nullptr, "the message box lacks the button to press");
        target->click();
    };
}

TDialogPilot::TStep Shoot(const QString& screenshot, const std::function<void(QWidget*)>& act) {
    return [=](QWidget* modal) {
        modal->grab().save(testdb::ScreenshotPath(screenshot));
        act(modal);
    };
}

void TypeInto(QWidget* window, const char* name, const QString& text) {
    auto* edit = window->findChild<QLineEdit*>(name);
    // A failure here returns from TypeInto alone; the calling step carries on with its next
    // statement.
    QVERIFY2(edit != nullptr, name);
    edit->setText(text);
}

static void Press(QWidget* window, QDialogButtonBox::StandardButton which) {
    auto* buttons = window->findChild<QDialogButtonBox*>("buttonBox");
    QVERIFY2(buttons != nullptr, "no buttonBox");
    buttons->button(which)->click();
}

void PressOk(QWidget* window) { Press(window, QDialogButtonBox::Ok); }
void PressCancel(QWidget* window) { Press(window, QDialogButtonBox::Cancel); }
