/*
 * Produces image cursors sized to the desktop cursor theme. The theme size comes from
 * XCURSOR_SIZE, and each pixmap is scaled to that many points at the screen's device pixel ratio.
 */
#include "canvas/cursor_images.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace kx::canvas {

int cursorThemeSize() {
    bool ok = false;
    const int size = qEnvironmentVariableIntValue("XCURSOR_SIZE", &ok);
    // Anything but a plausible size is the desktop saying nothing.
    return ok && size > 0 && size <= 512 ? size : kPlainCursorSize;
}

QPixmap cursorImageAtSize(const QPixmap& plain, const QPixmap& doubled, int themeSize, qreal devicePixelRatio) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    const int pixels = std::max(1, int(std::lround(themeSize * ratio)));
    // The double-sized image is used only when more device pixels are needed than the plain
    // image's width. Without it, the plain image is scaled up.
    const QPixmap& source = pixels > plain.width() && !doubled.isNull() ? doubled : plain;
    if (source.isNull())
        return {};
    QPixmap image = source.width() == pixels && source.height() == pixels
                        ? source
                        : source.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Tags the pixmap so it spans themeSize points. For example, theme 24 at ratio 1.5 gives 36
    // pixels and a ratio of 36 / 24 = 1.5.
    image.setDevicePixelRatio(qreal(pixels) / themeSize);
    return image;
}

}  // namespace kx::canvas
