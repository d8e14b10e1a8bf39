/*
 * Implements the palette's line, curve and arrow-line shapes, whose geometry is an array of
 * frame-relative path points. setPointsArray, the property table and the archive all go through
 * the same "pointsArray" key. setPointsArray rebuilds the outline through updatePath, and
 * shapePathWithRect picks a builder by shape type. An arrow line is drawn as a filled head and a
 * separately stroked, dashable stem, taken from fixed element positions of the outline that
 * markPathWithStartPoint builds. Hit testing rasterises the stroked outline into a small alpha
 * bitmap and looks for fully covered pixels.
 */
#include "model/shapes/symbol_shape.h"

#include "images/geometry_utilities.h"
#include "model/canvas.h"
#include "model/stroke.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "platform/gfx/bitmap_context.h"
#include "model/shapes/shape_path_builders.h"

#include <algorithm>
#include <cmath>

namespace {

// One key, shared by the change notification, the observers, the property table and the archive.
const QString kPointsArrayKey = QStringLiteral("pointsArray");

}  // namespace

// The colour is set only when the shape has a stroke object.
KXSymbolShape::KXSymbolShape() {
    setStrokeEnabled(true);
    if (stroke())
        stroke()->setColor(kx::Color::srgb(0, 0, 0, 1));
}

std::shared_ptr<KXSymbolShape> KXSymbolShape::symbolShapeWithType(std::uint32_t shapeType, const kx::Rect& relativeRect) {
    auto shape = std::make_shared<KXSymbolShape>();
    shape->setRelativeRect(relativeRect);
    shape->setShapeType(shapeType);
    // The line and the arrow line get a single point from (0, 0) to (1, 1); other types keep an
    // empty array.
    if (shapeType == KXShapeTypeLine || shapeType == KXShapeTypeArrowLine)
        shape->m_pointsArray = {std::make_shared<KXPathPoint>(kx::Point(0, 0), kx::Point(1, 1), kx::Point())};
    else if (shapeType == KXShapeTypeCurve)
        shape->m_pointsArray = {std::make_shared<KXPathPoint>(kx::Point(0, 0), kx::Point(1, 1), kx::Point(0.3, 0.7))};
    // Runs after the points are stored, so the first outline is built from them.
    shape->updatePath();
    return shape;
}

// ---- fields and observation ----

void KXSymbolShape::setPointsArray(const KXPathPointArray& points) {
    // Null entries are dropped, and each kept entry is stored as returned by copy().
    KXPathPointArray copies;
    for (const auto& p : points)
        if (p)
            copies.push_back(p->copy());
    // Captured before the replacement, so the notification carries both the old and the new
    // values.
    const kx::Value oldValue(valuesOfPathPoints(m_pointsArray));
    m_pointsArray = std::move(copies);
    updatePath();
    // Sent after updatePath, so observers already see the rebuilt outline.
    didChangeValue(kPointsArrayKey, oldValue, kx::Value(valuesOfPathPoints(m_pointsArray)));
}

void KXSymbolShape::addObserver(kx::KeyObserver* observer) {
    KXShape::addObserver(observer);
    kx::Observable::addObserver(observer, kPointsArrayKey);
}

void KXSymbolShape::removeObserver(kx::KeyObserver* observer) {
    // Undoes the registrations in the reverse order of addObserver.
    kx::Observable::removeObserver(observer, kPointsArrayKey);
    KXShape::removeObserver(observer);
}

const kx::PropertyTable& KXSymbolShape::propertyTable() const {
    // Built once, on the first call, and shared by every instance; its entries chain to KXShape's
    // table.
    static const kx::PropertyTable table = [this] {
        kx::PropertyTable t(&KXShape::propertyTable());
        t.add<KXSymbolShape>(
            kPointsArrayKey, [](const KXSymbolShape& s) { return kx::Value(valuesOfPathPoints(s.pointsArray())); },
            [](KXSymbolShape& s, const kx::Value& v) { s.setPointsArray(pathPointsOfValues(v.toArray())); });
        return t;
    }();
    return table;
}

// ---- widths ----

double KXSymbolShape::relativeBorderWidth() const {
    if (!stroke())
        return 0;
    const kx::Size preview = canvas() ? canvas()->previewSize() : kx::Size();
    const double w = stroke()->borderWidthWithReference(std::min(preview.width, preview.height), 1);
    // A non-finite result, for example from a degenerate preview size, reads as 0.
    return std::isfinite(w) ? w : 0;
}

