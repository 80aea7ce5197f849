#include "TMemo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <utility>

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    showTimer_.setSingleShot(true);
    showTimer_.setInterval(ShowEveryMs);
    connect(&showTimer_, &QTimer::timeout, this, &TMemo::ShowAdded);
}

void TMemo::Add(const QString& line) {
    added_.append(line);
    if (!showTimer_.isActive()) showTimer_.start();
}

// Appended text carries the text cursor along to the end of the last line,
// and the memo scrolls to its cursor when it is shown again (a page of a
// tab brought to the front): a long line pulls the view sideways, off the
// start of every line. So the view keeps its place across, follows the end
// only while the reader has not scrolled up, and the cursor waits at the
// start of the last line.
void TMemo::ShowAdded() {
    showTimer_.stop();
    if (added_.isEmpty()) return;
    const QStringList lines = std::exchange(added_, {});
    QScrollBar* across = horizontalScrollBar();
    QScrollBar* down = verticalScrollBar();
    const int left = across->value();
    const int top = down->value();
    const bool atEnd = top >= down->maximum();
    const bool selecting = textCursor().hasSelection();
    // The first line by the widget's own append, so a memo out of sight
    // brings its cursor into view when shown; the rest in one edit, as that
    // append does each line: appended one by one, every line is laid out at
    // once, in sight or not, where one edit leaves the layout to painting.
    appendPlainText(lines.first());
    const QTextCursor formats = textCursor();
    QTextCursor end(document());
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (document()->isEmpty()) {
            end.setCharFormat(formats.charFormat());
        } else {
            end.insertBlock(formats.blockFormat(), formats.charFormat());
        }
        end.insertText(lines[i]);
    }
    end.endEditBlock();
    if (atEnd && !selecting) setTextCursor(QTextCursor(document()->lastBlock()));
    across->setValue(left);
    down->setValue(atEnd ? down->maximum() : top);
}

void TMemo::Clear() {
    added_.clear();
    showTimer_.stop();
    clear();
}

QStringList TMemo::Lines() const {
    const QString text = Text();
    if (text.isEmpty()) return {};
    return text.split('\n');
}

// Reading changes nothing the reader can tell: the lines were added already.
QString TMemo::Text() const {
    const_cast<TMemo*>(this)->ShowAdded();
    return toPlainText();
}

void TMemo::SetText(const QString& text) {
    added_.clear();
    showTimer_.stop();
    setPlainText(text);
}

void TMemo::showEvent(QShowEvent* event) {
    ShowAdded();
    QPlainTextEdit::showEvent(event);
}
