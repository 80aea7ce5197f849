#pragma once

#include <QFont>

class QColor;
class QLabel;
class QRect;
class QString;
class QWidget;

// The windows' shared look: the bold Arial of their headings and coloured texts.
QFont ArialBold(int pixelSize);
void SetTextColour(QWidget* widget, const QColor& colour);
// A label placed by hand, as the fixed-size windows lay out their controls.
QLabel* NewLabel(const QString& text, QWidget* parent, const QRect& geometry);
