/*
 * Builds the outline of each palette shape inside a rectangle as a BezierPath, and turns a
 * BezierPath into a kx::Path for drawing. Every builder reads the rectangle through Frame and
 * places points from its origin. Dictionary parameters come through number and flag. Path-point
 * builders map unit points through RelativeMapper. The speech bubble finds where the tail leaves a
 * rounded rectangle and rebuilds that outline with the tail spliced in, using endPointOf,
 * splitParameter, splitElement and emitUnchanged. A BezierPath curve element keeps its controls in
 * points[0] and points[1] and its end in points[2], which is why the emitting calls reorder them.
 */
#include "model/shapes/shape_path_builders.h"

#include "images/geometry_utilities.h"

#include <algorithm>
#include <cmath>

using kx::BezierPath;
using kx::Point;
using kx::Rect;

namespace {

using ElementType = BezierPath::ElementType;

// The rectangle's own numbers, unstandardised: builders measure from its origin.
struct Frame {
    // Raw origin and size; a negative width or height is kept, so maxX can lie left of minX.
    double x, y, w, h;
    explicit Frame(const Rect& r) : x(r.origin.x), y(r.origin.y), w(r.size.width), h(r.size.height) {}
    double minX() const { return x; }
    double maxX() const { return x + w; }
    double midX() const { return x + w / 2; }
    double minY() const { return y; }
    double maxY() const { return y + h; }
    double midY() const { return y + h / 2; }
};

// A missing key reads as 0, so a builder given an empty dictionary gets zero widths and scales.
double number(const kx::ValueDictionary& dic, const char* key) {
    const auto found = dic.find(QString::fromLatin1(key));
    return found == dic.end() ? 0.0 : found->second.toDouble();
}

// A missing key reads as false.
bool flag(const kx::ValueDictionary& dic, const char* key) {
    const auto found = dic.find(QString::fromLatin1(key));
    return found != dic.end() && found->second.toBool();
}

// Maps frame-relative points into a rectangle whose sides below `floor` read as 1.
class RelativeMapper {
public:
    // With the flag, any side of 1 or less becomes 1; without it only sides of 0 or less do. A NaN
    // side fails both comparisons and also becomes 1. For example, a width of 0.5 maps as 1 with
    // the flag and as 0.5 without it.
    RelativeMapper(const Rect& rect, bool sideOfOneOrLessIsOne) : m_frame(rect) {
        const auto side = [sideOfOneOrLessIsOne](double v) {
            return (sideOfOneOrLessIsOne ? v > 1 : v > 0) ? v : 1.0;
        };
        m_w = side(m_frame.w);
        m_h = side(m_frame.h);
    }
    // Frame (10, 20, 100, 50) and unit point (0.3, 0.7) give (40, 55).
    Point map(const Point& p) const { return Point(m_frame.x + p.x * m_w, m_frame.y + p.y * m_h); }

private:
    Frame m_frame;
    double m_w = 1, m_h = 1;
};

// A null entry reads as one shared default-constructed point. The index itself is not
// bounds-checked, so callers keep i below points.size().
const KXPathPoint& entry(const KXPathPointArray& points, size_t i) {
    static const KXPathPoint zero;
    return points[i] ? *points[i] : zero;
}

// Converts degrees to radians and applies no scaling.
Point rotatedAbout(const Point& p, const Point& center, double degrees) {
    return transformPointAboutCenter(p, center, degreesToRadians(degrees), 1, 1);
}

// ---- speech bubble ----

// The end point of element i: a close repeats the end of what precedes it.
Point endPointOf(const BezierPath& path, int i) {
    // Walks back past close elements to the last real end point. When none precedes it, including
    // i of -1, the default Point is returned.
    for (; i >= 0; --i) {
        const BezierPath::Element& e = path.elements()[size_t(i)];
        switch (e.type) {
        case ElementType::MoveTo:
        case ElementType::LineTo: return e.points[0];
        case ElementType::CurveTo: return e.points[2];
        case ElementType::ClosePath: break;
        }
    }
    return Point();
}

// The curve parameter, in steps of 0.01, at which the curve of element `index` comes within
// `precision` of the point in both coordinates; 0 when no step does.
float splitParameter(const BezierPath& path, int index, const Point& target, double precision) {
    const BezierPath::Element& e = path.elements()[size_t(index)];
    // For element 0 the start is the default Point, because there is no preceding element.
    const Point start = endPointOf(path, index - 1);
    const float eps = float(precision);
    // The first step that matches wins, so of two nearby matches the one with the smaller t is
    // returned.
    for (float t = 0; t <= 1; t += 0.01f) {
        // The helper is given the start, the end (points[2]), and then the two controls.
        const double x = cubicBezierValue(start.x, e.points[2].x, e.points[0].x, e.points[1].x, t);
        const double y = cubicBezierValue(start.y, e.points[2].y, e.points[0].y, e.points[1].y, t);
        // Both differences are compared in float against the same tolerance.
        if (std::fabs(float(x - target.x)) <= eps && std::fabs(float(y - target.y)) <= eps)
            return t;
    }
    return 0;
}

// The control points Q0, R0, R1, Q2 of the two halves of element `index` (a curve) split at t.
struct SplitControls {
    Point q0, r0, r1, q2;
};

// The four strings from splitCubicBezier are parsed in order into q0, r0, r1 and q2.
SplitControls splitElement(const BezierPath& path, int index, float t) {
    const BezierPath::Element& e = path.elements()[size_t(index)];
    const QStringList parts = splitCubicBezier(endPointOf(path, index - 1), e.points[2], e.points[0], e.points[1], t);
    return {kx::pointFromString(parts.value(0)), kx::pointFromString(parts.value(1)),
            kx::pointFromString(parts.value(2)), kx::pointFromString(parts.value(3))};
}

// Out-of-range indices, such as -1 for the element before the first, count as not a curve.
bool isCurve(const BezierPath& path, int index) {
    return index >= 0 && index < path.elementCount() && path.elements()[size_t(index)].type == ElementType::CurveTo;
}

// Reorders a curve back into the end-first argument order that BezierPath::curveTo takes.
void emitUnchanged(BezierPath& out, const BezierPath::Element& e) {
    switch (e.type) {
    case ElementType::MoveTo: out.moveTo(e.points[0]); break;
    case ElementType::LineTo: out.lineTo(e.points[0]); break;
    case ElementType::CurveTo: out.curveTo(e.points[2], e.points[0], e.points[1]); break;
    case ElementType::ClosePath: break;  // the result is closed once, at its end
    }
}

}  // namespace

