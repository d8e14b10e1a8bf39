// The keyboard focus of the controls this program draws itself: a ring in the palette's highlight colour
// around the focused control (or the part of it that has the keys), two device-independent pixels wide so
// that it reads the same on a scaled screen.
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace kx::controls {

// Width of the ring in device-independent pixels.
inline constexpr double kFocusRingWidth = 2;

// Paints the ring just inside `area` (in the widget's coordinates) with rounded corners of `radius`; in
// `color` when one is given (a control whose face is the highlight colour), else in the highlight colour.
void paintFocusRing(QPainter& painter, const QWidget& widget, const QRectF& area, double radius = 3,
                    const QColor& color = QColor());

// The contrast ratio of two opaque colours, from 1 (the same) to 21 (black on white), by their relative
// luminance.
double contrastRatio(const QColor& a, const QColor& b);

// The colour of a ring drawn on `background`: the widget's highlight colour where it stands out from the
// background by 3:1 or more, else white or black, whichever stands out more (a ring on a selected, blue
// segment).
QColor focusRingColorOn(const QWidget& widget, const QColor& background);

// Gives a widget whose own painting shows no focus (a style's tool button, the page view) a ring: an
// overlay over `host` (the widget itself when null: a large view shows its ring round the part of it on
// screen, its scroll area's viewport), shown while `focused` holds the keyboard focus once the keyboard
// has moved the focus in its window (Tab, F6). The overlay lets every mouse event through and is owned by
// the host.
QWidget* addFocusRing(QWidget* focused, QWidget* host = nullptr, double radius = 3);

}  // namespace kx::controls
