// Editing a line shape: the node under the pointer, dragging a node with snapping, refitting the frame and
// the path point from an edited outline, and turning the shape by turning its geometry.
#include "images/geometry_utilities.h"
#include "model/canvas.h"
#include "platform/foundation/undo_manager.h"
#include "platform/layers/layer.h"
#include "platform/layers/layer_transaction.h"
#include "model/shapes/symbol_shape.h"

#include <cmath>

namespace {

using ElementType = kx::BezierPath::ElementType;

// Key of the dictionary that handlerInfoAtPoint returns, holding the index of the node under the
// pointer.
const QString kLineElementKey = QStringLiteral("element");

// The on-path point of element i: the end point of a curve, else its first point.
kx::Point lineNodePoint(const kx::BezierPath& path, int i) {
    const kx::BezierPath::Element e = path.elementAtIndex(i);
    // In these elements a curve keeps its two control points in points[0] and points[1] and its
    // end in points[2], the order offsetElement rebuilds it with.
    return e.type == ElementType::CurveTo ? e.points[2] : e.points[0];
}

// A node is hit inside a 6 by 6 square centred on it: for a node at (10, 10) the square spans (7,
// 7) to (13, 13).
bool inNodeSquare(const kx::Point& node, const kx::Point& p) {
    return kx::Rect(node.x - 3, node.y - 3, 6, 6).contains(p);
}

// Turns a curve's second control point into the handle node, axis by axis; dragCurveShapeNode goes
// back from a dragged node to a control point with curveHandleThroughPoint.
kx::Point curveHandlePoint(const kx::Point& s, const kx::Point& e, const kx::Point& h) {
    return {curvePointAtHandleParam(s.x, e.x, h.x), curvePointAtHandleParam(s.y, e.y, h.y)};
}

// Rebuilds the path element by element and adds the offset, in the element at index only, to
// whichever of its three points the flags pick; an index outside the path leaves every element as
// it was.
void offsetElement(kx::BezierPath& path, int index, const kx::Point& o, bool first, bool second, bool third) {
    kx::BezierPath out;
    int i = 0;
    for (kx::BezierPath::Element e : path.elements()) {
        if (i++ == index) {
            const bool move[3] = {first, second, third};
            for (int k = 0; k < 3; ++k)
                if (move[k])
                    e.points[k] = {e.points[k].x + o.x, e.points[k].y + o.y};
        }
        switch (e.type) {
        case ElementType::MoveTo: out.moveTo(e.points[0]); break;
        case ElementType::LineTo: out.lineTo(e.points[0]); break;
        case ElementType::CurveTo: out.curveTo(e.points[2], e.points[0], e.points[1]); break;
        case ElementType::ClosePath: out.closePath(); break;
        }
    }
    path = out;
}

// Every point of every element moved by the offset.
kx::BezierPath translated(const kx::BezierPath& path, double dx, double dy) {
    kx::BezierPath out = path;
    out.transform(kx::AffineTransform::makeTranslation(dx, dy));
    return out;
}

// Sides of 1 or less become 2, so a horizontal or vertical line, whose bounds have a zero side,
// still gives refit a nonzero side to divide by: bounds of 40 by 0 become 40 by 2.
kx::Size atLeastTwo(kx::Size s) {
    if (s.width <= 1)
        s.width = 2;
    if (s.height <= 1)
        s.height = 2;
    return s;
}

}  // namespace

// ---- nodes ----

std::vector<kx::Point> KXSymbolShape::nodePoints() const {
    const kx::BezierPath& p = path();
    switch (shapeType()) {
    case KXShapeTypeLine:
        // A line with fewer than two elements has no nodes to show.
        if (p.elementCount() < 2)
            return {};
        return {lineNodePoint(p, 0), lineNodePoint(p, 1)};
    case KXShapeTypeCurve: {
        if (p.elementCount() < 2)
            return {};
        const kx::BezierPath::Element curve = p.elementAtIndex(1);
        const kx::Point s = lineNodePoint(p, 0), e = lineNodePoint(p, 1);
        // The third node is the handle made from the curve's second control point, not that
        // control point itself.
        return {s, e, curveHandlePoint(s, e, curve.points[1])};
    }
    case KXShapeTypeArrowLine: {
        const kx::Rect frame = frameRect();
        // An arrow line's nodes come from its stored path point, not its outline, so an empty
        // frame or a missing first point gives none.
        if (frame.size.width == 0 || frame.size.height == 0 || pointsArray().empty() || !pointsArray()[0])
            return {};
        kx::Size size = roundRectComponents(frame).size;
        // The stored points are fractions of the rounded frame size, and a side under 1 in
        // magnitude counts as 1: point1 (0.5, 0.25) in a 200 by 80 frame gives the node (100, 20).
        if (std::abs(float(size.width)) < 1)
            size.width = 1;
        if (std::abs(float(size.height)) < 1)
            size.height = 1;
        const KXPathPoint& pp = *pointsArray()[0];
        return {{pp.point1().x * size.width, pp.point1().y * size.height},
                {pp.point2().x * size.width, pp.point2().y * size.height}};
    }
    default: return {};
    }
}

