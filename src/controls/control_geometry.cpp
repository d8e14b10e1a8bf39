/*
 * Computes the geometry the drawn controls and their pop-ups share: where each segment of a strip
 * and its dividers go and which segment an x falls in, where an image fits in a box and where its
 * click arrow sits, where a popover goes beside its anchor, and where a window goes on a screen.
 * The segment layout from layoutSegments is the input of segmentDividerRect and segmentAt. All
 * functions work on plain rectangles; only the one-argument availableAreaForPoint asks the running
 * application for its screens.
 */
#include "controls/control_geometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kx::controls {

SegmentLayout layoutSegments(const std::vector<double>& setWidths, const QRectF& frame) {
    SegmentLayout layout;
    const auto n = setWidths.size();
    if (n == 0)
        return layout;
    // The frame's width less the n - 1 gaps, split evenly; it is counted over all segments, set or
    // not.
    const double share = (frame.width() - kSegmentSpacing * double(n - 1)) / double(n);
    double x = frame.left();
    for (std::size_t i = 0; i < n; ++i) {
        // A width of zero or less means unset, and that segment takes the even share.
        const double width = setWidths[i] > 0 ? setWidths[i] : share;
        // Each rect but the last also covers the gap after it, so the rects tile the frame and a
        // click in a gap lands on the segment to its left.
        const double drawn = i + 1 < n ? width + kSegmentSpacing : width;
        layout.widths.push_back(width);
        layout.drawRects.emplace_back(x, frame.top(), drawn, frame.height());
        x += drawn;
    }
    return layout;
}

QRectF segmentDividerRect(const SegmentLayout& layout, std::size_t index) {
    // The last segment has no divider to its right, and an index past the end gets an empty rect
    // too.
    if (index + 1 >= layout.drawRects.size())
        return {};
    const QRectF& r = layout.drawRects[index];
    // A 2-wide strip straddling the rect's right edge, inset 1 at top and bottom: a rect at x 0,
    // width 34 gives x round(33) - 1 = 32.
    return {std::round(r.x() + r.width() - 1) - 1, r.y() + 1, 2, r.height() - 2};
}

int segmentAt(const SegmentLayout& layout, double x) {
    for (std::size_t i = 0; i < layout.drawRects.size(); ++i) {
        const QRectF& r = layout.drawRects[i];
        // Half-open, so an x on a boundary belongs to the segment on the right; an x outside every
        // rect gives -1.
        if (x >= r.left() && x < r.left() + r.width())
            return int(i);
    }
    return -1;
}

QRectF fittedImageRect(const QRectF& bounds, const QSizeF& imageSize) {
    // With nothing to fit, a zero-sized rect at the centre keeps callers' arithmetic valid.
    if (imageSize.isEmpty() || bounds.isEmpty())
        return {bounds.center(), QSizeF(0, 0)};
    // A 200 by 100 image in a 50 by 50 box scales to 50 by 25 and is centred 12.5 down.
    const QSizeF fitted = imageSize.scaled(bounds.size(), Qt::KeepAspectRatio);
    return {bounds.left() + (bounds.width() - fitted.width()) / 2,
            bounds.top() + (bounds.height() - fitted.height()) / 2, fitted.width(), fitted.height()};
}

QRectF clickArrowRect(const QRectF& bounds, const QSizeF& imageSize, const QSizeF& arrowSize) {
    constexpr double inset = 3;
    const QRectF area = fittedImageRect(bounds, imageSize);
    // The arrow sits 3 in from the bottom-right corner of the fitted image, not of the bounds.
    return {area.right() - inset - arrowSize.width(), area.bottom() - inset - arrowSize.height(), arrowSize.width(),
            arrowSize.height()};
}

namespace {

// Keeps [start, start + length) inside [low, high) where it can; a span longer than the room starts at low.
int clampSpan(int start, int length, int low, int high) {
    // A span at 90 of length 20 below 100 moves to 80; one of length 120 would move to -20, which
    // the max lifts to low.
    if (start + length > high)
        start = high - length;
    return std::max(start, low);
}

}  // namespace