// A path with no elements gives nullopt rather than an empty drawing path.
std::optional<kx::Path> quartzPathWhileClose(const BezierPath& path, bool close) {
    if (path.isEmpty())
        return std::nullopt;
    kx::Path out;
    // Starts as true, so a path made only of moves is never closed. A move after a close leaves
    // the flag set.
    bool lastSubpathClosed = true;
    for (const BezierPath::Element& e : path.elements()) {
        switch (e.type) {
        case ElementType::MoveTo: out.moveTo(e.points[0]); break;
        case ElementType::LineTo:
            out.lineTo(e.points[0]);
            lastSubpathClosed = false;
            break;
        case ElementType::CurveTo:
            // kx::Path takes the two controls first and the end last.
            out.curveTo(e.points[0], e.points[1], e.points[2]);
            lastSubpathClosed = false;
            break;
        case ElementType::ClosePath:
            out.closeSubpath();
            lastSubpathClosed = true;
            break;
        }
    }
    if (close && !lastSubpathClosed)
        out.closeSubpath();
    return out;
}

BezierPath equilTriangle(const Rect& rect) {
    const Frame f(rect);
    BezierPath path;
    path.moveTo(Point(f.midX(), f.maxY()));
    path.lineTo(Point(f.minX(), f.minY()));
    path.lineTo(Point(f.maxX(), f.minY()));
    path.closePath();
    return path;
}

BezierPath rightTriangle(const Rect& rect) {
    const Frame f(rect);
    BezierPath path;
    path.moveTo(Point(f.minX(), f.maxY()));
    path.lineTo(Point(f.minX(), f.minY()));
    path.lineTo(Point(f.maxX(), f.minY()));
    path.closePath();
    return path;
}

BezierPath circular(const Rect& rect, double radiusX, double radiusY) {
    return BezierPath::withRoundedRect(rect, radiusX, radiusY);
}

