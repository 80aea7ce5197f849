#include "TMemo.h"

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {}

void TMemo::Add(const QString& line) { appendPlainText(line); }

void TMemo::Clear() { clear(); }

QStringList TMemo::Lines() const {
    const QString text = toPlainText();
    if (text.isEmpty()) return {};
    return text.split('\n');
}
