/*
 * Sets up the context and runs its graphics-state stack, current path, path drawing, state setters
 * and clipping. Each point added to the path is mapped at once through userToDevice(), so the path
 * is kept in device space and a later transform change does not move what was already added.
 * Filling, stroking and clipping with the path all end in beginPath(), so they consume it even on
 * an invalid context, where drawing itself returns early. Open transparency layers set how far
 * restoreGState() may pop.
 */
#include "platform/gfx/bitmap_context.h"

#include "platform/gfx/bitmap_context_impl.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kx {

BitmapContext::BitmapContext(int width, int height, Kind kind) : m_kind(kind), d(std::make_unique<Impl>()) {
    // The product is taken in qint64 so that a size such as 50000 x 50000 (2.5e9 pixels) cannot
    // wrap an int and slip under the limit; a rejected size leaves the base image null, so
    // isValid() answers false.
    if (width <= 0 || height <= 0 || qint64(width) * height > Image::maximumPixelCount)
        return;
    QImage image = zeroedImage(width, height, bitmap_detail::formatOf(kind));
    if (image.isNull())
        return;
    d->base = image;
    // The clip starts as the whole bitmap and only shrinks from there.
    d->states.back().clipRect = d->bounds();
}

BitmapContext::~BitmapContext() = default;

bool BitmapContext::isValid() const { return !d->base.isNull(); }
int BitmapContext::width() const { return d->base.width(); }
int BitmapContext::height() const { return d->base.height(); }
uchar* BitmapContext::data() { return isValid() ? d->base.bits() : nullptr; }
const uchar* BitmapContext::constData() const { return isValid() ? d->base.constBits() : nullptr; }
int BitmapContext::bytesPerRow() const { return int(d->base.bytesPerLine()); }

Image BitmapContext::makeImage() const {
    if (!isValid())
        return Image();
    // Only Native contexts keep their ARGB32 format in the snapshot; the other kinds go through
    // Image's ordinary constructor.
    return m_kind == Kind::Native ? Image::keepingNativeFormat(d->base) : Image(d->base);
}

// The top state is copied, so changes made afterwards touch the copy and a restore brings the
// saved values back.
void BitmapContext::saveGState() { d->states.push_back(d->states.back()); }

void BitmapContext::restoreGState() {
    // The floor keeps restores from popping the state a layer began with, or the last state. For
    // example, a layer begun at depth 3 stops restores at size 3; only endTransparencyLayer()
    // unwinds below it.
    const std::size_t floor = d->layers.empty() ? 1 : d->layers.back().stateDepth;
    if (d->states.size() > floor)
        d->states.pop_back();
}

void BitmapContext::translate(double tx, double ty) { d->state().ctm = d->state().ctm.translated(tx, ty); }
void BitmapContext::scale(double sx, double sy) { d->state().ctm = d->state().ctm.scaled(sx, sy); }
void BitmapContext::rotate(double radians) { d->state().ctm = d->state().ctm.rotated(radians); }
void BitmapContext::concat(const AffineTransform& t) {
    // The argument comes first in concat, so user points pass through `t` and then through the
    // current transform.
    d->state().ctm = AffineTransform::concat(t, d->state().ctm);
}
AffineTransform BitmapContext::ctm() const { return d->states.back().ctm; }

void BitmapContext::beginPath() { d->path = Path(); }
bool BitmapContext::isPathEmpty() const { return d->path.isEmpty(); }

Point BitmapContext::pathCurrentPoint() const {
    bool invertible = false;
    // The current point is stored in device space and mapped back through the transform in force
    // now, so after a transform change it is reported in the new user space.
    const QTransform toUser = d->userToDevice().inverted(&invertible);
    // A singular transform or an empty path gives the default point.
    if (!invertible || d->path.isEmpty())
        return {};
    return Point::fromQt(toUser.map(d->path.currentPoint().toQt()));
}

void BitmapContext::addPath(const Path& path) { d->path.addPath(path, fromQTransform(d->userToDevice())); }

void BitmapContext::moveTo(const Point& p) { d->path.moveTo(Point::fromQt(d->userToDevice().map(p.toQt()))); }
void BitmapContext::lineTo(const Point& p) { d->path.lineTo(Point::fromQt(d->userToDevice().map(p.toQt()))); }

void BitmapContext::curveTo(const Point& c1, const Point& c2, const Point& end) {
    const QTransform t = d->userToDevice();
    d->path.curveTo(Point::fromQt(t.map(c1.toQt())), Point::fromQt(t.map(c2.toQt())), Point::fromQt(t.map(end.toQt())));
}

