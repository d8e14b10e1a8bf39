// On-canvas editing of the pen shape: what lies under the pointer (anchors, control handles, segment
// midpoints), what a click selects or inserts, and dragging anchors and handles with optional snapping.
#include "model/photo.h"
#include "model/shapes/custom_shape.h"
#include "model/shapes/custom_shape_outline.h"
#include "images/geometry_utilities.h"

#include <cmath>
#include <limits>

using namespace kx::pen;

namespace {

const QString kElementKey = QStringLiteral("element");
const QString kChangeTypeKey = QStringLiteral("changeType");

// Sizes of the hit squares: 6 for click selection and for anchors under the cursor, 5 for control
// handles under the cursor.
constexpr double kInfoSquare = 6;
constexpr double kCursorAnchorSquare = 6;
constexpr double kCursorHandleSquare = 5;
constexpr float kSnapDistance = 8;

// The segment after node i: i + 1, or segment 1 after the last element.
int nextSegment(int i, int count) {
    // With 5 elements, node 2 is followed by segment 3 and node 4 (the last) by segment 1, since a
    // pen outline returns to its start.
    return i + 1 < count ? i + 1 : 1;
}

}  // namespace

kx::Point KXCustomShape::segmentMidpoint(const kx::BezierPath& path, int i) {
    const int n = path.elementCount();
    // An index outside 1..n-1 names no segment and gives the origin.
    if (i < 1 || i >= n)
        return {};
    const Element& e = path.elements()[std::size_t(i)];
    const kx::Point s = onPathPoint(path.elements()[std::size_t(i - 1)]);
    const kx::Point a = onPathPoint(e);
    // A curved segment gives its cubic value at t = 0.5 from start s, end a and the two controls.
    // A straight segment (controls equal to its end) or a non-curve gives the plain midpoint of
    // its ends.
    if (isCurve(e) && !isStraight(e))
        return {cubicBezierValue(s.x, a.x, e.points[0].x, e.points[1].x, 0.5),
                cubicBezierValue(s.y, a.y, e.points[0].y, e.points[1].y, 0.5)};
    return mid(s, a);
}

// ---- pointer tests ----

bool KXCustomShape::hitTestEditableAtPoint(const kx::Point& point) const {
    // The test is const but records the hovered segment, hence the cast. The reset to -1 means a
    // miss clears the earlier hover.
    auto* self = const_cast<KXCustomShape*>(this);
    self->m_centerPointElement = -1;
    const kx::BezierPath& p = path();
    if (!isPenOutline(p))
        return false;
    const Elements& elements = p.elements();
    const int n = int(elements.size());
    const std::int64_t selected = m_customPointElement;
    // Elements are tested in order and the first hit returns. Each element checks its anchor, then
    // its segment's hover area and midpoint (only while a node is selected), then the selected
    // segment's handles.
    for (int i = 0; i < n; ++i) {
        const Element& e = elements[std::size_t(i)];
        const kx::Point a = onPathPoint(e);
        if (inSquare(a, kCursorAnchorSquare, point))
            return true;
        if (i > 0 && selected != -1) {
            if (segmentHoverBounds(onPathPoint(elements[std::size_t(i - 1)]), e).contains(point)) {
                // The hovered segment is remembered even when its midpoint is missed;
                // handlerInfoAtPoint requires it before inserting a node.
                self->m_centerPointElement = i;
                if (inSquare(segmentMidpoint(p, i), kCursorAnchorSquare, point))
                    return true;
            }
        }
        if (isCurve(e) && i == selected) {
            const kx::Point c1 = e.points[0], c2 = e.points[1];
            // A second control lying on its anchor is not offered. The following first control is
            // also skipped when it lies on the anchor or when this segment's two controls
            // coincide.
            if (c2 != a && inSquare(c2, kCursorHandleSquare, point))
                return true;
            // The first control of the segment leaving this node; nextSegment wraps to segment 1
            // after the last node.
            const kx::Point following = elements[std::size_t(nextSegment(i, n))].points[0];
            if (following != a && c2 != c1 && inSquare(following, kCursorHandleSquare, point))
                return true;
        }
    }
    return false;
}

