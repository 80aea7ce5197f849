#pragma once

#include <QApplication>

// The hourglass pointer of a long action, put back however the action ends.
class THourglass {
public:
    THourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~THourglass() { Restore(); }
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;

    // Before the action's own closing message, which is not a wait.
    void Restore() {
        if (set_) QApplication::restoreOverrideCursor();
        set_ = false;
    }

private:
    bool set_ = true;
};
