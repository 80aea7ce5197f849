#include "TMemo.h"

#include <QScrollBar>
#include <QTextBlock>

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {}

// Appended text carries the text cursor along to the end of the last line,
// and the memo scrolls to its cursor when it is shown again (a page of a
// tab brought to the front): a long line pulls the view sideways, off the
// start of every line. So the view keeps its place across, follows the end
// only while the reader has not scrolled up, and the cursor waits at the
// start of the last line.
void TMemo::Add(const QString& line) {
    QScrollBar* across = horizontalScrollBar();
    QScrollBar* down = verticalScrollBar();
    const int left = across->value();
    const int top = down->value();
    const bool atEnd = top >= down->maximum();
    const bool selecting = textCursor().hasSelection();
    appendPlainText(line);
    if (atEnd && !selecting) setTextCursor(QTextCursor(document()->lastBlock()));
    across->setValue(left);
    down->setValue(atEnd ? down->maximum() : top);
}

void TMemo::Clear() { clear(); }

QStringList TMemo::Lines() const {
    const QString text = toPlainText();
    if (text.isEmpty()) return {};
    return text.split('\n');
}
