// The inside of BitmapContext, shared by the files that implement it: bitmap_context.cpp (the bitmap, the
// graphics state, paths, fills, strokes and clipping), bitmap_context_drawing.cpp (gradients, transparency
// layers, shadows and images) and bitmap_context_pixels.cpp (the pixel work they share: masks, coverage,
// gradient tables). Nothing outside them includes it.
#pragma once

#include "platform/gfx/bitmap_context.h"

#include "platform/gfx/pixel_memory.h"
#include "platform/gfx/qt_geometry.h"
#include "platform/gfx/shadow_blur.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace kx {

namespace bitmap_detail {

// The format of the images built pixel by pixel here (gradients, coverage): Qt's native premultiplied
// QRgb layout.
inline constexpr QImage::Format kWorkFormat = QImage::Format_ARGB32_Premultiplied;
// The format of the transparency layers, operations rendered alone and shadows of a bitmap in `format`: a
// colour bitmap's own, so that compositing them onto it (and drawing into them what is drawn into it) needs
// no conversion; RGBA for grey and coverage bitmaps.
inline QImage::Format layerFormatFor(QImage::Format format) {
    return format == QImage::Format_ARGB32_Premultiplied ? format : QImage::Format_RGBA8888_Premultiplied;
}
// Shadow blurs beyond this standard deviation (pixels) look the same and would only cost memory.
inline constexpr double kMaxShadowSigma = 250;
// The widest pen QPen takes: it refuses wider ones with a warning and keeps its old width.
inline constexpr double kWidestPen = 32767;
// Dash periods along a path up to which the whole path is dashed before drawing (see strokeDevicePath).
inline constexpr double kMostDashesDrawnWhole = 100000;

QImage::Format formatOf(BitmapContext::Kind kind);
qint64 area(const QRect& r);
// Multiplies every channel of `image` (placed at `topLeft` in device pixels) by the mask's coverage there;
// pixels outside the mask become transparent.
void multiplyByMask(QImage& image, const QPoint& topLeft, const QImage& mask);
// Pointwise product of two coverage masks of one size.
void multiplyMasks(QImage& into, const QImage& other);
// The box radii of the shadow blur `blur` (as setShadow takes it).
std::array<int, 3> shadowRadii(double blur);
// A shadow colour's premultiplied sRGB components.
std::array<double, 4> premultipliedShadowColor(const Color& color);
QColor opaqueOrInvalid(const Color& c);
// Premultiplied ARGB of a colour at a position of the gradient, interpolating un-premultiplied components.
std::array<QRgb, 1024> gradientTable(const Gradient& gradient);
// The coverage of an image used as a clip mask: grey values, alpha values, or the luminance of colour
// over black. The result is an 8-bit alpha image of the same size.
QImage coverageOf(const Image& mask);
// Stretches a one-byte coverage image into `into` (Alpha8, zero-filled) by `placement`, when the placement
// only scales and moves it and its edges fall on whole pixels: the common case of a mask over a rectangle,
// worked out here rather than through the general image drawing. Each pixel takes the coverage at its centre,
// interpolated between the four nearest mask pixels (edges extended) when smooth, or the nearest one.
// Answers false, leaving `into` alone, for any other placement.
bool stretchCoverage(QImage& into, const QImage& mask, const QTransform& placement, bool smooth);
// True when the device path is one axis-aligned rectangle with whole-pixel edges; gives the rectangle.
bool integralDeviceRect(const Path& path, QRect& out);

}  // namespace bitmap_detail

struct BitmapContext::Impl {
    struct State {
        AffineTransform ctm;
        QRect clipRect;      // device pixels (y down); always set, the whole bitmap when unclipped
        QImage mask;         // device-sized coverage (Alpha8), or null
        Color fillColor = Color::srgb(0, 0, 0, 1);
        Color strokeColor = Color::srgb(0, 0, 0, 1);
        double lineWidth = 1;
        LineCap cap = LineCap::Butt;
        LineJoin join = LineJoin::Miter;
        double miterLimit = 10;
        double dashPhase = 0;
        std::vector<double> dashes;
        double alpha = 1;
        Size shadowOffset;
        double shadowBlur = 0;
        Color shadowColor;  // null: no shadow
        InterpolationQuality interpolation = InterpolationQuality::Default;
        bool antialias = true;
    };
    struct Layer {
        QImage image;
        std::size_t stateDepth = 0;  // size of the state stack when the layer began (after its save)
        State outer;                 // the state the layer is composited with
    };