bool KXSymbolShape::hitTestEditableAtPoint(const kx::Point& point) const {
    for (const kx::Point& node : nodePoints())
        if (inNodeSquare(node, point))
            return true;
    return false;
}

// Although const, it records the hit node through setPointElement, or -1 on a miss; where squares
// overlap, the first node in order wins.
std::optional<kx::ValueDictionary> KXSymbolShape::handlerInfoAtPoint(const kx::Point& point) const {
    auto* self = const_cast<KXSymbolShape*>(this);
    const std::vector<kx::Point> nodes = nodePoints();
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (inNodeSquare(nodes[i], point)) {
            self->setPointElement(std::int32_t(i));
            return kx::ValueDictionary{{kLineElementKey, kx::Value(int(i))}};
        }
    }
    self->setPointElement(-1);
    return std::nullopt;
}

// ---- snapping ----

kx::Point KXSymbolShape::offsetPointAtElement(int k, const kx::BezierPath& path, double dx, double dy) {
    // Node k moved by the offset is pulled, on each axis separately, to another node's coordinate
    // less than 5 away, and a later node replaces an earlier snap only when it is closer to the
    // position snapped so far. Example: node (0, 0) dragged by (12, 3) with another node at (10,
    // 40) lands at (10, 3), so the returned offset is (10, 3).
    const kx::Point a = lineNodePoint(path, k);
    kx::Point t(a.x + dx, a.y + dy);
    float bestX = 5, bestY = 5;
    for (int i = 0; i < path.elementCount(); ++i) {
        if (i == k)
            continue;
        const kx::Point q = lineNodePoint(path, i);
        const float distX = std::abs(float(t.x) - float(q.x)), distY = std::abs(float(t.y) - float(q.y));
        if (distX < bestX)
            t.x = q.x;
        if (distY < bestY)
            t.y = q.y;
        bestX = std::min(bestX, distX);
        bestY = std::min(bestY, distY);
    }
    return {t.x - a.x, t.y - a.y};
}

kx::Point KXSymbolShape::offsetCenterPoint(const kx::Point& p, const kx::Point& s, const kx::Point& e) {
    const float a1 = std::atan2(float(e.y - s.y), float(e.x - s.x));
    const float a2 = std::atan2(float(p.y - s.y), float(p.x - s.x));
    // The distance from p to the line through s and e; at 5 or more, or when it is not a number, p
    // is left where it is.
    const double distance = std::hypot(p.x - s.x, p.y - s.y) * std::sin(std::abs(double(a1) - double(a2)));
    if (!(std::abs(distance) < 5))
        return p;
    const double delta = radiansToDegrees(a1) - radiansToDegrees(a2);
    double rotation = delta;
    // A handle lying about 180 degrees from e is turned onto the line's extension behind s
    // instead: a difference of 178 degrees gives a turn of -2.
    if (std::abs(180 - std::abs(delta)) < 5)
        rotation = delta >= 0 ? std::abs(delta) - 180 : 180 - std::abs(delta);
    return transformPointAboutCenter(p, s, degreesToRadians(rotation), 1, 1);
}

// ---- drags ----

kx::Point KXSymbolShape::dragLineShapeNode(int node, double dx, double dy) {
    // Only the two ends move; any other node gets its offset back unchanged and the shape is not
    // touched.
    if (node != 0 && node != 1)
        return {dx, dy};
    kx::BezierPath copy = path();
    if (copy.elementCount() < 2)
        return {dx, dy};
    // The snapped offset moves every point of the node's element, the frame and path point are
    // refitted, and the offset actually applied is returned.
    const kx::Point o = offsetPointAtElement(node, copy, dx, dy);
    offsetElement(copy, node, o, true, true, true);
    updateLinePathFromPath(copy);
    return o;
}

