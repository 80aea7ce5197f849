/*
 * Shows either one line of text, redrawn at a limited rate, or a row of panels. SetSimpleText()
 * keeps the newest text and draws it at once or leaves it to a single-shot timer.
 */
#include "TStatusBar.h"

#include <QLabel>

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent), simple_(new QLabel(this)) {
    setSizeGripEnabled(false);
    addWidget(simple_, 1);
    refresh_.setSingleShot(true);
    connect(&refresh_, &QTimer::timeout, this, &TStatusBar::ShowSimpleText);
}

void TStatusBar::SetSimpleText(const QString& text) {
    simpleText_ = text;
    if (!shown_.isValid() || shown_.elapsed() >= RefreshMs)
        ShowSimpleText();
    else if (!refresh_.isActive())
        refresh_.start(RefreshMs - int(shown_.elapsed()));
}

QString TStatusBar::SimpleText() const { return simpleText_; }

void TStatusBar::ShowSimpleText() {
    refresh_.stop();
    simple_->setText(simpleText_);
    shown_.start();
}

void TStatusBar::SetPanels(const QList<int>& widths) {
    removeWidget(simple_);
    // The label stays alive as a child, so a pending refresh can still write to it.
    simple_->hide();
    for (int width : widths) {
        auto* panel = new QLabel(this);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        if (width >= 0) {
            panel->setFixedWidth(width);
            addWidget(panel);
        } else {
            addWidget(panel, 1);
        }
        panels_.append(panel);
    }
}

void TStatusBar::SetPanelText(int index, const QString& text) { panels_.at(index)->setText(text); }

QString TStatusBar::PanelText(int index) const { return panels_.at(index)->text(); }
