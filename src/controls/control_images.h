// The images the controls draw, read from the application's resources by name ("SeqLeft" is
// resources/SeqLeft.png) and kept once read. A missing image is a null pixmap: the control then draws
// without it, and the image is looked for again at the next call.
//
// Some images also come at twice the size ("chain@2x.png") for screens of more than one device pixel to the
// point; the plain image serves where there is none.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace kx::controls {

QPixmap controlImage(const QString& name);

// The image to draw at `devicePixelRatio` device pixels to the point: above a ratio of 1 the "@2x" image,
// its own ratio set to 2 so that it takes the plain image's size in points, where there is one.
QPixmap controlImage(const QString& name, qreal devicePixelRatio);

// The image as an icon holding the plain and the "@2x" image, between which each screen picks its own.
QIcon controlIcon(const QString& name);

}  // namespace kx::controls