std::optional<kx::ValueDictionary> KXCustomShape::handlerInfoAtPoint(const kx::Point& point) const {
    auto* self = const_cast<KXCustomShape*>(this);
    std::optional<kx::ValueDictionary> result;
    // Each hit overwrites the answer and the walk does not stop at a hit, so the last element hit
    // is the one returned.
    auto answer = [&](int element, int changeType) {
        result = kx::ValueDictionary{{kElementKey, kx::Value(element)}, {kChangeTypeKey, kx::Value(changeType)}};
    };
    auto select = [&](int element) {
        self->m_customPointElement = element;
        self->m_showCustomCtlPoint = true;
        self->setNeedsDisplay();
    };
    if (isPenOutline(path())) {
        const int count = path().elementCount();
        // The outline may grow by an inserted node; the walk still covers as many elements as it began with.
        for (int i = 0; i < count; ++i) {
            // The outline is copied on each pass because an insertion at a midpoint replaces
            // path(), and references into the old elements would no longer be valid.
            const kx::BezierPath outline = path();
            const Elements& elements = outline.elements();
            const int n = int(elements.size());
            if (i >= n)
                break;
            const std::int64_t sel = m_customPointElement;
            const Element& e = elements[std::size_t(i)];
            const kx::Point a = onPathPoint(e);
            const bool curve = isCurve(e);
            const bool hitA = inSquare(a, kInfoSquare, point);
            const bool hit1 = inSquare(e.points[0], kInfoSquare, point);
            const bool hit2 = curve && inSquare(e.points[1], kInfoSquare, point);
            const bool straight = isStraight(e);
            const bool hitM = i >= 1 && i == m_centerPointElement && sel != -1 &&
                              inSquare(segmentMidpoint(outline, i), kInfoSquare, point);
            // Control handles count only near the selection: on the selected segment, on the one
            // after it, or whenever the selection is at or past the last element.
            const bool near = i == sel || std::int64_t(i) - 1 == sel || sel >= n - 1;
            // The first control of the segment after this node; none on an outline without segments.
            const bool hasNext = n >= 2;
            // With a single element the index falls back to 0, but hasNext keeps that element from
            // being read as a following segment.
            const Element& following = elements[std::size_t(hasNext ? nextSegment(i, n) : 0)];
            const bool last = i == n - 1;
            // A straight anchor or a move's point answers 8 when the following segment's first
            // control lies on this node, else 1. The last node of an outline of two elements or
            // fewer always answers 1.
            if ((hitA && straight) || (!curve && hit1)) {
                select(i);
                int type = hasNext && following.points[0] == a ? 8 : 1;
                if (last && n <= 2)
                    type = 1;
                answer(i, type);
            } else if (hitA) {
                select(i);
                int type = hasNext && following.points[0] == following.points[1] ? 5 : 6;
                if (last && n <= 2)
                    type = 8;
                answer(i, type);
            } else if (curve && hit1 && near) {
                answer(i, 3);
            } else if (curve && hit2 && near) {
                answer(i, 4);
            } else if (hitM && m_showCustomCtlPoint) {
                self->m_customPointElement = i;
                self->addPathNodeToIndex(i, segmentMidpoint(outline, i));
                self->setNeedsDisplay();
                answer(i, curve && !straight ? 6 : 1);
            }
        }
    }
    // When nothing is hit, the selection is cleared and the handles are hidden.
    if (!result) {
        self->m_customPointElement = -1;
        self->m_showCustomCtlPoint = false;
    }
    return result;
}

// ---- dragging ----

kx::Point KXCustomShape::adsorptionOffsetWithDragPoint(const kx::Point& d, const kx::Point& t,
                                                       const kx::BezierPath& path, std::int64_t k) {
    // The nearest x and the nearest y are chosen separately over every node except the dragged k,
    // the start element and close elements. Example: target (100, 50) with nodes at (104, 80) and
    // (130, 53) snaps x to 104 and y to 53.
    float bestDx = 999999, bestDy = 999999;
    double bestX = 0, bestY = 0;
    const Elements& elements = path.elements();
    for (std::size_t i = 1; i < elements.size(); ++i) {
        if (std::int64_t(i) == k || elements[i].type == kx::BezierPath::ElementType::ClosePath)
            continue;
        const kx::Point q = onPathPoint(elements[i]);
        const float dx = float(q.x - t.x), dy = float(q.y - t.y);
        if (std::abs(dx) < std::abs(bestDx)) {
            bestX = q.x;
            bestDx = dx;
        }
        if (std::abs(dy) < std::abs(bestDy)) {
            bestY = q.y;
            bestDy = dy;
        }
    }
    kx::Point snapped = t;
    if (std::abs(bestDx) <= kSnapDistance)
        snapped.x = bestX;
    if (std::abs(bestDy) < kSnapDistance)
        snapped.y = bestY;
    // Returned as an offset from the dragged point, not as the snapped point.
    return {snapped.x - d.x, snapped.y - d.y};
}

