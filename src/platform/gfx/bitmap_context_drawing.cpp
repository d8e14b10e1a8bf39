// BitmapContext's gradients, transparency layers, shadows and images.
#include "platform/gfx/bitmap_context.h"

#include "platform/gfx/bitmap_context_impl.h"

#include <algorithm>
#include <cmath>

namespace kx {

void BitmapContext::drawLinearGradient(const Gradient& gradient, const Point& start, const Point& end,
                                       unsigned options) {
    // t is the projection of a point onto start→end divided by the squared length. With start (0,
    // 0), end (10, 0) and a pixel centre at user x = 2.5, t comes out as 0.25.
    const double vx = end.x - start.x, vy = end.y - start.y;
    const double lengthSquared = vx * vx + vy * vy;
    // A zero, NaN or overflowing length fails these tests, so nothing is drawn.
    if (!isValid() || !gradient.isValid() || !(lengthSquared > 0) || !std::isfinite(lengthSquared))
        return;
    const bool before = options & GradientDrawsBeforeStart, after = options & GradientDrawsAfterEnd;
    const auto table = bitmap_detail::gradientTable(gradient);
    const QTransform toDevice = d->userToDevice();
    bool invertible = false;
    const QTransform toUser = toDevice.inverted(&invertible);
    if (!invertible)
        return;
    // Colours are worked out only for the pixels of the clip rectangle.
    const QRect region = d->state().clipRect;
    if (region.isEmpty())
        return;
    QImage image(region.size(), bitmap_detail::kWorkFormat);
    for (int y = 0; y < region.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < region.width(); ++x) {
            // Each pixel is sampled at its centre, mapped back into user space.
            const QPointF u = toUser.map(QPointF(region.x() + x + 0.5, region.y() + y + 0.5));
            double t = ((u.x() - start.x) * vx + (u.y() - start.y) * vy) / lengthSquared;
            // Outside 0..1, a side that is not extended stays fully transparent.
            if ((t < 0 && !before) || (t > 1 && !after)) {
                row[x] = 0;
                continue;
            }
            t = std::clamp(t, 0.0, 1.0);
            // The nearest table entry is taken: with a 256-entry table, t = 0.25 picks index
            // lround(63.75) = 64.
            row[x] = table[std::size_t(std::lround(t * (table.size() - 1)))];
        }
    }
    d->paint([&](QPainter& p, const QTransform& toTarget) {
        p.setTransform(toTarget);
        p.drawImage(region.topLeft(), image);
    });
}

void BitmapContext::drawRadialGradient(const Gradient& gradient, const Point& c0, double r0, const Point& c1,
                                       double r1, unsigned options) {
    if (!isValid() || !gradient.isValid() || !std::isfinite(r0) || !std::isfinite(r1) || r0 < 0 || r1 < 0)
        return;
    const bool before = options & GradientDrawsBeforeStart, after = options & GradientDrawsAfterEnd;
    const auto table = bitmap_detail::gradientTable(gradient);
    bool invertible = false;
    const QTransform toUser = d->userToDevice().inverted(&invertible);
    const QRect region = d->state().clipRect;
    if (!invertible || region.isEmpty())
        return;
    // Circles c(t) = c0 + t (c1 - c0) with radius r(t) = r0 + t (r1 - r0); a point takes the colour of the
    // largest t whose circle passes through it, among the t that the options allow.
    const double cdx = c1.x - c0.x, cdy = c1.y - c0.y, dr = r1 - r0;
    // Requiring |p - t·cd| = r0 + t·dr gives a·t² - 2b·t + c = 0, with a, b and c as set here (p
    // measured from c0), so the roots are (b ± √(b² - ac)) / a.
    const double a = cdx * cdx + cdy * cdy - dr * dr;
    QImage image(region.size(), bitmap_detail::kWorkFormat);
    for (int y = 0; y < region.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < region.width(); ++x) {
            const QPointF u = toUser.map(QPointF(region.x() + x + 0.5, region.y() + y + 0.5));
            const double px = u.x() - c0.x, py = u.y() - c0.y;
            const double b = px * cdx + py * cdy + r0 * dr;
            const double c = px * px + py * py - r0 * r0;
            double roots[2];
            int rootCount = 0;
            // When a is near zero, for example when one circle touches the other from inside, the
            // equation is linear and t = c / 2b.
            if (std::abs(a) < 1e-12) {
                if (std::abs(b) > 1e-12)
                    roots[rootCount++] = c / (2 * b);
            } else {
                const double disc = b * b - a * c;
                if (disc >= 0) {
                    const double root = std::sqrt(disc);
                    // Example: c0 = c1, r0 = 0, r1 = 10, and a point 5 units from the centre give
                    // a = -100, b = 0, c = 25, so the roots are ∓0.5; -0.5 would need a negative
                    // radius and is rejected, which leaves t = 0.5.
                    roots[rootCount++] = (b + root) / a;
                    roots[rootCount++] = (b - root) / a;
                }
            }
            double best = -std::numeric_limits<double>::infinity();
            bool found = false;
            for (int i = 0; i < rootCount; ++i) {
                const double t = roots[i];
                if (r0 + t * dr < 0 || (t < 0 && !before) || (t > 1 && !after))
                    continue;
                // The largest t that passes wins, so a later circle covers an earlier one.
                if (!found || t > best)
                    best = t;
                found = true;
            }
            // The clamp gives points on extended sides the end colours; a point with no root stays
            // transparent.
            row[x] = found ? table[std::size_t(std::lround(std::clamp(best, 0.0, 1.0) * (table.size() - 1)))] : 0;
        }
    }
    d->paint([&](QPainter& p, const QTransform& toTarget) {
        p.setTransform(toTarget);
        p.drawImage(region.topLeft(), image);
    });
}

