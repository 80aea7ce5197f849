#pragma once

#include "TStrings.h"

#include <QElapsedTimer>
#include <QList>
#include <QStatusBar>
#include <QTimer>

class QLabel;

// A status bar with either one simple text or fixed-width panels.
//
// The simple text may change on every row of a long copy; SimpleText() always
// gives the latest, but the screen takes it at most every RefreshMs (the first
// change at once, the last one when that interval is over), because a repaint
// costs far more than a row.
class TStatusBar : public QStatusBar, public TStatusText {
public:
    explicit TStatusBar(QWidget* parent = nullptr);

    void SetSimpleText(const QString& text) override;
    QString SimpleText() const override;

    // Panels: each width in pixels; a width of -1 runs to the right edge.
    void SetPanels(const QList<int>& widths);
    void SetPanelText(int index, const QString& text);
    QString PanelText(int index) const;

    static constexpr int RefreshMs = 40;

private:
    void ShowSimpleText();

    QLabel* simple_;
    QString simpleText_;
    QElapsedTimer shown_;
    QTimer refresh_;
    QList<QLabel*> panels_;
};