    QImage base;
    std::vector<State> states{State()};
    std::vector<Layer> layers;
    Path path;  // device pixels (y down)
    bool allowsAntialiasing = true;
    QImage shadowImage;
    QImage aloneImage;  // see renderAloneInto

    State& state() { return states.back(); }
    QImage& target() { return layers.empty() ? base : layers.back().image; }
    QImage::Format layerFormat() const { return bitmap_detail::layerFormatFor(base.format()); }
    int width() const { return base.width(); }
    int height() const { return base.height(); }
    QRect bounds() const { return QRect(0, 0, width(), height()); }

    // From the y-up user space to the y-down pixels of the bitmap.
    QTransform userToDevice() const {
        return toQTransform(states.back().ctm) * QTransform(1, 0, 0, -1, 0, height());
    }

    bool shadowActive(const State& s) const { return !s.shadowColor.isNull() && s.shadowColor.alpha() > 0; }

    void setHints(QPainter& p, const State& s) const {
        p.setRenderHint(QPainter::Antialiasing, s.antialias && allowsAntialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform, s.interpolation != InterpolationQuality::None);
    }

    using Operation = std::function<void(QPainter&, const QTransform& deviceToTarget)>;

    // The operation rendered alone into a transparent image covering `region` of device pixels.
    QImage renderAlone(const Operation& op, const QRect& region, const State& s) const {
        QImage image = zeroedImage(region.width(), region.height(), layerFormat());
        if (image.isNull())
            return image;
        QPainter p(&image);
        setHints(p, s);
        p.setOpacity(std::clamp(s.alpha, 0.0, 1.0));
        op(p, QTransform::fromTranslate(-region.x(), -region.y()));
        return image;
    }

    // The same into the top-left corner of `into`, which is kept and grows as needed: shadowed drawings
    // render alone one after another, and reusing the memory spares allocating and clearing it each time.
    // Gives the rendered part of `into`, or an empty rectangle when no image can be made.
    QRect renderAloneInto(QImage& into, const Operation& op, const QRect& region, const State& s) const {
        if (into.width() < region.width() || into.height() < region.height()) {
            into = zeroedImage(std::max(region.width(), into.width()), std::max(region.height(), into.height()),
                               layerFormat());
            if (into.isNull())
                return {};
        }
        const QRect part(0, 0, region.width(), region.height());
        const std::size_t rowBytes = std::size_t(part.width()) * 4;
        for (int y = 0; y < part.height(); ++y)
            std::memset(into.scanLine(y), 0, rowBytes);
        QPainter p(&into);
        p.setClipRect(part);
        setHints(p, s);
        p.setOpacity(std::clamp(s.alpha, 0.0, 1.0));
        op(p, QTransform::fromTranslate(-region.x(), -region.y()));
        return part;
    }

    // Composites a premultiplied image placed at `topLeft` (device pixels) through the clip and the mask.
    void composite(QImage image, const QPoint& topLeft, const State& s,
                   QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver) {
        const QRect whole = image.rect();
        compositePart(std::move(image), whole, topLeft, s, mode);
    }

    // The same for the part `part` of the image, placed with its top-left pixel at `topLeft`. Only a mask
    // makes a copy of the part; otherwise the image is drawn from where it is.
    void compositePart(QImage image, const QRect& part, const QPoint& topLeft, const State& s,
                       QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver) {
        QRect from = part;
        if (!s.mask.isNull()) {
            if (from != image.rect())
                image = image.copy(from);
            bitmap_detail::multiplyByMask(image, topLeft, s.mask);
            from = image.rect();
        }
        QPainter p(&target());
        p.setClipRect(s.clipRect);
        p.setCompositionMode(mode);
        p.drawImage(topLeft, image, from);
    }