void BitmapContext::beginTransparencyLayer() {
    if (!isValid())
        return;
    // The state is saved first, so `outer` is a copy of the state in force when the layer began,
    // and stateDepth counts that saved level.
    saveGState();
    Impl::Layer layer;
    layer.outer = d->state();
    // The layer covers the whole bitmap, in the format layerFormat() answers.
    layer.image = zeroedImage(width(), height(), d->layerFormat());
    // Inside the layer: full alpha, no shadow; the mask applies once, when the layer is composited.
    Impl::State& inside = d->state();
    inside.alpha = 1;
    inside.shadowColor = Color();
    inside.mask = QImage();
    layer.stateDepth = d->states.size();
    d->layers.push_back(std::move(layer));
}

void BitmapContext::endTransparencyLayer() {
    if (d->layers.empty())
        return;
    Impl::Layer layer = std::move(d->layers.back());
    d->layers.pop_back();
    // States pushed inside the layer and never restored are dropped, and the top state is reset to
    // the one saved at the beginning, so the layer is composited with the alpha, shadow, clip and
    // mask in force then.
    d->states.resize(layer.stateDepth);
    d->states.back() = layer.outer;
    const QImage image = layer.image;
    d->paint([&](QPainter& p, const QTransform& toTarget) {
        p.setTransform(toTarget);
        p.drawImage(QPoint(0, 0), image);
    });
    // This pops the state that beginTransparencyLayer saved.
    restoreGState();
}

void BitmapContext::setShadow(const Size& offset, double blur, const Color& color) {
    Impl::State& s = d->state();
    // Non-finite offset components become 0; a negative or NaN blur becomes 0.
    s.shadowOffset = Size(std::isfinite(offset.width) ? offset.width : 0, std::isfinite(offset.height) ? offset.height : 0);
    s.shadowBlur = std::isfinite(blur) ? std::max(blur, 0.0) : 0;
    s.shadowColor = color;
}

void BitmapContext::clearShadow() { d->state().shadowColor = Color(); }

void BitmapContext::drawImage(const Rect& rect, const Image& image) {
    const Rect r = rect.standardized();
    if (!isValid() || image.isNull() || r.isEmpty())
        return;
    // Image pixel (u, v), v counted down from the top row, lands at (minX + u sx, maxY - v sy) in user space.
    const QTransform placement =
        QTransform(r.width() / image.width(), 0, 0, -r.height() / image.height(), r.minX(), r.maxY()) *
        d->userToDevice();
    const QImage& source = image.qimage();
    d->paint(
        [&](QPainter& p, const QTransform& toTarget) {
            p.setTransform(placement * toTarget);
            p.drawImage(QPointF(0, 0), source);
        },
        true, placement.mapRect(QRectF(0, 0, source.width(), source.height())));
}

int shadowSpread(double blur) {
    const std::array<int, 3> radii = shadowBlurRadii(blur);
    // Example: radii 3, 3 and 4 make the shadow spread 10 pixels beyond what casts it.
    return radii[0] + radii[1] + radii[2];
}

std::array<int, 3> shadowBlurRadii(double blur) {
    return bitmap_detail::shadowRadii(std::isfinite(blur) ? blur : 0);
}

Image castShadow(const Image& image, double blur, const Color& color) {
    if (image.isNull() || color.isNull())
        return {};
    // The shadow comes in the image's own colour format, in which it is drawn beside it.
    QImage source = image.qimage();
    const QImage::Format format = bitmap_detail::layerFormatFor(source.format());
    if (source.format() != format)
        source = source.convertToFormat(format);
    QImage shadow = zeroedImage(source.width(), source.height(), format);
    // A null result comes back when the output image cannot be allocated or the blur reports
    // failure.
    if (shadow.isNull() || !blurShadow(source, source.rect(), source.width(), source.height(),
                                       bitmap_detail::shadowRadii(std::isfinite(blur) ? blur : 0), bitmap_detail::premultipliedShadowColor(color),
                                       shadow))
        return {};
    return Image::keepingNativeFormat(std::move(shadow));
}

