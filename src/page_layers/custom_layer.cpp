/*
 * Holds an optional Bézier path, lets the user reshape its last segment by dragging, and draws it
 * as a black stroke with node and handle markers. Observers of the customPath key are served by a
 * separate shared KXCustomPathObservable, whose property table reads and writes the layer's path
 * as a codable value. setCustomPath announces each change through that observable. curveToPoint
 * and mouseDraggingWithPoint, by contrast, change the path in place and only redraw. The layer
 * detaches the observable when it is destroyed.
 */
#include "page_layers/custom_layer.h"

#include "platform/gfx/bezier_path_coding.h"
#include "platform/gfx/bitmap_context.h"
#include "platform/layers/layer_transaction.h"
#include "platform/layers/screen_scale.h"
#include "model/shapes/custom_shape_outline.h"

#include <cmath>

namespace {
const QString kCustomPathKey = QStringLiteral("customPath");

using Element = kx::BezierPath::Element;
using ElementType = kx::BezierPath::ElementType;

// Rebuilds a path from its elements, keeping its pen settings.
kx::BezierPath withElements(const kx::BezierPath& model, const std::vector<Element>& elements) {
    kx::BezierPath path;
    path.setLineWidth(model.lineWidth());
    path.setLineCapStyle(model.lineCapStyle());
    path.setLineJoinStyle(model.lineJoinStyle());
    path.setMiterLimit(model.miterLimit());
    path.setWindingRule(model.windingRule());
    for (const Element& e : elements) {
        switch (e.type) {
        case ElementType::MoveTo: path.moveTo(e.points[0]); break;
        case ElementType::LineTo: path.lineTo(e.points[0]); break;
        // Curve elements hold their points as control 1, control 2, end, so they are passed to
        // curveTo in the order end, control 1, control 2.
        case ElementType::CurveTo: path.curveTo(e.points[2], e.points[0], e.points[1]); break;
        case ElementType::ClosePath: path.closePath(); break;
        }
    }
    return path;
}
}  // namespace

QStringList KXCustomPathObservable::announcedKeys() const {
    return {kCustomPathKey};
}

const kx::PropertyTable& KXCustomPathObservable::propertyTable() const {
    // Built once and shared by every observable. The getter yields an empty value and the setter
    // does nothing when no layer is attached, and a value holding no codable path clears the path.
    static const kx::PropertyTable table = [] {
        kx::PropertyTable t;
        t.add<KXCustomPathObservable>(
            kCustomPathKey,
            [](const KXCustomPathObservable& o) {
                return o.layer() ? KXCustomLayer::pathValue(o.layer()->customPath()) : kx::Value();
            },
            [](KXCustomPathObservable& o, const kx::Value& v) {
                if (!o.layer())
                    return;
                const auto holder = v.objectAs<kx::CodableBezierPath>();
                o.layer()->setCustomPath(holder ? std::optional<kx::BezierPath>(holder->path) : std::nullopt);
            });
        return t;
    }();
    return table;
}

KXCustomLayer::KXCustomLayer(std::optional<kx::BezierPath> path)
    : m_customPath(std::move(path)), m_observable(std::make_shared<KXCustomPathObservable>(this)) {
    setNeedsDisplayOnBoundsChange(true);
    setNeedsDisplay();
    if (kx::mainScreenBackingScaleFactor() != 1.0)
        setContentsScale(2.0);
}

KXCustomLayer::~KXCustomLayer() {
    m_observable->detach();
}

kx::Value KXCustomLayer::pathValue(const std::optional<kx::BezierPath>& path) {
    if (!path)
        return {};
    return kx::Value(std::make_shared<kx::CodableBezierPath>(*path));
}

void KXCustomLayer::setCustomPath(std::optional<kx::BezierPath> path) {
    const kx::Value oldValue = pathValue(m_customPath);
    m_customPath = std::move(path);
    m_observable->announce(oldValue, pathValue(m_customPath));
    setNeedsDisplay();
}

void KXCustomLayer::addObserver(kx::KeyObserver* observer) {
    m_observable->addObserver(observer, kCustomPathKey);
}

void KXCustomLayer::removeObserver(kx::KeyObserver* observer) {
    m_observable->removeObserver(observer, kCustomPathKey);
}

