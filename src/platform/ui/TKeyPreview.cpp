#include "TKeyPreview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

TKeyPreview::TKeyPreview(QWidget* window, Handler handler)
    : QObject(window), window_(window), handler_(std::move(handler)) {
    qApp->installEventFilter(this);
}

bool TKeyPreview::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_) return false;
    // Every new key is first offered as a shortcut to the widget that gets it.
    if (type == QEvent::ShortcutOverride) {
        lastKey_ = nullptr;
        lastReceiver_ = nullptr;
        return false;
    }
    // A key travels from its receiver up through the parents, and Qt hands it
    // to this filter once more when the handler adds or removes an application
    // filter (a modal window's own key preview): only its first stop counts.
    if (event == lastKey_ && lastReceiver_ && (widget == lastReceiver_ || widget->isAncestorOf(lastReceiver_)))
        return false;
    lastKey_ = event;
    lastReceiver_ = widget;
    const int code = VirtualKeyOf(static_cast<QKeyEvent*>(event)->key());
    if (code != 0) handler_(code);
    return false;
}

int TKeyPreview::VirtualKeyOf(int qtKey) {
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;  // same codes
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return qtKey;
    switch (qtKey) {
    case Qt::Key_Escape: return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Space: return 32;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    default: return 0;
    }
}