double KXSymbolShape::pathBorderWidth() const {
    if (!stroke())
        return 0;
    // Any stroke type other than 0 uses the relative width. Type 0 uses the width times the zoom,
    // or times 1 without a canvas.
    if (stroke()->type() != 0)
        return relativeBorderWidth();
    const double w = stroke()->width() * (canvas() ? canvas()->zoomValue() : 1.0);
    return std::isfinite(w) ? w : 0;
}

// ---- outlines ----

kx::BezierPath KXSymbolShape::shapePathWithRect(const kx::Rect& rect) const {
    // Computed before the empty check, yet an empty points array returns an empty path for every
    // type.
    kx::BezierPath base = KXShape::shapePathWithRect(rect);
    if (m_pointsArray.empty())
        return {};
    switch (shapeType()) {
    case KXShapeTypeLine: return linePathWithPoints(m_pointsArray, rect);
    case KXShapeTypeCurve: return curvePathWithPoints(m_pointsArray, rect);
    // The head's sides are five border widths long; a border width of 2 gives 10.
    case KXShapeTypeArrowLine: return markShapeWithPoint(m_pointsArray, rect, 5 * pathBorderWidth());
    default: return base;
    }
}

void KXSymbolShape::updateMarkPathWithStartPoint(const kx::Point& start, const kx::Point& tip) {
    const float dx = float(tip.x - start.x), dy = float(tip.y - start.y);
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0) || !std::isfinite(length))
        return;
    // The head is as long as the one the outline gets whenever it is built for the frame (a move, a resize,
    // an undo): with an absolute stroke the relative width would give another head, and the arrow's head
    // would change size with the road it last took.
    updateMarkPathFormPath(markPathWithStartPoint(start, tip, 5 * pathBorderWidth()));
}

void KXSymbolShape::updatePathForStrokeWidthChanged() {
    const kx::BezierPath p = path();
    if (p.elementCount() < 4)
        return;
    // In a mark outline, element 0 is the tail and element 3 is the tip, after the crossing and
    // the left corner.
    updateMarkPathWithStartPoint(p.elementAtIndex(0).points[0], p.elementAtIndex(3).points[0]);
}

// ---- drawing ----

void KXSymbolShape::drawInContext(kx::BitmapContext& context, const kx::Rect& rect) {
    // An empty or non-finite rectangle draws nothing.
    if (rect.isEmpty() || !std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) ||
        !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height))
        return;
    const kx::Rect r = roundRectComponents(rect);
    context.saveGState();
    context.setAlpha(opacity());
    // After this translation the outline is drawn in frame-local points.
    context.translate(r.origin.x, r.origin.y);
    if (shapeType() == KXShapeTypeArrowLine && isStrokeEnabled()) {
        drawMarkPathInContext(context);
        drawStrokePathInContext(context);
    } else {
        drawStrokeInContext(context, {0, 0, r.size.width, r.size.height}, true);
    }
    context.restoreGState();
}

void KXSymbolShape::drawMarkPathInContext(kx::BitmapContext& context) const {
    const kx::BezierPath& p = path();
    if (p.elementCount() <= 1 || !stroke())
        return;
    kx::BezierPath head;
    // Elements 1 onward are the crossing, the left corner, the tip, the right corner and the
    // crossing again. The head path stops at the first close.
    for (int i = 1; i < p.elementCount(); ++i) {
        const kx::BezierPath::Element e = p.elementAtIndex(i);
        if (e.type == kx::BezierPath::ElementType::ClosePath) {
            head.closePath();
            break;
        }
        const kx::Point point = e.type == kx::BezierPath::ElementType::CurveTo ? e.points[2] : e.points[0];
        if (i == 1)
            head.moveTo(point);
        else
            head.lineTo(point);
    }
    const std::optional<kx::Path> outline = quartzPathWhileClose(head, false);
    if (!outline)
        return;
    context.saveGState();
    context.setFillColor(stroke()->color());
    context.setStrokeColor(stroke()->color());
    context.beginPath();
    context.addPath(*outline);
    context.drawPath(kx::PathDrawingMode::FillStroke);
    context.restoreGState();
}