PopoverPlacement placePopover(const QRect& anchor, const QSize& size, PopoverEdge preferred, const QRect& available,
                              int arrowMargin) {
    // QRect's right() and bottom() are one short of the edges; work with the edges themselves.
    const int anchorTop = anchor.y();
    const int anchorBottom = anchor.y() + std::max(anchor.height(), 0);
    const int screenTop = available.y();
    const int screenBottom = available.y() + available.height();
    const int anchorCentreX = popoverAnchorPoint(anchor).x();

    const int belowY = anchorBottom;
    const int aboveY = anchorTop - size.height();
    const bool fitsBelow = belowY + size.height() <= screenBottom;
    const bool fitsAbove = aboveY >= screenTop;

    PopoverEdge edge = preferred;
    // The preferred side is left only when the other side has room.
    if (preferred == PopoverEdge::Below && !fitsBelow && fitsAbove)
        edge = PopoverEdge::Above;
    else if (preferred == PopoverEdge::Above && !fitsAbove && fitsBelow)
        edge = PopoverEdge::Below;
    else if (!fitsBelow && !fitsAbove)
        // Neither side has room: take the roomier side and let the clamp below keep it on screen.
        edge = (screenBottom - anchorBottom) >= (anchorTop - screenTop) ? PopoverEdge::Below : PopoverEdge::Above;

    int y = edge == PopoverEdge::Below ? belowY : aboveY;
    y = clampSpan(y, size.height(), screenTop, screenBottom);

    int x = anchorCentreX - size.width() / 2;
    x = clampSpan(x, size.width(), available.x(), available.x() + available.width());

    PopoverPlacement placement;
    placement.origin = QPoint(x, y);
    placement.edge = edge;
    // Capped at half the width so the clamp's low bound never passes its high one: width 30 with
    // margin 20 gives 15 and 15.
    const int margin = std::min(arrowMargin, size.width() / 2);
    // The arrow points at the anchor's centre, measured from the popover's left edge.
    placement.arrowX = std::clamp(anchorCentreX - x, margin, size.width() - margin);
    return placement;
}

QPoint popoverAnchorPoint(const QRect& anchor) {
    return {anchor.x() + std::max(anchor.width(), 0) / 2, anchor.y() + std::max(anchor.height(), 0) / 2};
}

QRect availableAreaForPoint(const QPoint& point, const std::vector<ScreenArea>& screens) {
    const ScreenArea* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const ScreenArea& screen : screens) {
        if (screen.geometry.contains(point))
            return screen.available;
        // Distance from the point to the screen's rectangle (0 inside).
        const QRect& g = screen.geometry;
        const double dx = std::max({g.left() - point.x(), 0, point.x() - g.right()});
        const double dy = std::max({g.top() - point.y(), 0, point.y() - g.bottom()});
        const double distance = std::hypot(dx, dy);
        // A point off every screen takes the nearest screen's area; with no screens the result is
        // an empty rect.
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = &screen;
        }
    }
    return nearest ? nearest->available : QRect();
}

QRect availableAreaForPoint(const QPoint& point) {
    std::vector<ScreenArea> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back({screen->geometry(), screen->availableGeometry()});
    return availableAreaForPoint(point, screens);
}

QRect windowRectInArea(const QSize& wanted, const QSize& minimum, const QRect& available, const QMargins& decoration) {
    const QSize room(available.width() - decoration.left() - decoration.right(),
                     available.height() - decoration.top() - decoration.bottom());
    // The minimum wins over the room, so the window may be larger than the area.
    const QSize size = wanted.boundedTo(room).expandedTo(minimum);
    const int outerWidth = size.width() + decoration.left() + decoration.right();
    const int outerHeight = size.height() + decoration.top() + decoration.bottom();
    // A window larger than the area keeps its top-left corner (and so its title bar) in it.
    const int left = available.left() + std::max(0, (available.width() - outerWidth) / 2);
    const int top = available.top() + std::max(0, (available.height() - outerHeight) / 2);
    // The returned rect is the client area, shifted in by the decoration from the frame's corner.
    return {QPoint(left + decoration.left(), top + decoration.top()), size};
}

}  // namespace kx::controls