    // The shadow of the part `part` of `source`, which lies at `sourceRegion` in device pixels.
    void drawShadow(const QImage& source, const QRect& part, const QRect& sourceRegion, const State& s) {
        const int w = sourceRegion.width(), h = sourceRegion.height();
        // The shadow is built in the top-left corner of an image kept from earlier shadows when it is
        // large enough.
        if (shadowImage.width() < w || shadowImage.height() < h)
            shadowImage = zeroedImage(std::max(w, shadowImage.width()), std::max(h, shadowImage.height()), layerFormat());
        if (shadowImage.isNull())
            return;
        if (!blurShadow(source, part, w, h, bitmap_detail::shadowRadii(s.shadowBlur), bitmap_detail::premultipliedShadowColor(s.shadowColor),
                        shadowImage))
            return;
        // The offset is in the y-up pixel space; device rows grow downward.
        const QPoint offset(int(std::lround(s.shadowOffset.width)), -int(std::lround(s.shadowOffset.height)));
        compositePart(shadowImage, QRect(0, 0, w, h), sourceRegion.topLeft() + offset, s);
    }

    // The pixels of `region` within `margin` pixels of `drawn` (device pixels, unbounded: a shadow's source
    // may lie far outside the bitmap). Worked out in doubles, so any input stays within int range; a NaN
    // edge leaves that side of `region` as it is.
    static QRect cutToDrawn(const QRect& region, const QRectF& drawn, int margin) {
        if (region.isEmpty())
            return {};
        const double x1 = std::max(double(region.left()), std::floor(drawn.left()) - margin);
        const double x2 = std::min(double(region.right()) + 1, std::ceil(drawn.right()) + margin);
        const double y1 = std::max(double(region.top()), std::floor(drawn.top()) - margin);
        const double y2 = std::min(double(region.bottom()) + 1, std::ceil(drawn.bottom()) + margin);
        if (!(x2 > x1) || !(y2 > y1))
            return {};
        return QRect(QPoint(int(x1), int(y1)), QPoint(int(x2) - 1, int(y2) - 1));
    }

    // Runs one drawing operation through alpha, shadow, clip and mask. `drawn`, when known, bounds the
    // device pixels the operation can touch; the working images of a shadow or a mask then cover only
    // those pixels (and the blur's reach around them) rather than the whole clip: the pixels left out are
    // transparent in both, so the result is the same.
    void paint(const Operation& op, bool withEffects = true, const std::optional<QRectF>& drawn = std::nullopt) {
        const State& s = state();
        if (s.clipRect.isEmpty() || s.alpha <= 0)
            return;
        const bool shadow = withEffects && shadowActive(s);
        const bool masked = withEffects && !s.mask.isNull();
        if (!shadow && !masked) {
            QPainter p(&target());
            setHints(p, s);
            if (s.clipRect != bounds())
                p.setClipRect(s.clipRect);
            p.setOpacity(std::clamp(s.alpha, 0.0, 1.0));
            op(p, QTransform());
            return;
        }
        // Antialiased edges and smooth resampling may touch a pixel beyond the exact outline.
        constexpr int kDrawnSlack = 2;
        const QRect visible = drawn ? cutToDrawn(s.clipRect, *drawn, kDrawnSlack) : s.clipRect;
        if (!shadow) {
            if (!visible.isEmpty())
                composite(renderAlone(op, visible, s), visible.topLeft(), s);
            return;
        }
        // The shadow lands in the clip from a source area moved back by the offset and widened by the
        // blur's reach; of that, only the drawn pixels and the blur's reach around them can hold shadow.
        const double sigma = std::min(std::max(s.shadowBlur, 0.0) / 2, bitmap_detail::kMaxShadowSigma);
        const int reach = int(std::ceil(3 * sigma)) + 1;
        const double dx = std::clamp(s.shadowOffset.width, -1e7, 1e7), dy = std::clamp(s.shadowOffset.height, -1e7, 1e7);
        const QPoint offset(int(std::lround(dx)), -int(std::lround(dy)));
        QRect shadowSource = s.clipRect.translated(-offset).adjusted(-reach, -reach, reach, reach);
        if (drawn)
            shadowSource = cutToDrawn(shadowSource, *drawn, kDrawnSlack + reach);
        if (visible.isEmpty() && shadowSource.isEmpty())
            return;
        const QRect both = visible.united(shadowSource);
        if (bitmap_detail::area(both) <= bitmap_detail::area(visible) + bitmap_detail::area(shadowSource)) {
            if (renderAloneInto(aloneImage, op, both, s).isEmpty())
                return;
            if (!shadowSource.isEmpty())
                drawShadow(aloneImage, shadowSource.translated(-both.topLeft()), shadowSource, s);
            if (!visible.isEmpty())
                compositePart(aloneImage, visible.translated(-both.topLeft()), visible.topLeft(), s);
        } else {
            const QImage source = renderAlone(op, shadowSource, s);
            if (!source.isNull())
                drawShadow(source, source.rect(), shadowSource, s);
            if (!visible.isEmpty())
                composite(renderAlone(op, visible, s), visible.topLeft(), s);
        }
    }

