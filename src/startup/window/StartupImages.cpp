#include "StartupImages.h"

#include <QFont>
#include <QPainter>

namespace {

struct TPicture {
    QColor Colour;
    QString Glyph;
};

// Drawn on a 16 × 16 grid and scaled, so every size shows the same picture.
QPixmap Draw(const TPicture& picture, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(picture.Colour);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont font;
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, picture.Glyph);
    return pixmap;
}

const TPicture Pictures[StartupImageCount] = {
    {QColor(0, 115, 174), "F"},  {QColor(0, 117, 143), "M"},   {QColor(199, 70, 52), "O"},  {QColor(46, 139, 87), "+"},
    {QColor(218, 165, 32), "E"}, {QColor(178, 34, 34), "×"},   {QColor(70, 90, 160), "U"},  {QColor(120, 80, 160), "*"},
    {QColor(46, 139, 87), "✓"},  {QColor(128, 128, 128), "×"}, {QColor(246, 132, 40), "A"}, {QColor(230, 160, 0), "!"},
    {QColor(0, 115, 174), "i"},
};

}  // namespace

QPixmap DrawStartupImage(TStartupImage image, int size) { return Draw(Pictures[image], size); }

QList<QPixmap> MakeStartupImages() {
    QList<QPixmap> images;
    for (const TPicture& picture : Pictures) images.append(Draw(picture, 16));
    return images;
}