BezierPath singleArrow(const Rect& rect, const kx::ValueDictionary& dic) {
    const Frame f(rect);
    const bool pointsRight = flag(dic, "rightDirection");
    const float width = float(number(dic, "width"));
    const float arrow = float(number(dic, "arrow"));
    // Pointing right with arrow 0.3 over x 0 and width 100, the head base is at 70 and the tip at
    // 100. Pointing left, the base is at 30 and the tip at 0.
    const double headBase = pointsRight ? f.minX() + (1 - arrow) * f.w : f.minX() + arrow * f.w;
    // With width 0.4 and height 50 the inset is 10, so the shaft runs from minY + 10 to maxY - 10.
    const float inset = width * float(f.h) * 0.5f;

    BezierPath path;
    path.moveTo(Point(headBase, f.minY() + inset));
    path.lineTo(Point(headBase, f.minY()));
    path.lineTo(Point(pointsRight ? f.maxX() : f.minX(), f.midY()));
    path.lineTo(Point(headBase, f.maxY()));
    path.lineTo(Point(headBase, f.maxY() - inset));
    // This is an exact float comparison. At 1 the head base lies on the tail edge, so the shaft
    // edges are skipped and the path closes after the head.
    if (arrow == 1.0f) {
        path.closePath();  // all head, no shaft
        return path;
    }
    const double tailEnd = pointsRight ? f.minX() : f.maxX();
    path.lineTo(Point(tailEnd, f.maxY() - inset));
    path.lineTo(Point(tailEnd, f.minY() + inset));
    path.closePath();
    return path;
}

BezierPath doubleArrowInRect(const Rect& rect, const kx::ValueDictionary& dic) {
    const Frame f(rect);
    // With widthScale 0.6 and a width of 100, dx is 30 and the head bases sit at midX ± 30. With
    // breadthScale 0.2 and a height of 50, dy is 5.
    const float dx = float(number(dic, "widthScale") * f.w / 2);
    const float dy = float(number(dic, "breadthScale") * f.h / 2);
    const double right = f.midX() + dx, left = f.midX() - dx;
    BezierPath path;
    path.moveTo(Point(f.midX(), f.minY() + dy));
    path.lineTo(Point(right, f.minY() + dy));
    path.lineTo(Point(right, f.minY()));
    path.lineTo(Point(f.maxX(), f.midY()));
    path.lineTo(Point(right, f.maxY()));
    path.lineTo(Point(right, f.maxY() - dy));
    path.lineTo(Point(left, f.maxY() - dy));
    path.lineTo(Point(left, f.maxY()));
    path.lineTo(Point(f.minX(), f.midY()));
    path.lineTo(Point(left, f.minY()));
    path.lineTo(Point(left, f.minY() + dy));
    // Returns to the starting point before the close, so the last edge has zero length.
    path.lineTo(Point(f.midX(), f.minY() + dy));
    path.closePath();
    return path;
}

BezierPath lozengeInRect(const Rect& rect) {
    const Frame f(rect);
    BezierPath path;
    path.moveTo(Point(f.minX(), f.midY()));
    path.lineTo(Point(f.midX(), f.maxY()));
    path.lineTo(Point(f.maxX(), f.midY()));
    path.lineTo(Point(f.midX(), f.minY()));
    path.closePath();
    return path;
}

BezierPath polygonInRect(const Rect& rect, long sides) {
    BezierPath path;
    if (sides <= 0)
        return path;
    // Zero or negative counts returned empty above; counts above kMaxShapeSides are reduced to it.
    const long n = std::min(sides, kMaxShapeSides);
    const Frame f(rect);
    for (long i = 0; i < n; ++i) {
        // Four sides in (0, 0, 100, 50) give vertices (50, 50), (100, 25), (50, 0) and (0, 25).
        const float theta = float(2 * kPi * double(i) / double(n));
        // On the inscribed ellipse; written without dividing by the height so a flat rectangle stays finite.
        const Point vertex(f.midX() + f.w / 2 * std::sin(double(theta)), f.midY() + f.h / 2 * std::cos(double(theta)));
        if (i == 0)
            path.moveTo(vertex);
        else
            path.lineTo(vertex);
    }
    return path;
}

