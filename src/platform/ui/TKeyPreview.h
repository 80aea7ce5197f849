#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Key preview: sees every key pressed in a window before its focused control
// does and hands the platform's virtual-key code to the window's handler.
// The key is not consumed; modifiers are not looked at.
class TKeyPreview : public QObject {
public:
    using Handler = std::function<void(int virtualKey)>;

    TKeyPreview(QWidget* window, Handler handler);
    bool eventFilter(QObject* watched, QEvent* event) override;

    static int VirtualKeyOf(int qtKey);  // F9 → 120, F6 → 117, Esc → 27, letters, digits …

private:
    QWidget* window_;
    Handler handler_;
    const QEvent* lastKey_ = nullptr;  // identity only, never dereferenced
    QPointer<QWidget> lastReceiver_;
};

namespace vk {
constexpr int Escape = 27;
constexpr int F6 = 117;
constexpr int F9 = 120;
}  // namespace vk