void BitmapContext::quadTo(const Point& control, const Point& end) {
    const QTransform t = d->userToDevice();
    d->path.quadTo(Point::fromQt(t.map(control.toQt())), Point::fromQt(t.map(end.toQt())));
}

void BitmapContext::addArc(const Point& center, double radius, double startAngle, double endAngle, bool clockwise) {
    // Built in user space (where the angles are measured), then taken through the transform.
    Path arc;
    // When a path already exists, the arc is started at the current point, so that its opening
    // segment joins from there.
    const bool joined = !d->path.isEmpty();
    if (joined)
        arc.moveTo(pathCurrentPoint());
    arc.addArc(center, radius, startAngle, endAngle, clockwise);
    const AffineTransform t = fromQTransform(d->userToDevice());
    const auto& elements = arc.elements();
    // Element 0 is then that moveTo; it is skipped so the arc continues the existing subpath
    // instead of opening a new one. Element types other than move, line and cubic curve are
    // dropped.
    for (std::size_t i = joined ? 1 : 0; i < elements.size(); ++i) {
        const Path::Element& e = elements[i];
        switch (e.type) {
        case Path::ElementType::MoveTo: d->path.moveTo(t.apply(e.points[0])); break;
        case Path::ElementType::LineTo: d->path.lineTo(t.apply(e.points[0])); break;
        case Path::ElementType::CurveTo:
            d->path.curveTo(t.apply(e.points[0]), t.apply(e.points[1]), t.apply(e.points[2]));
            break;
        default: break;
        }
    }
}

// Going through addPath means a rotated transform turns the rectangle into a rotated
// quadrilateral.
void BitmapContext::addRect(const Rect& rect) {
    Path p;
    p.addRect(rect);
    addPath(p);
}

void BitmapContext::addEllipseInRect(const Rect& rect) {
    Path p;
    p.addEllipseInRect(rect);
    addPath(p);
}

void BitmapContext::closePath() { d->path.closeSubpath(); }

void BitmapContext::fillPath(FillRule rule) {
    if (isValid())
        d->fillDevicePath(d->path, rule, d->state().fillColor);
    beginPath();
}

void BitmapContext::strokePath() {
    if (isValid())
        d->strokeDevicePath(d->path);
    beginPath();
}

void BitmapContext::drawPath(PathDrawingMode mode) {
    if (isValid()) {
        // The path is copied before the fills, and stroking comes after filling, so the stroke
        // lies on top of the fill.
        const Path path = d->path;
        if (mode == PathDrawingMode::Fill || mode == PathDrawingMode::FillStroke)
            d->fillDevicePath(path, FillRule::Winding, d->state().fillColor);
        if (mode == PathDrawingMode::EvenOddFill || mode == PathDrawingMode::EvenOddFillStroke)
            d->fillDevicePath(path, FillRule::EvenOdd, d->state().fillColor);
        if (mode == PathDrawingMode::Stroke || mode == PathDrawingMode::FillStroke ||
            mode == PathDrawingMode::EvenOddFillStroke)
            d->strokeDevicePath(path);
    }
    beginPath();
}

void BitmapContext::fillRect(const Rect& rect) {
    if (!isValid())
        return;
    Path p;
    p.addRect(rect);
    // Unlike fillPath, the rectangle methods draw a path of their own and leave the current path
    // untouched.
    d->fillDevicePath(p.transformed(fromQTransform(d->userToDevice())), FillRule::Winding, d->state().fillColor);
}

void BitmapContext::strokeRect(const Rect& rect) {
    if (!isValid())
        return;
    Path p;
    p.addRect(rect);
    d->strokeDevicePath(p.transformed(fromQTransform(d->userToDevice())));
}

void BitmapContext::fillEllipseInRect(const Rect& rect) {
    if (!isValid())
        return;
    Path p;
    p.addEllipseInRect(rect);
    d->fillDevicePath(p.transformed(fromQTransform(d->userToDevice())), FillRule::Winding, d->state().fillColor);
}

