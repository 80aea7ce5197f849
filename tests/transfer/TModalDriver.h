#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

// Answers the modal windows that a test's actions open, one step at a time,
// in order. A step waits until the active modal window is one it is meant
// for (its predicate); a window that becomes the active modal one again, as
// a modal transfer window does when a box over it closes, counts as a new
// appearance. Every message box is recorded when it appears.
//
// A message box that no step takes within a few seconds, and any modal
// window once the steps have run out, is recorded as unexpected and
// rejected, so a test never hangs; Done() then reports it.
class TModalDriver : public QObject {
public:
    struct TSeenBox {
        QString Caption;
        QString Text;
        QMessageBox::Icon Icon;
    };
    using TStep = std::function<void(QWidget* modal)>;
    using TPredicate = std::function<bool(QWidget* modal)>;

    TModalDriver();

    // A step does its work and returns; what it starts that opens further
    // modal windows (a click, a close) must be queued.
    void Then(TStep step, TPredicate isFor = {});
    void ThenAnswer(QMessageBox::StandardButton button);
    // The start-up library's database choice: the entry at index, with the password.
    void ThenChooseBase(int index, const QString& password = QString());
    void ThenCancelBaseChoice();

    bool Done() const { return steps_.isEmpty() && unexpected_.isEmpty(); }
    QString Unexpected() const { return unexpected_.join("; "); }
    const QList<TSeenBox>& Seen() const { return seen_; }

    static bool IsMessageBox(QWidget* modal);
    static bool IsBaseChoice(QWidget* modal);
    static void ClickLater(QObject* button);

private:
    struct TEntry {
        TStep Step;
        TPredicate IsFor;
    };
    void Poll();
    void Refuse(QWidget* modal);

    QTimer timer_;
    QList<TEntry> steps_;
    QList<TSeenBox> seen_;
    QStringList unexpected_;
    QPointer<QWidget> current_;  // the active modal window of this appearance
    bool taken_ = false;         // a step has dealt with this appearance
    QElapsedTimer waiting_;
    bool inStep_ = false;
};
