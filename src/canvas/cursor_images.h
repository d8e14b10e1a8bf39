// The canvas's image cursors at the size of the desktop's own cursors: as many points as the cursor theme's
// size, drawn with as many device pixels as the screen gives those points, so that on a scaled screen they
// are as large and as sharp as the pointer beside them.
#pragma once

#include <QPixmap>

namespace kx::canvas {

// The usual size of cursors in points, and the size the plain cursor images are drawn at.
inline constexpr int kPlainCursorSize = 24;

// The size of the desktop's cursors in points: XCURSOR_SIZE where that is a size, else the usual 24.
int cursorThemeSize();

// The cursor image for a screen of `devicePixelRatio`: `themeSize` points of round(themeSize * ratio) device
// pixels, made from the plain 24-pixel image or, where it needs more pixels than that, from the double-sized
// one (when there is one), smoothly scaled; its own ratio is set so that it takes `themeSize` points.
QPixmap cursorImageAtSize(const QPixmap& plain, const QPixmap& doubled, int themeSize, qreal devicePixelRatio);

}  // namespace kx::canvas