void BitmapContext::clearRect(const Rect& rect) {
    if (!isValid())
        return;
    Path p;
    p.addRect(rect);
    const QPainterPath devicePath = p.transformed(fromQTransform(d->userToDevice())).toQPainterPath();
    const Impl::State& s = d->state();
    if (s.clipRect.isEmpty())
        return;
    // Coverage of the rectangle (and mask), then taken out of the target: dst * (1 - coverage).
    QImage coverage(s.clipRect.size(), bitmap_detail::kWorkFormat);
    coverage.fill(Qt::transparent);
    {
        QPainter cp(&coverage);
        d->setHints(cp, s);
        cp.translate(-s.clipRect.x(), -s.clipRect.y());
        cp.fillPath(devicePath, Qt::black);
    }
    // A grey bitmap has no alpha: clearing paints black.
    d->composite(coverage, s.clipRect.topLeft(), s,
                 m_kind == Kind::Gray ? QPainter::CompositionMode_SourceOver
                                      : QPainter::CompositionMode_DestinationOut);
}

void BitmapContext::setFillColor(const Color& color) { d->state().fillColor = color; }
void BitmapContext::setStrokeColor(const Color& color) { d->state().strokeColor = color; }
Color BitmapContext::fillColor() const { return d->states.back().fillColor; }
Color BitmapContext::strokeColor() const { return d->states.back().strokeColor; }
// A non-finite width falls back to 1; other values, zero and negative ones included, are kept.
void BitmapContext::setLineWidth(double width) { d->state().lineWidth = std::isfinite(width) ? width : 1.0; }
void BitmapContext::setLineCap(LineCap cap) { d->state().cap = cap; }
void BitmapContext::setLineJoin(LineJoin join) { d->state().join = join; }
void BitmapContext::setMiterLimit(double limit) { d->state().miterLimit = limit; }

void BitmapContext::setLineDash(double phase, const std::vector<double>& lengths) {
    d->state().dashPhase = std::isfinite(phase) ? phase : 0.0;
    d->state().dashes = lengths;
}

double BitmapContext::lineWidth() const { return d->states.back().lineWidth; }
// For example 1.5 becomes 1, -0.2 becomes 0, and NaN becomes 1.
void BitmapContext::setAlpha(double alpha) { d->state().alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0; }
double BitmapContext::alpha() const { return d->states.back().alpha; }

void BitmapContext::clip(FillRule rule) {
    if (isValid())
        d->clipToDevicePath(d->path, rule);
    beginPath();
}

void BitmapContext::clipToRect(const Rect& rect) {
    if (!isValid())
        return;
    Path p;
    p.addRect(rect);
    d->clipToDevicePath(p.transformed(fromQTransform(d->userToDevice())), FillRule::Winding);
}

void BitmapContext::clipToMask(const Rect& rect, const Image& mask) {
    if (!isValid())
        return;
    const Rect r = rect.standardized();
    // A null mask or an empty rectangle leaves an empty clip, so nothing drawn afterwards shows.
    if (mask.isNull() || r.isEmpty()) {
        d->state().clipRect = QRect();
        return;
    }
    // Stretch the mask's coverage over the rectangle, top row along the top edge.
    const QTransform placement = QTransform(r.width() / mask.width(), 0, 0, -r.height() / mask.height(), r.minX(),
                                            r.maxY()) *
                                 d->userToDevice();
    // Drawn straight into the coverage: an alpha-only image takes the alpha of what is drawn.
    QImage coverage = zeroedImage(width(), height(), QImage::Format_Alpha8);
    if (coverage.isNull()) {
        d->state().clipRect = QRect();
        return;
    }
    const QImage maskCoverage = bitmap_detail::coverageOf(mask);
    const bool smooth = d->state().interpolation != InterpolationQuality::None;
    // When the direct stretch declines, the mask is drawn through a QPainter with the state's
    // rendering hints instead.
    if (!bitmap_detail::stretchCoverage(coverage, maskCoverage, placement, smooth)) {
        QPainter p(&coverage);
        d->setHints(p, d->state());
        p.setTransform(placement);
        p.drawImage(QPointF(0, 0), maskCoverage);
    }
    // The clip is cut down to the pixels the placed mask touches, and the coverage then scales
    // everything drawn inside it.
    d->restrictClip(d->coveringPixels(placement.mapRect(QRectF(0, 0, mask.width(), mask.height())), 0));
    d->addMask(coverage);
}

Rect BitmapContext::clipBoundingBox() const {
    bool invertible = false;
    const QTransform toUser = d->userToDevice().inverted(&invertible);
    // A singular transform or an empty clip gives the null rectangle rather than a box in user
    // space.
    if (!invertible)
        return Rect::null();
    const QRect clip = d->states.back().clipRect;
    if (clip.isEmpty())
        return Rect::null();
    return Rect::fromQt(toUser.mapRect(QRectF(clip)));
}

}  // namespace kx