kx::Point KXSymbolShape::dragCurveShapeNode(int node, double dx, double dy) {
    kx::BezierPath copy = path();
    if (copy.elementCount() < 2 || copy.elementAtIndex(1).type != ElementType::CurveTo)
        return {dx, dy};
    kx::Point o(dx, dy);
    // Dragging the start moves the start point and both of the curve's control points, so the end
    // stays put.
    if (node == 0) {
        o = offsetPointAtElement(0, copy, dx, dy);
        offsetElement(copy, 0, o, true, false, false);
        offsetElement(copy, 1, o, true, true, false);
    } else if (node == 1) {
        o = offsetPointAtElement(1, copy, dx, dy);
        offsetElement(copy, 1, o, false, true, true);
    } else if (node == 2) {
        // The handle is dragged as a node, snapped onto the chord by offsetCenterPoint and turned
        // back into a control point; only the curve's second control point moves, by the
        // difference.
        const kx::BezierPath::Element curve = copy.elementAtIndex(1);
        const kx::Point s = lineNodePoint(copy, 0), e = curve.points[2];
        const kx::Point g = curveHandlePoint(s, e, curve.points[1]);
        const kx::Point n = offsetCenterPoint({g.x + dx, g.y + dy}, s, e);
        o = {n.x - g.x, n.y - g.y};
        const kx::Point h(curveHandleThroughPoint(s.x, e.x, n.x), curveHandleThroughPoint(s.y, e.y, n.y));
        offsetElement(copy, 1, {h.x - curve.points[1].x, h.y - curve.points[1].y}, false, true, false);
    }
    // Refit runs for every node, so an unknown node refits the unchanged path and returns the raw
    // offset.
    updateCurvePathFromPath(copy);
    return o;
}

kx::Point KXSymbolShape::dragMarkShapeNode(int node, double dx, double dy) {
    const kx::BezierPath& p = path();
    // An arrow's outline needs at least four elements; its stem runs from element 0 to element 3.
    if (p.elementCount() < 4)
        return {dx, dy};
    kx::Point s = lineNodePoint(p, 0), e = lineNodePoint(p, 3);
    kx::BezierPath stem;
    stem.moveTo(s);
    stem.lineTo(e);
    kx::Point o(dx, dy);
    // Snapping is checked against the stem's other end only; any node other than 0 or 1 rebuilds
    // the arrow with its ends unchanged.
    if (node == 0 || node == 1)
        o = offsetPointAtElement(node, stem, dx, dy);
    if (node == 1)
        e = {e.x + o.x, e.y + o.y};
    else if (node == 0)
        s = {s.x + o.x, s.y + o.y};
    updateMarkPathWithStartPoint(s, e);
    return o;
}

// ---- refitting ----

kx::BezierPath KXSymbolShape::updateFrameAndPathFormNewPath(const kx::BezierPath& newPath) {
    // newPath is in frame coordinates; shifted by the frame origin, its bounds (at least 2 by 2,
    // rounded) become the new frame.
    const kx::Rect f = roundRectComponents(frameRect());
    const kx::BezierPath c = translated(newPath, f.origin.x, f.origin.y);
    const kx::Rect cb = c.bounds();
    const kx::Rect b = roundRectComponents({cb.origin, atLeastTwo(cb.size)});
    // When the centre moves, the layer's anchor is re-expressed in the new rect so it stays on the
    // same canvas point.
    if (f.center() != b.center()) {
        if (kx::Layer* layer = render() ? render()->graphLayer() : nullptr) {
            kx::LayerTransaction transaction;
            layer->setAnchorPoint(overloadAnchorPointAtOldRect(f, b));
        }
    }
    double x = b.origin.x, y = b.origin.y;
    // On a flipped axis the frame is pinned to the other side: with f at x 100 and width 50 and b
    // at x 100 and width 70, x becomes 80, which keeps the right edge at 150.
    if (flipX() == -1 && f.size.width != b.size.width)
        x = b.origin.x != f.origin.x ? f.origin.x : f.origin.x + f.size.width - b.size.width;
    if (flipY() == -1 && f.size.height != b.size.height)
        y = b.origin.y != f.origin.y ? f.origin.y : f.origin.y + f.size.height - b.size.height;
    // The frame is stored as fractions of the preview size, and is not stored when the preview has
    // no area.
    const kx::Size preview = canvas() ? canvas()->previewSize() : kx::Size();
    if (preview.width > 0 && preview.height > 0)
        setRelativeRect({x / preview.width, y / preview.height, b.size.width / preview.width,
                         b.size.height / preview.height});
    // The returned path is relative to the new frame's origin.
    return translated(c, -b.origin.x, -b.origin.y);
}

kx::Point KXSymbolShape::overloadAnchorPointAtOldRect(const kx::Rect& o, const kx::Rect& n) const {
    // Without a layer, the anchor is taken as the centre.
    kx::Point anchor(0.5, 0.5);
    if (kx::Layer* layer = render() ? render()->graphLayer() : nullptr)
        anchor = layer->anchorPoint();
    const float ox = float(n.origin.x - o.origin.x), oy = float(n.origin.y - o.origin.y);
    // Example: anchor 0.5 in an old rect at x 0 with width 100 lies at x 50, which in a new rect
    // at x 0 with width 200 is 0.25.
    return {(anchor.x * o.size.width - ox) / n.size.width, (anchor.y * o.size.height - oy) / n.size.height};
}