BezierPath starInRect(const Rect& rect, long points, float radiusScale) {
    BezierPath path;
    if (points <= 0)
        return path;
    // The same limit as for polygons, here applied to outer vertices.
    const long n = std::min(points, kMaxShapeSides);
    const Frame f(rect);
    const double outer = f.h / 2;
    const float inner = radiusScale * float(f.h / 2);
    // Makes 2n vertices, alternating outer (even i) and inner (odd i), with the angle advancing
    // π/n per vertex.
    for (long i = 0; i < 2 * n; ++i) {
        const float theta = float(double(i) * kPi / double(n));
        const bool isOuter = i % 2 == 0;
        const double radius = isOuter ? outer : double(inner);
        // x is stretched by w/h; as a share of the half width it needs no division by the height.
        const double share = isOuter ? 1.0 : double(radiusScale);
        // For 5 points, radiusScale 0.5 and rect (0, 0, 100, 100), vertex 1 at 36° lands near
        // (64.7, 70.2).
        const Point vertex(f.midX() + f.w / 2 * share * std::sin(double(theta)), f.midY() + radius * std::cos(double(theta)));
        if (i == 0)
            path.moveTo(vertex);
        else
            path.lineTo(vertex);
    }
    return path;
}

BezierPath bubble(const Rect&, const Rect& bubbleRect, double bubbleRadius, double arrowRadius,
                  const Point& arrowPoint, double precision) {
    const BezierPath body = BezierPath::withRoundedRect(bubbleRect, bubbleRadius, bubbleRadius);
    const BezierPath flat = body.flattened();
    // Tested against the flattened outline, so a point just inside a rounded corner's curve counts
    // as inside.
    if (flat.containsPoint(arrowPoint))
        return body;

    // The two rays from the centre that the tail's sides follow, ending just beyond the body.
    const Point center = bubbleRect.center();
    const Point q1 = projectPointToRectEdge(rotatedAbout(arrowPoint, center, -arrowRadius), bubbleRect);
    const Point q2 = projectPointToRectEdge(rotatedAbout(arrowPoint, center, arrowRadius), bubbleRect);

    // Where the rays cross the flattened outline (the closing segment is not tested).
    Point break1, break2;
    bool found1 = false, found2 = false;
    // Each ray keeps the crossing with the first flattened segment it intersects. The intersection
    // point is recomputed on every pass until that ray is found.
    for (int i = 0; i + 1 < flat.elementCount() && !(found1 && found2); ++i) {
        const Point a = endPointOf(flat, i), b = endPointOf(flat, i + 1);
        if (!found1) {
            break1 = lineIntersectionPoint(a, b, center, q1);
            found1 = segmentsIntersect(a, b, center, q1);
        }
        if (!found2) {
            break2 = lineIntersectionPoint(a, b, center, q2);
            found2 = segmentsIntersect(a, b, center, q2);
        }
    }

    // The body elements k whose following element k + 1 carries each break.
    const int count = body.elementCount();
    int ka = -1, kb = -1;
    // The span from the end of element k to the end of element k + 1 wraps to element 0 for the
    // last k. A later span containing a break replaces an earlier one until both indices are set.
    for (int k = 0; k < count; ++k) {
        const Point from = endPointOf(body, k), to = endPointOf(body, k + 1 < count ? k + 1 : 0);
        const Rect span = rectForPointsWithMargin(from.x, from.y, to.x, to.y);
        if (span.contains(break1))
            ka = k;
        if (span.contains(break2))
            kb = k;
        if (ka >= 0 && kb >= 0)
            break;
    }
    if (ka < 0 && kb < 0)
        return body;

    BezierPath out;
    // Along element ka + 1 up to the first break: its first piece when it is a curve.
    const auto toFirstBreak = [&] {
        // The first half of the split curve ends at break1 with controls q0 and r0. Otherwise the
        // outline goes straight to break1.
        if (!isCurve(body, ka) && isCurve(body, ka + 1)) {
            const SplitControls c = splitElement(body, ka + 1, splitParameter(body, ka + 1, break1, precision));
            out.curveTo(break1, c.q0, c.r0);
        } else {
            out.lineTo(break1);
        }
    };
    // The tail goes out to the tip and back to the second break. Later elements continue from
    // there.
    const auto drawTail = [&] {
        out.lineTo(arrowPoint);
        out.lineTo(break2);
    };

    bool tailDrawn = false;
    int e = 0;
    // Here the first break lies on a later element than the second. The output starts at break1,
    // draws the tail, resumes after kb, and ends at break1, which the final close joins.
    if (ka > kb) {
        // The tail straddles the start of the body's outline: begin with it.
        out.moveTo(break1);
        drawTail();
        tailDrawn = true;
        e = kb + 1;
    }
    // The last body element is never copied; the single closePath below closes the result.
    while (e < count - 1) {
        const BezierPath::Element& element = body.elements()[size_t(e)];
        // Only reached when the tail was drawn first. The walk finishes at break1 here.
        if (e == ka && ka > kb && tailDrawn) {
            emitUnchanged(out, element);
            toFirstBreak();
            break;
        }
        // The usual order: copy up to ka, go to break1, draw the tail, then skip to the element
        // carrying break2.
        if (e == ka && !tailDrawn) {
            emitUnchanged(out, element);
            toFirstBreak();
            drawTail();
            tailDrawn = true;
            e = kb + 1;
            continue;
        }
        if (e == kb + 1) {
            // From the second break along the rest of this element.
            if (element.type == ElementType::CurveTo) {
                // The second half of the split curve runs to the element's own end with controls
                // r1 and q2.
                const SplitControls c = splitElement(body, e, splitParameter(body, e, break2, precision));
                out.curveTo(element.points[2], c.r1, c.q2);
            } else if (element.type != ElementType::ClosePath) {
                out.lineTo(element.points[0]);
            }
        } else {
            emitUnchanged(out, element);
        }
        ++e;
    }
    out.closePath();
    return out;
}

