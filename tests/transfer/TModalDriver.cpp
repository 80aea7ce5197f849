/*
 * A 10 ms timer looks for the active modal window, records a message box when it appears and hands
 * the window to the first queued step if its predicate accepts it. The timer fires inside the
 * event loop of the modal window, so a step can act while the test's own call is still blocked.
 * Clicks and rejections are queued, which lets Poll return before the window closes.
 */
#include "TModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

constexpr int UnansweredBoxMs = 5000;

}  // namespace

TModalDriver::TModalDriver() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &TModalDriver::Poll);
    timer_.start();
}

bool TModalDriver::IsMessageBox(QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; }

bool TModalDriver::IsBaseChoice(QWidget* modal) { return modal->findChild<QTreeWidget*>("grdBases") != nullptr; }

void TModalDriver::ClickLater(QObject* button) { QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection); }

void TModalDriver::Then(TStep step, TPredicate isFor) {
    steps_.append({std::move(step), isFor ? std::move(isFor) : [](QWidget*) { return true; }});
}

void TModalDriver::Refuse(QWidget* modal) {
    // seen_.last() is this very box, because Poll records a message box before it can refuse it.
    unexpected_ << modal->windowTitle() + ": " + (IsMessageBox(modal) ? seen_.last().Text : QString());
    taken_ = true;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
}

void TModalDriver::Poll() {
    // A step may run the event loop itself, for instance with qWait; without this check the timer
    // would start the next step inside it.
    if (inStep_) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        current_ = nullptr;
        return;
    }
    if (modal != current_) {
        current_ = modal;
        taken_ = false;
        waiting_.start();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) seen_.append({box->windowTitle(), box->text(), box->icon()});
    }
    if (taken_) return;
    if (steps_.isEmpty()) {
        Refuse(modal);
        return;
    }
    if (!steps_.first().IsFor(modal)) {
        // The time limit is for message boxes; another modal window may stay active until the
        // awaited one opens over it.
        if (IsMessageBox(modal) && waiting_.elapsed() > UnansweredBoxMs) Refuse(modal);
        return;
    }
    const TEntry entry = steps_.takeFirst();
    taken_ = true;
    inStep_ = true;
    entry.Step(modal);
    inStep_ = false;
    // A failed step leaves nothing open that would hold the test.
    if (QTest::currentTestFailed()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    }
}

void TModalDriver::ThenAnswer(QMessageBox::StandardButton button) {
    Then(
        [button](QWidget* modal) {
            QAbstractButton* pressed = static_cast<QMessageBox*>(modal)->button(button);
            QVERIFY2(pressed, "the message box lacks the expected button");
            ClickLater(pressed);
        },
        IsMessageBox);
}

void TModalDriver::ThenChooseBase(int index, const QString& password) {
    Then(
        [index, password](QWidget* modal) {
            auto* list = modal->findChild<QTreeWidget*>("grdBases");
            // A failed QVERIFY leaves just this lambda; Poll then notices the failed test and
            // rejects the dialog.
            QVERIFY(index < list->topLevelItemCount());
            list->setCurrentItem(list->topLevelItem(index));
            if (auto* edit = modal->findChild<QLineEdit*>("txtPassword"); edit && edit->isEnabled()) {
                edit->setText(password);
            }
            auto* buttons = modal->findChild<QDialogButtonBox*>("buttonBox");
            QVERIFY(buttons);
            ClickLater(buttons->button(QDialogButtonBox::Ok));
        },
        IsBaseChoice);
}

void TModalDriver::ThenCancelBaseChoice() {
    Then([](QWidget* modal) { QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection); }, IsBaseChoice);
}