void KXCustomLayer::curveToPoint(const kx::Point& end, const kx::Point& control1, const kx::Point& control2) {
    // With no path, an empty one is made first and the curve is appended to it.
    if (!m_customPath)
        m_customPath.emplace();
    m_customPath->curveTo(end, control1, control2);
    setNeedsDisplay();
}

void KXCustomLayer::mouseDraggingWithPoint(const kx::Point& point) {
    // Needs at least two elements: the last one is reshaped, and the one before it supplies the
    // segment's start.
    if (!m_customPath || m_customPath->elementCount() < 2)
        return;
    std::vector<Element> elements = m_customPath->elements();
    Element& last = elements.back();
    const Element& previous = elements[elements.size() - 2];
    const kx::Point end = kx::pen::onPathPoint(last);
    const kx::Point v(end.x - point.x, end.y - point.y);
    // Drags that stay within 10 points of the last end point are ignored.
    if (std::hypot(float(v.x), float(v.y)) < 10.0f)
        return;
    kx::Point control1 = kx::pen::onPathPoint(previous);
    // The segment's first control point is its start point. The exception is when both elements
    // are curves and the previous one's second control differs from its end; then the last curve
    // keeps its own first control.
    if (last.type == ElementType::CurveTo && previous.type == ElementType::CurveTo &&
        previous.points[1] != previous.points[2])
        control1 = last.points[0];
    last.type = ElementType::CurveTo;
    last.points[0] = control1;
    // The second control is the drag point mirrored through the end: end (100, 100) dragged to
    // (130, 100) gives v = (-30, 0) and a control at (70, 100). The mirrored handle that
    // drawInContext draws therefore sits under the pointer.
    last.points[1] = {end.x + v.x, end.y + v.y};
    last.points[2] = end;
    m_customPath = withElements(*m_customPath, elements);
    setNeedsDisplay();
}

void KXCustomLayer::setContents(const kx::Image& contents) {
    kx::LayerTransaction transaction;
    kx::Layer::setContents(contents);
}

void KXCustomLayer::drawInContext(kx::BitmapContext& context) {
    const double scale = kx::mainScreenBackingScaleFactor();
    if (contentsScale() != scale)
        setContentsScale(scale);
    if (!m_customPath)
        return;
    context.saveGState();
    context.setStrokeColor(kx::Color::srgb(0, 0, 0, 1));
    context.setLineWidth(1);
    context.setMiterLimit(5);
    context.setLineJoin(kx::LineJoin::Miter);
    context.beginPath();
    context.addPath(m_customPath->toPath());
    context.strokePath();

    const kx::Color handleColor = kx::Color::srgb255(103, 109, 176);
    const kx::Color nodeOutline = kx::Color::srgb255(8, 87, 168);
    // Each marker is a white-filled circle of the given diameter, stroked in the outline colour at
    // the 1-point width set above.
    auto circle = [&](const kx::Point& c, double side, const kx::Color& outline) {
        const kx::Rect r(c.x - side / 2, c.y - side / 2, side, side);
        context.setFillColor(kx::Color::srgb(1, 1, 1, 1));
        context.fillEllipseInRect(r);
        context.beginPath();
        context.addEllipseInRect(r);
        context.setStrokeColor(outline);
        context.strokePath();
    };
    for (const Element& e : m_customPath->elements()) {
        if (e.type == ElementType::ClosePath)
            continue;
        const kx::Point end = kx::pen::onPathPoint(e);
        circle(end, 6, nodeOutline);
        // Handles are drawn only for curves whose second control differs from their end point: one
        // line to that control and one to its reflection through the end.
        if (e.type != ElementType::CurveTo || e.points[1] == end)
            continue;
        const kx::Point control = e.points[1];
        const kx::Point mirrored(2 * end.x - control.x, 2 * end.y - control.y);
        context.setStrokeColor(handleColor);
        context.beginPath();
        context.moveTo(end);
        context.lineTo(control);
        context.moveTo(end);
        context.lineTo(mirrored);
        context.strokePath();
        circle(control, 5, kx::Color::srgb(0, 0, 0, 1));
        circle(mirrored, 5, kx::Color::srgb(0, 0, 0, 1));
    }
    context.restoreGState();
}