    void restrictClip(const QRect& rect) { state().clipRect &= rect; }

    // The whole pixels that cover a device rectangle, widened by `margin` on each side and cut to the
    // bitmap widened by as much. Worked out in doubles before any narrowing, so that any input, however
    // far out (or NaN, which gives an empty rectangle), stays within int range.
    QRect coveringPixels(const QRectF& r, int margin) const {
        const double m = margin;
        const double x1 = std::clamp(std::floor(r.left()) - m, -m, width() + m);
        const double x2 = std::clamp(std::ceil(r.right()) + m, -m, width() + m);
        const double y1 = std::clamp(std::floor(r.top()) - m, -m, height() + m);
        const double y2 = std::clamp(std::ceil(r.bottom()) + m, -m, height() + m);
        if (!(x2 > x1) || !(y2 > y1))
            return {};
        return QRect(QPoint(int(x1), int(y1)), QPoint(int(x2) - 1, int(y2) - 1));
    }

    void addMask(QImage coverage) {
        State& s = state();
        if (!s.mask.isNull())
            bitmap_detail::multiplyMasks(coverage, s.mask);
        s.mask = coverage;
    }

    void clipToDevicePath(const Path& devicePath, FillRule rule) {
        QRect rect;
        if (bitmap_detail::integralDeviceRect(devicePath, rect)) {
            restrictClip(rect);
            return;
        }
        // The bounds come from the path's own points: Qt leaves out points it cannot hold (beyond 1e128).
        const Rect bounds = devicePath.controlPointBoundingBox();
        restrictClip(coveringPixels(QRectF(bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height), 1));
        if (state().clipRect.isEmpty())
            return;  // nothing can show: no coverage to work out
        const QPainterPath qp = devicePath.toQPainterPath(rule);
        QImage coverage = zeroedImage(width(), height(), QImage::Format_Alpha8);
        if (coverage.isNull()) {
            state().clipRect = QRect();
            return;
        }
        {
            QPainter p(&coverage);
            setHints(p, state());
            p.fillPath(qp, Qt::black);
        }
        addMask(coverage);
    }

    void fillDevicePath(const Path& devicePath, FillRule rule, const Color& color) {
        if (devicePath.isEmpty() || color.isNull())
            return;
        const QPainterPath qp = devicePath.toQPainterPath(rule);
        const QColor qc = color.toQColor();
        paint([&](QPainter& p, const QTransform& toTarget) {
            p.setTransform(toTarget);
            p.fillPath(qp, qc);
        });
    }

