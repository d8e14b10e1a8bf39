/*
 * Draws the alignment segment pictures: each starts as a transparent pixmap at the screen's ratio,
 * and its text lines are white bars 1.5 units tall filled into it.
 */
#include "inspectors/alignment_images.h"

#include <QPainter>

#include <algorithm>

namespace kx::inspectors {

namespace {

QPixmap blankImage(qreal devicePixelRatio) {
    // Ratios below 1 are raised to 1, so a 16 by 12 picture never has fewer pixels than units.
    const qreal ratio = std::max<qreal>(devicePixelRatio, 1);
    QPixmap image(qRound(kAlignmentImageWidth * ratio), qRound(kAlignmentImageHeight * ratio));
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

void drawLine(QPainter& painter, qreal x, qreal y, qreal width) {
    painter.fillRect(QRectF(x, y, width, 1.5), Qt::white);
}

}  // namespace

QPixmap paragraphAlignmentImage(int segment, qreal devicePixelRatio) {
    QPixmap image = blankImage(devicePixelRatio);
    QPainter painter(&image);
    // Four lines of differing lengths; justified text fills all but its last line.
    const qreal lengths[] = {16, 10, 13, 7};
    for (int line = 0; line < 4; ++line) {
        const qreal full = kAlignmentImageWidth;
        const qreal length = segment == 3 && line < 3 ? full : lengths[line];
        qreal x = 0;
        // Centred lines are offset by half the slack: a line of 10 starts at 3.
        if (segment == 1)
            x = (full - length) / 2;
        else if (segment == 2)
            x = full - length;
        // Lines sit three units apart, at 1, 4, 7 and 10.
        drawLine(painter, x, 1 + line * 3, length);
    }
    return image;
}

QPixmap verticalAlignmentImage(int segment, qreal devicePixelRatio) {
    QPixmap image = blankImage(devicePixelRatio);
    QPainter painter(&image);
    // The frame, and two lines of text at its top, middle or bottom.
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(QRectF(0.5, 0.5, kAlignmentImageWidth - 1, kAlignmentImageHeight - 1));
    // Middle centres the 4.5 units the two lines span, giving a top of 3.75; bottom puts the
    // second line's foot at 9.5.
    const qreal top = segment == 0 ? 2.5 : segment == 1 ? (kAlignmentImageHeight - 4.5) / 2 : kAlignmentImageHeight - 7;
    drawLine(painter, 3, top, kAlignmentImageWidth - 6);
    drawLine(painter, 5, top + 3, kAlignmentImageWidth - 10);
    return image;
}

}  // namespace kx::inspectors
