#pragma once

#include <QFont>

class QColor;
class QGroupBox;
class QLabel;
class QRect;
class QString;
class QWidget;

// The windows' shared look: the bold Arial of their headings and coloured texts.
QFont ArialBold(int pixelSize);
void SetTextColour(QWidget* widget, const QColor& colour);
// A label placed by hand, as the fixed-size windows lay out their controls.
QLabel* NewLabel(const QString& text, QWidget* parent, const QRect& geometry);
// The group box that fills a tab page, the frame every page of the windows has.
QGroupBox* NewPageBox(QWidget* page);
