#include "StartupImages.h"

#include <QFont>
#include <QPainter>

namespace {

struct TPicture {
    QColor Colour;
    QString Glyph;
};

QPixmap Draw(const TPicture& picture) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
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

}  // namespace

QList<QPixmap> MakeStartupImages() {
    const TPicture pictures[StartupImageCount] = {
        {QColor(0, 115, 174), "F"},   {QColor(0, 117, 143), "M"},   {QColor(199, 70, 52), "O"},
        {QColor(46, 139, 87), "+"},   {QColor(218, 165, 32), "E"},  {QColor(178, 34, 34), "×"},
        {QColor(70, 90, 160), "U"},   {QColor(120, 80, 160), "*"},  {QColor(46, 139, 87), "✓"},
        {QColor(128, 128, 128), "×"}, {QColor(246, 132, 40), "A"},  {QColor(230, 160, 0), "!"},
        {QColor(0, 115, 174), "i"},
    };
    QList<QPixmap> images;
    for (const TPicture& picture : pictures) images.append(Draw(picture));
    return images;
}