kx::Point KXCustomShape::dragPathElement(std::int32_t element, float dx, float dy, std::int32_t type,
                                         bool adsorption) {
    // Non-finite offsets move nothing and return (0, 0).
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return {};
    const kx::Point unmoved(dx, dy);
    const bool controlHandle = type == 3 || type == 4;
    // A control handle belongs to a segment, and element 0 is none; a node index on a closed outline names
    // its last node when it is 0.
    std::optional<int> index = controlHandle ? (element >= 1 ? nodeIndex(element) : std::nullopt) : nodeIndex(element);
    // An unknown change type, or an index naming no node, returns the requested offset and leaves
    // the shape unchanged.
    if (!index || !(type == 1 || type == 2 || controlHandle || type == 5 || type == 6 || type == 8))
        return unmoved;
    const int k = *index;
    Elements elements = path().elements();
    const int n = int(elements.size());
    kx::Point o = unmoved;
    // With snapping, the offset becomes the one that puts the anchor on the snapped coordinates,
    // rounded through float.
    if (adsorption && !controlHandle) {
        const kx::Point d = onPathPoint(elements[std::size_t(k)]);
        const kx::Point snapped = adsorptionOffsetWithDragPoint(d, {d.x + dx, d.y + dy}, path(), k);
        o = {double(float(snapped.x)), double(float(snapped.y))};
    }
    Element& e = elements[std::size_t(k)];
    // Element 0 is the move: its only point is the anchor and it has no controls.
    const bool move = !isCurve(e);
    auto shift = [&](kx::Point& q) { q = plus(q, o); };
    auto shiftAnchor = [&] { shift(move ? e.points[0] : e.points[2]); };
    // The start point coincides with the last node, so moving the last node (unless it is the only
    // element) also moves the start.
    auto shiftFirstPointWhenLast = [&] {
        if (k == n - 1 && k != 0)
            shift(elements[0].points[0]);
    };
    switch (type) {
    // Type 1 moves both controls with the anchor, so a straight segment stays straight. The start
    // follows only with at least three elements.
    case 1:
        if (!move) {
            shift(e.points[0]);
            shift(e.points[1]);
        }
        shiftAnchor();
        if (n >= 3)
            shiftFirstPointWhenLast();
        break;
    case 2: shiftAnchor(); break;
    case 3:
        // With one segment, moving one control copies it onto the other so both stay together.
        shift(e.points[0]);
        if (n <= 2)
            e.points[1] = e.points[0];
        break;
    case 4:
        shift(e.points[1]);
        if (n <= 2)
            e.points[0] = e.points[1];
        break;
    // Type 5 moves the anchor with its incoming second control.
    case 5:
        if (!move)
            shift(e.points[1]);
        shiftAnchor();
        shiftFirstPointWhenLast();
        break;
    // Types 6 and 8 carry the incoming second control and, with at least three elements, the next
    // segment's first control, so a smooth node keeps its handle directions. Type 8 also moves the
    // incoming first control.
    case 6:
    case 8:
        if (type == 8 && !move)
            shift(e.points[0]);
        if (!move)
            shift(e.points[1]);
        shiftAnchor();
        if (n >= 3) {
            shift(elements[std::size_t(nextSegment(k, n))].points[0]);
            shiftFirstPointWhenLast();
        }
        break;
    default: break;
    }
    // The refit and the crop update form one undo step. Aspect-ratio updating is switched on only
    // around the refit.
    editGeometry([&] {
        setUpdateAspectRatio(true);
        refit(pathOf(elements));
        setUpdateAspectRatio(false);
        if (graphType() == KXGraphTypePhoto && photo())
            photo()->updateCropRect();
    });
    // The returned offset differs from the request only after snapping.
    return o;
}

kx::Point KXCustomShape::nudgePathElement(std::int32_t element, std::int32_t changeType, float dx, float dy) {
    // A first control belongs to the segment after the node it leaves: the node before the element moves.
    if (changeType == 3)
        return element > std::numeric_limits<std::int32_t>::min() ? dragPathElement(element - 1, dx, dy, 6, false)
                                                                 : kx::Point(dx, dy);
    // A second control ends the segment at its own element, so that node is dragged as a smooth
    // node.
    if (changeType == 4)
        return dragPathElement(element, dx, dy, 6, false);
    return dragPathElement(element, dx, dy, changeType, false);
}