    // The pen of the current stroke state, for a path drawn `shrink` times smaller than user space (its width
    // shrinks with it; dashes are counted in line widths and stay as they are).
    QPen strokePen(double shrink = 1) const {
        const State& s = states.back();
        QPen pen(bitmap_detail::opaqueOrInvalid(s.strokeColor));
        const double width = std::max(s.lineWidth, 0.0);
        pen.setWidthF(width / shrink);
        pen.setCapStyle(s.cap == LineCap::Round ? Qt::RoundCap : s.cap == LineCap::Square ? Qt::SquareCap : Qt::FlatCap);
        pen.setJoinStyle(s.join == LineJoin::Round ? Qt::RoundJoin
                         : s.join == LineJoin::Bevel ? Qt::BevelJoin
                                                     : Qt::SvgMiterJoin);
        pen.setMiterLimit(s.miterLimit);
        bool anyLength = false, valid = true;
        for (double d : s.dashes) {
            valid = valid && d >= 0 && std::isfinite(d);
            anyLength = anyLength || d > 0;
        }
        if (!s.dashes.empty() && valid && anyLength) {
            // Qt counts dash lengths in line widths; an odd list repeats to make on/off pairs.
            const double unit = width > 0 ? width : 1.0;
            QList<qreal> pattern;
            for (int repeat = 0; repeat < (s.dashes.size() % 2 ? 2 : 1); ++repeat)
                for (double d : s.dashes)
                    pattern.append(d / unit);
            // A dash of no length still shows its round or square cap (a dot), but Qt's dasher drops
            // it: give it a length far below a pixel, taken from the gap after it so the period stays.
            if (s.cap != LineCap::Butt) {
                constexpr qreal kDotLength = 1e-3;
                for (qsizetype i = 0; i + 1 < pattern.size(); i += 2) {
                    if (pattern[i] == 0) {
                        pattern[i] = kDotLength;
                        pattern[i + 1] = std::max<qreal>(0, pattern[i + 1] - kDotLength);
                    }
                }
            }
            pen.setDashPattern(pattern);
            pen.setDashOffset(s.dashPhase / unit);
        }
        return pen;
    }

    void strokeDevicePath(const Path& devicePath) {
        const State& s = state();
        if (devicePath.isEmpty() || s.strokeColor.isNull())
            return;
        const QTransform toDevice = userToDevice();
        bool invertible = false;
        const QTransform toUser = toDevice.inverted(&invertible);
        if (!invertible)
            return;
        // The path is stroked in user space so that width and dashes are user-space lengths. The painter
        // refuses pens wider than bitmap_detail::kWidestPen (and would draw a hairline instead): a wider stroke is drawn
        // on a path shrunk by as much, enlarged again by the transform.
        const double shrink = s.lineWidth > bitmap_detail::kWidestPen ? s.lineWidth / bitmap_detail::kWidestPen : 1.0;
        QPainterPath userPath = toUser.map(devicePath.toQPainterPath());
        if (shrink != 1.0)
            userPath = QTransform::fromScale(1 / shrink, 1 / shrink).map(userPath);
        const QPen pen = strokePen(shrink);
        // The painter dashes only the part of a path inside what it draws, and the dashes then start wherever
        // the drawn area cuts the path: two repaints of neighbouring areas would not line up. The whole path is
        // dashed here and the dashes' outline filled, unless that makes more dashes than are worth drawing (the
        // painter then keeps to what shows).
        qreal period = 0;
        for (qreal length : pen.dashPattern())
            period += length;
        period *= pen.widthF() > 0 ? pen.widthF() : 1.0;
        if (pen.style() == Qt::CustomDashLine && period > 0 &&
            userPath.length() / period < bitmap_detail::kMostDashesDrawnWhole) {
            QPainterPathStroker stroker(pen);
            const QPainterPath dashes = stroker.createStroke(userPath);
            paint([&](QPainter& p, const QTransform& toTarget) {
                p.setTransform(QTransform::fromScale(shrink, shrink) * toDevice * toTarget);
                p.fillPath(dashes, pen.color());
            });
            return;
        }
        paint([&](QPainter& p, const QTransform& toTarget) {
            p.setTransform(QTransform::fromScale(shrink, shrink) * toDevice * toTarget);
            p.strokePath(userPath, pen);
        });
    }
};

}  // namespace kx