void KXSymbolShape::refit(const kx::BezierPath& newPath, int endElement, bool curve) {
    // endElement is the index of the end node, 1 for lines and curves and 3 for arrows; a path too
    // short for it changes nothing.
    if (newPath.elementCount() <= endElement)
        return;
    const kx::BezierPath q = updateFrameAndPathFormNewPath(newPath);
    // Nodes are stored as fractions of this size: ends at (0, 0) and (40, 0) give bounds of 40 by
    // 0, taken as 40 by 2, so point2 is (1, 0).
    const kx::Size size = roundRectComponents({{}, atLeastTwo(q.bounds().size)}).size;
    const double w = size.width, h = size.height;
    const kx::Point s = lineNodePoint(q, 0), e = lineNodePoint(q, endElement);
    auto point = std::make_shared<KXPathPoint>();
    point->setPoint1({s.x / w, s.y / h});
    point->setPoint2({e.x / w, e.y / h});
    if (curve) {
        const kx::Point g = curveHandlePoint(s, e, q.elementAtIndex(1).points[1]);
        point->setPoint3({g.x / w, g.y / h});
    }
    setPointsArray({point});
    // The outline is then built from the points for the frame, as a move, a resize or an undo builds it: an
    // outline kept from the refitted path would differ from those in its rounding (an arrow's stem end is
    // whole in frame units only when built for the frame).
    setPath(q);
    updatePath();
    setNeedsDisplay();
}

void KXSymbolShape::updateLinePathFromPath(const kx::BezierPath& p) {
    refit(p, 1, false);
}

void KXSymbolShape::updateCurvePathFromPath(const kx::BezierPath& p) {
    refit(p, 1, true);
}

void KXSymbolShape::updateMarkPathFormPath(const kx::BezierPath& p) {
    refit(p, 3, false);
}

// ---- turning ----

KXSymbolShape::Geometry KXSymbolShape::geometry() const {
    // Captures the three parts that restoreGeometry puts back together.
    return {relativeRect(), pointsArray(), path()};
}

void KXSymbolShape::restoreGeometry(const Geometry& g) {
    KXCanvas* page = canvas();
    // The current geometry is registered as the undo of this restore, so undoing the restore
    // brings it back; keep holds the shape alive while the step is kept, when a shared pointer
    // owns it.
    if (page && page->undoManager().isUndoRegistrationEnabled()) {
        auto keep = std::dynamic_pointer_cast<KXSymbolShape>(weak_from_this().lock());
        page->undoManager().registerUndo(this, [self = this, keep, now = geometry()] { self->restoreGeometry(now); });
    }
    // quiet lives to the end of the function, so the setters below run with undo registration held
    // off and the one step above stands for them.
    std::optional<kx::UndoDisabler> quiet;
    if (page)
        quiet.emplace(page->undoManager());
    setRelativeRect(g.relativeRect);
    setPointsArray(g.points);
    setPath(g.path);
    setNeedsDisplay();
}

void KXSymbolShape::resetAngleWithAngle(double angle) {
    // A zero or non-finite angle changes nothing and registers no undo step.
    if (angle == 0 || !std::isfinite(angle))
        return;
    KXCanvas* page = canvas();
    // One undo step puts back the exact geometry from before the turn (turning back would round twice).
    if (page && page->undoManager().isUndoRegistrationEnabled()) {
        auto keep = std::dynamic_pointer_cast<KXSymbolShape>(weak_from_this().lock());
        page->undoManager().registerUndo(this, [self = this, keep, before = geometry()] {
            self->restoreGeometry(before);
        });
    }
    std::optional<kx::UndoDisabler> quiet;
    if (page)
        quiet.emplace(page->undoManager());
    // The turn is about the centre of the frame in frame coordinates: for a 100 by 40 frame, about
    // (50, 20).
    const kx::Size size = roundRectComponents(frameRect()).size;
    const kx::Point c(size.width / 2, size.height / 2);
    const kx::AffineTransform t = kx::AffineTransform::concat(
        kx::AffineTransform::concat(kx::AffineTransform::makeTranslation(-c.x, -c.y),
                                    kx::AffineTransform::makeRotation(angle)),
        kx::AffineTransform::makeTranslation(c.x, c.y));
    // Refitting the turned outline gives the frame the turned bounds, so the frame grows or
    // shrinks to hold it.
    kx::BezierPath turned = path();
    turned.transform(t);
    switch (shapeType()) {
    case KXShapeTypeLine: updateLinePathFromPath(turned); break;
    case KXShapeTypeCurve: updateCurvePathFromPath(turned); break;
    case KXShapeTypeArrowLine: updateMarkPathFormPath(turned); break;
    default: break;
    }
}
