#pragma once

#include <QFont>

#include <QColor>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRect;
class QString;
class QWidget;

// The windows' shared look: the bold Arial of their headings and coloured texts.
QFont ArialBold(int pixelSize);
void SetTextColour(QWidget* widget, const QColor& colour);
// A label placed by hand, as the fixed-size windows lay out their controls.
QLabel* NewLabel(const QString& text, QWidget* parent, const QRect& geometry);
// A centred heading in `font` (and `colour` when valid) as wide as its place:
// it never holds the window wider.
QLabel* NewHeading(const QString& text, QWidget* parent, const QFont& font, const QColor& colour = QColor());
// A frameless panel, filled with `colour` when valid.
QFrame* NewPanel(QWidget* parent, const QColor& colour = QColor());
// A button placed by hand.
QPushButton* NewButton(const QString& text, QWidget* parent, const QRect& geometry);
// The group box that fills a tab page, the frame every page of the windows has.
QGroupBox* NewPageBox(QWidget* page);
