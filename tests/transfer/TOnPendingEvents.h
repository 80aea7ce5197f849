#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <functional>

// Runs an action each time pending events are processed: one posted event,
// posted again from its own handler, is delivered once per processing. A
// run lets pending events through between its rows, so a test can act in
// the middle of a run.
class TOnPendingEvents : public QObject {
public:
    explicit TOnPendingEvents(std::function<void()> action) : action_(std::move(action)) {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    ~TOnPendingEvents() override { QCoreApplication::removePostedEvents(this); }

    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        action_();
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }

private:
    std::function<void()> action_;
};