BezierPath customPathWithPoints(const KXPathPointArray& points, const Rect& rect) {
    BezierPath path;
    if (points.empty())
        return path;
    // Sides of 1 or less read as 1, unlike the line, curve and mark builders, which only replace
    // sides of 0 or less.
    const RelativeMapper m(rect, true);
    path.moveTo(m.map(entry(points, 0).point1()));
    for (size_t i = 1; i < points.size(); ++i) {
        const KXPathPoint& p = entry(points, i);
        // Each further entry ends at its point3, with point1 and point2 as controls in that order.
        path.curveTo(m.map(p.point3()), m.map(p.point1()), m.map(p.point2()));
    }
    return path;
}

BezierPath linePathWithPoints(const KXPathPointArray& points, const Rect& rect) {
    BezierPath path;
    if (points.empty())
        return path;
    const RelativeMapper m(rect, false);
    // Only the first entry is read; any further entries are ignored.
    path.moveTo(m.map(entry(points, 0).point1()));
    path.lineTo(m.map(entry(points, 0).point2()));
    return path;
}

BezierPath curvePathWithPoints(const KXPathPointArray& points, const Rect& rect) {
    BezierPath path;
    if (points.empty())
        return path;
    const RelativeMapper m(rect, false);
    const Point start = m.map(entry(points, 0).point1());
    const Point end = m.map(entry(points, 0).point2());
    const Point through = m.map(entry(points, 0).point3());
    // The handle is computed per coordinate, so the curve passes through point3.
    const Point handle(curveHandleThroughPoint(start.x, end.x, through.x),
                       curveHandleThroughPoint(start.y, end.y, through.y));
    path.moveTo(start);
    // The first control sits on the start point and only the second is the computed handle.
    path.curveTo(end, start, handle);
    return path;
}

BezierPath markShapeWithPoint(const KXPathPointArray& points, const Rect& rect, double markRadius) {
    if (points.empty())
        return BezierPath();
    const RelativeMapper m(rect, false);
    // Both points are mapped, and the head is then built in the rectangle's own points.
    return markPathWithStartPoint(m.map(entry(points, 0).point1()), m.map(entry(points, 0).point2()), markRadius);
}

BezierPath markPathWithStartPoint(const Point& tail, const Point& tip, double markRadius) {
    BezierPath path;
    // The stem is measured in float, so the direction carries float precision.
    const float dx = float(tip.x - tail.x), dy = float(tip.y - tail.y);
    const float length = std::sqrt(dx * dx + dy * dy);
    // A stem without length has no direction: the head collapses onto the tip.
    const Point base = length > 0 ? Point(tip.x - markRadius * dx / length, tip.y - markRadius * dy / length) : tip;
    // The corners turn the base 20° each way about the tip, about (5.30, ±1.71) in that example.
    // The crossing of the line between them with the stem is then near (5.30, 0).
    const Point leftCorner = rotatedAbout(base, tip, 20);
    const Point rightCorner = rotatedAbout(base, tip, -20);
    // A head without width has no base line to cross the stem (the crossing of a line with itself is no
    // point): the crossing is the head's base point.
    const Point crossing =
        leftCorner == rightCorner ? base : lineIntersectionPoint(leftCorner, rightCorner, tail, tip);
    path.moveTo(tail);
    path.lineTo(crossing);
    path.lineTo(leftCorner);
    path.lineTo(tip);
    path.lineTo(rightCorner);
    path.lineTo(crossing);
    path.closePath();
    return path;
}
