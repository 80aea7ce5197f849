#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>

// Answers the modal windows of code under test, in the order they appear.
//
// Each time a modal widget becomes active (a new one, or an earlier one
// again after the window above it closed), the next step runs on it, from
// a fresh turn of the event loop. Modal widgets beyond the steps are
// dismissed and listed in Unexpected(), and so is a window still up 10 s
// after its step, so that a test never hangs.
class TDialogPilot : public QObject {
public:
    using TStep = std::function<void(QWidget* modal)>;

    explicit TDialogPilot(QList<TStep> steps);

    int StepsDone() const { return done_; }
    int StepCount() const { return int(steps_.size()); }
    QStringList Unexpected() const { return unexpected_; }

private:
    void Poll();
    void Act(QWidget* modal);

    QList<TStep> steps_;
    int done_ = 0;
    QStringList unexpected_;
    QPointer<QWidget> previous_;
    QTimer timer_;
    QElapsedTimer sinceAct_;
};

// What a message box showed.
struct TSeenBox {
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons;  // texts in order, mnemonic "&" removed
    Qt::TextFormat Format = Qt::AutoText;
};

// A step that records a message box into *seen, saves its screenshot under
// screenshot (unless empty) and presses button.
TDialogPilot::TStep AnswerBox(TSeenBox* seen, QMessageBox::StandardButton button, const QString& screenshot = {});

// A step that saves a screenshot of the modal widget, then runs act on it.
TDialogPilot::TStep Shoot(const QString& screenshot, const std::function<void(QWidget*)>& act);

// Types text into the line edit named name of the window (QVERIFY-fails when absent).
void TypeInto(QWidget* window, const char* name, const QString& text);
// Clicks the OK (or Cancel) button of the window's button box "buttonBox".
void PressOk(QWidget* window);
void PressCancel(QWidget* window);