void BitmapContext::drawImageWithCastShadow(const Rect& rect, const Image& image, const Image& shadow) {
    const Rect r = rect.standardized();
    if (!isValid() || image.isNull() || r.isEmpty())
        return;
    const Impl::State& s = d->state();
    const QTransform placement =
        QTransform(r.width() / image.width(), 0, 0, -r.height() / image.height(), r.minX(), r.maxY()) *
        d->userToDevice();
    // Only an unscaled image on whole pixels, drawn at full alpha without a mask, comes out as drawImage
    // would draw it; anything else is drawn so.
    const bool wholePixels = placement.type() <= QTransform::TxTranslate && placement.dx() == std::round(placement.dx()) &&
                             placement.dy() == std::round(placement.dy());
    // The shadow must match the image's size, and a device offset beyond 1e7 falls back too, which
    // keeps the int conversions below in range. Without an active shadow, plain drawImage does the
    // whole job.
    if (shadow.isNull() || shadow.width() != image.width() || shadow.height() != image.height() || !wholePixels ||
        s.alpha != 1 || !s.mask.isNull() || !d->shadowActive(s) || std::abs(placement.dx()) > 1e7 ||
        std::abs(placement.dy()) > 1e7) {
        drawImage(rect, image);
        return;
    }
    if (s.clipRect.isEmpty())
        return;
    // The offset is in the y-up pixel space; device rows grow downward.
    const double dx = std::clamp(s.shadowOffset.width, -1e7, 1e7), dy = std::clamp(s.shadowOffset.height, -1e7, 1e7);
    // Both values are whole numbers here, so truncation is exact; they are the device position of
    // the image's top-left pixel.
    const QPoint topLeft(int(placement.dx()), int(placement.dy()));
    // Example: an offset of (4, 3) moves the shadow 4 pixels right and 3 rows up, which is (+4,
    // -3) in device rows.
    d->compositePart(shadow.qimage(), shadow.qimage().rect(),
                     topLeft + QPoint(int(std::lround(dx)), -int(std::lround(dy))), s);
    // The shadow is composited first so it lies under the image; the image is then drawn with the
    // shadow cleared, so drawImage casts no second one, and the restore brings the shadow back.
    saveGState();
    clearShadow();
    drawImage(rect, image);
    restoreGState();
}

void BitmapContext::drawTiledImage(const Rect& rect, const Image& image) {
    const Rect r = rect.standardized();
    if (!isValid() || image.isNull() || r.isEmpty())
        return;
    bool invertible = false;
    const QTransform toUser = d->userToDevice().inverted(&invertible);
    if (!invertible)
        return;
    // Tiles cover the clip area: find the tile indices that reach it.
    const Rect area = Rect::fromQt(toUser.mapRect(QRectF(d->state().clipRect)));
    // Columns run from floor to ceil with the last one exclusive. With tiles 10 wide at x = 0 and
    // a clip spanning user x 5 to 37, columns 0 through 3 are drawn, covering 0 to 40.
    const qint64 firstColumn = qint64(std::floor((area.minX() - r.minX()) / r.width()));
    const qint64 lastColumn = qint64(std::ceil((area.maxX() - r.minX()) / r.width()));
    const qint64 firstRow = qint64(std::floor((area.minY() - r.minY()) / r.height()));
    const qint64 lastRow = qint64(std::ceil((area.maxY() - r.minY()) / r.height()));
    // For instance, a 2000 x 2000 clip tiled with one-unit tiles would need 4,000,000 tiles.
    if ((lastColumn - firstColumn) * (lastRow - firstRow) > 1'000'000)
        return;  // tiles of about a pixel or less: nothing sensible to draw
    // One operation for all tiles, so that alpha, shadow and mask apply to the tiling as a whole.
    const QTransform toDevice = d->userToDevice();
    const QImage& source = image.qimage();
    d->paint([&](QPainter& p, const QTransform& toTarget) {
        for (qint64 row = firstRow; row < lastRow; ++row) {
            for (qint64 column = firstColumn; column < lastColumn; ++column) {
                const double x = r.minX() + column * r.width(), y = r.minY() + row * r.height();
                // Each tile is placed the way drawImage places an image; y + height is the tile's
                // top edge.
                const QTransform placement(r.width() / image.width(), 0, 0, -r.height() / image.height(), x,
                                           y + r.height());
                p.setTransform(placement * toDevice * toTarget);
                p.drawImage(QPointF(0, 0), source);
            }
        }
    });
}

void BitmapContext::setInterpolationQuality(InterpolationQuality quality) { d->state().interpolation = quality; }
InterpolationQuality BitmapContext::interpolationQuality() const { return d->states.back().interpolation; }
void BitmapContext::setShouldAntialias(bool on) { d->state().antialias = on; }
// This flag is kept outside the graphics states, so saving and restoring states never change it.
void BitmapContext::setAllowsAntialiasing(bool allowed) { d->allowsAntialiasing = allowed; }

void BitmapContext::drawWithPainter(const std::function<void(QPainter&)>& paint) {
    if (!isValid())
        return;
    const QTransform toDevice = d->userToDevice();
    d->paint([&](QPainter& p, const QTransform& toTarget) {
        // The callback's painter maps user space to device space and then to the target that the
        // paint step supplies.
        p.setTransform(toDevice * toTarget);
        paint(p);
    });
}

}  // namespace kx
