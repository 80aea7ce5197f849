#pragma once

#include "TStrings.h"

#include <QList>
#include <QStatusBar>

class QLabel;

// A status bar with either one simple text or fixed-width panels.
class TStatusBar : public QStatusBar, public TStatusText {
public:
    explicit TStatusBar(QWidget* parent = nullptr);

    void SetSimpleText(const QString& text) override;
    QString SimpleText() const override;

    // Panels: each width in pixels; a width of -1 runs to the right edge.
    void SetPanels(const QList<int>& widths);
    void SetPanelText(int index, const QString& text);
    QString PanelText(int index) const;

private:
    QLabel* simple_;
    QList<QLabel*> panels_;
};