void KXSymbolShape::drawStrokePathInContext(kx::BitmapContext& context) const {
    const kx::BezierPath& p = path();
    if (p.elementCount() < 2 || !stroke())
        return;
    const double w = relativeBorderWidth();
    kx::Path stem;
    stem.moveTo(p.elementAtIndex(0).points[0]);
    // The stem runs from the tail (element 0) to the head's base crossing (element 1), so it ends
    // where the head begins.
    stem.lineTo(p.elementAtIndex(1).points[0]);
    context.saveGState();
    context.setLineWidth(0.5 * w);
    context.setStrokeColor(stroke()->color());
    switch (stroke()->style()) {
    // The dash lengths are multiples of the relative width.
    case KXStrokeStyleDash: context.setLineDash(0, {w, w}); break;
    case KXStrokeStyleLongDash: context.setLineDash(0, {2 * w, 2 * w}); break;
    case KXStrokeStyleLongerDash: context.setLineDash(0, {3 * w, 3 * w}); break;
    case KXStrokeStyleDot:
        context.setLineCap(kx::LineCap::Round);
        // Zero-length dashes with round caps draw dots spaced three widths apart.
        context.setLineDash(0, {0, 3 * w});
        break;
    default: break;
    }
    context.beginPath();
    context.addPath(stem);
    context.strokePath();
    context.restoreGState();
}

bool KXSymbolShape::pathContainsInRect(const kx::Rect& rect) const {
    const kx::Rect frame = frameRect();
    // A selection rectangle that contains the whole frame counts as a hit without drawing
    // anything.
    if (rect.contains(frame))
        return true;
    const double W = std::floor(double(float(rect.size.width)));
    const double H = std::floor(double(float(rect.size.height)));
    // Also rejects NaN sizes, because the comparison is false.
    if (!(W >= 1) || !(H >= 1))
        return false;
    // Only pixels near the frame can be painted: the bitmap covers the part of the rectangle within reach of
    // the frame (the stroke and the arrow head), on the rectangle's own pixel grid.
    const double wR = relativeBorderWidth();
    const double lineWidth = std::max(5.0, wR);
    // A relative width of 2 and a border width of 2 give a line width of 5 and a reach of 2.5 + 10
    // + 2 = 14.5.
    const double reach = lineWidth / 2 + 5 * std::max(wR, pathBorderWidth()) + 2;
    const double x0 = std::max(0.0, std::floor(frame.origin.x - reach - rect.origin.x));
    const double y0 = std::max(0.0, std::floor(frame.origin.y - reach - rect.origin.y));
    const double x1 = std::min(W, std::ceil(frame.origin.x + frame.size.width + reach - rect.origin.x));
    const double y1 = std::min(H, std::ceil(frame.origin.y + frame.size.height + reach - rect.origin.y));
    // An empty window, or one larger than the image pixel limit, reports no hit.
    if (!(x1 > x0) || !(y1 > y0) || !((x1 - x0) * (y1 - y0) <= double(kx::Image::maximumPixelCount)))
        return false;
    const std::optional<kx::Path> outline = quartzPathWhileClose(path(), false);
    if (!outline)
        return false;
    kx::BitmapContext bitmap(int(x1 - x0), int(y1 - y0), kx::BitmapContext::Kind::AlphaOnly);
    if (!bitmap.isValid())
        return false;
    bitmap.saveGState();
    bitmap.translate(frame.origin.x - rect.origin.x - x0, frame.origin.y - rect.origin.y - y0);
    // Antialiasing is off, so a hit means a fully painted pixel at alpha 255.
    bitmap.setShouldAntialias(false);
    bitmap.setLineWidth(lineWidth);
    bitmap.beginPath();
    bitmap.addPath(*outline);
    bitmap.strokePath();
    if (shapeType() == KXShapeTypeArrowLine)
        drawMarkPathInContext(bitmap);
    bitmap.restoreGState();
    const uchar* pixels = bitmap.constData();
    // Each pixel is addressed as one byte, with rows bytesPerRow apart.
    for (int row = 0; row < bitmap.height(); ++row)
        for (int x = 0; x < bitmap.width(); ++x)
            if (pixels[row * bitmap.bytesPerRow() + x] == 255)
                return true;
    return false;
}

// ---- archive ----

void KXSymbolShape::encodeWithCoder(kx::KeyedArchiver& coder) const {
    // The base fields are written first; initWithCoder reads them back in the same order.
    KXShape::encodeWithCoder(coder);
    coder.encodeObject(kx::Value(valuesOfPathPoints(m_pointsArray)), kPointsArrayKey);
}

void KXSymbolShape::initWithCoder(kx::KeyedUnarchiver& coder) {
    KXShape::initWithCoder(coder);
    decodePathPointArray(coder, kPointsArrayKey, &m_pointsArray);
}
