// The pixel work of BitmapContext: masks multiplied in, coverage of clip masks, shadow colours and radii,
// gradient tables and whole-pixel rectangles.
#include "platform/gfx/bitmap_context_impl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kx::bitmap_detail {

QImage::Format formatOf(BitmapContext::Kind kind) {
    switch (kind) {
    case BitmapContext::Kind::RGBA: return QImage::Format_RGBA8888_Premultiplied;
    case BitmapContext::Kind::Gray: return QImage::Format_Grayscale8;
    case BitmapContext::Kind::AlphaOnly: return QImage::Format_Alpha8;
    case BitmapContext::Kind::Native: return QImage::Format_ARGB32_Premultiplied;
    }
    return QImage::Format_RGBA8888_Premultiplied;
}

qint64 area(const QRect& r) { return r.isEmpty() ? 0 : qint64(r.width()) * r.height(); }

// Multiplies every channel of `image` (placed at `topLeft` in device pixels) by the mask's coverage there;
// pixels outside the mask become transparent.
void multiplyByMask(QImage& image, const QPoint& topLeft, const QImage& mask) {
    // The sizes and rows are read once: the loop below runs for every pixel of a masked photo.
    const int width = image.width(), height = image.height();
    const int maskWidth = mask.width(), maskHeight = mask.height();
    // The columns the mask covers; the others are cleared.
    const int first = std::clamp(-topLeft.x(), 0, width);
    const int last = std::clamp(maskWidth - topLeft.x(), first, width);
    uchar* const bits = image.bits();
    const qsizetype rowBytes = image.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(bits + rowBytes * y);
        const int my = y + topLeft.y();
        if (my < 0 || my >= maskHeight) {
            std::fill(row, row + width, 0u);
            continue;
        }
        std::fill(row, row + first, 0u);
        std::fill(row + last, row + width, 0u);
        const uchar* m = mask.constScanLine(my) + (first + topLeft.x());
        // Every byte of a pixel scales alike, whatever the byte order: two bytes at a time in each half of a
        // word, (b * c + 127) / 255 worked out as (t + (t >> 8)) >> 8 with t = b * c + 128, which gives the
        // same byte for every b and c. No pixel needs a branch, and the compiler runs the loop on vectors.
        for (int x = first; x < last; ++x) {
            const std::uint32_t p = row[x], coverage = m[x - first];
            std::uint32_t evens = (p & 0x00ff00ffu) * coverage + 0x00800080u;
            evens = ((evens + ((evens >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
            std::uint32_t odds = ((p >> 8) & 0x00ff00ffu) * coverage + 0x00800080u;
            odds = (odds + ((odds >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
            row[x] = evens | odds;
        }
    }
}

// Pointwise product of two coverage masks of one size.
void multiplyMasks(QImage& into, const QImage& other) {
    for (int y = 0; y < into.height(); ++y) {
        uchar* a = into.scanLine(y);
        const uchar* b = other.constScanLine(y);
        for (int x = 0; x < into.width(); ++x)
            a[x] = uchar((a[x] * b[x] + 127) / 255);
    }
}

// The box radii of the shadow blur `blur` (as setShadow takes it).
std::array<int, 3> shadowRadii(double blur) {
    const double sigma = std::min(std::max(blur, 0.0) / 2, kMaxShadowSigma);
    return sigma < 0.25 ? std::array<int, 3>{0, 0, 0} : shadowBoxRadii(sigma);
}

// A shadow colour's premultiplied sRGB components.
std::array<double, 4> premultipliedShadowColor(const Color& color) {
    const Color c = color.convertedTo(ColorSpace::SRGB);
    const double ca = std::clamp(c.alpha(), 0.0, 1.0);
    return {std::clamp(c.red(), 0.0, 1.0) * ca, std::clamp(c.green(), 0.0, 1.0) * ca,
            std::clamp(c.blue(), 0.0, 1.0) * ca, ca};
}

QColor opaqueOrInvalid(const Color& c) { return c.isNull() ? QColor() : c.toQColor(); }

// Premultiplied ARGB of a colour at a position of the gradient, interpolating un-premultiplied components.
std::array<QRgb, 1024> gradientTable(const Gradient& gradient) {
    std::array<QRgb, 1024> table{};
    const std::size_t count = gradient.colors.size();
    std::vector<double> locations = gradient.locations;
    if (locations.size() < count) {
        locations.clear();
        for (std::size_t i = 0; i < count; ++i)
            locations.push_back(count == 1 ? 0.0 : double(i) / double(count - 1));
    }
    struct Stop {
        double at;
        double c[4];
    };
    std::vector<Stop> stops;
    for (std::size_t i = 0; i < count; ++i) {
        const Color& color = gradient.colors[i];
        const Color rgb = color.convertedTo(ColorSpace::SRGB);
        Stop s{locations[i], {rgb.red(), rgb.green(), rgb.blue(), rgb.alpha()}};
        if (color.isNull() || rgb.isNull())
            s = Stop{locations[i], {0, 0, 0, 0}};
        stops.push_back(s);
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double t = double(i) / double(table.size() - 1);
        double c[4] = {};
        if (t <= stops.front().at) {
            std::copy(std::begin(stops.front().c), std::end(stops.front().c), c);
        } else if (t >= stops.back().at) {
            std::copy(std::begin(stops.back().c), std::end(stops.back().c), c);
        } else {
            std::size_t k = 1;
            while (k < stops.size() && stops[k].at < t)
                ++k;
            const Stop& a = stops[k - 1];
            const Stop& b = stops[std::min(k, stops.size() - 1)];
            const double span = b.at - a.at;
            const double f = span > 0 ? (t - a.at) / span : 1.0;
            for (int j = 0; j < 4; ++j)
                c[j] = a.c[j] + (b.c[j] - a.c[j]) * f;
        }
        auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
        const int alpha = byte(c[3]);
        table[i] = qPremultiply(qRgba(byte(c[0]), byte(c[1]), byte(c[2]), alpha));
    }
    return table;
}

// The coverage of an image used as a clip mask: grey values, alpha values, or the luminance of colour
// over black. The result is an 8-bit alpha image of the same size.
QImage coverageOf(const Image& mask) {
    const QImage& src = mask.qimage();
    if (mask.format() == Image::Format::Alpha)
        return src;
    if (mask.format() == Image::Format::Gray) {
        QImage coverage(src.size(), QImage::Format_Alpha8);
        for (int y = 0; y < src.height(); ++y)
            std::copy_n(src.constScanLine(y), src.width(), coverage.scanLine(y));
        return coverage;
    }
    QImage coverage(src.size(), QImage::Format_Alpha8);
    // Premultiplied R, G, B, A bytes, or native ARGB32 words, which lie in memory as B, G, R, A.
    const bool native = mask.format() == Image::Format::Native;
    const int firstWeight = native ? 114 : 299, thirdWeight = native ? 299 : 114;  // of bytes 0 and 2
    for (int y = 0; y < src.height(); ++y) {
        const uchar* p = src.constScanLine(y);
        uchar* out = coverage.scanLine(y);
        for (int x = 0; x < src.width(); ++x, p += 4)
            out[x] = uchar((p[0] * firstWeight + p[1] * 587 + p[2] * thirdWeight + 500) / 1000);
    }
    return coverage;
}

// Stretches a one-byte coverage image into `into` (Alpha8, zero-filled) by `placement`, when the placement
// only scales and moves it and its edges fall on whole pixels: the common case of a mask over a rectangle,
// worked out here rather than through the general image drawing. Each pixel takes the coverage at its centre,
// interpolated between the four nearest mask pixels (edges extended) when smooth, or the nearest one.
// Answers false, leaving `into` alone, for any other placement.
bool stretchCoverage(QImage& into, const QImage& mask, const QTransform& placement, bool smooth) {
    if (placement.type() > QTransform::TxScale || mask.depth() != 8 || mask.isNull() || into.isNull())
        return false;
    const double a = placement.m11(), d = placement.m22(), tx = placement.dx(), ty = placement.dy();
    if (!(a != 0) || !(d != 0) || !std::isfinite(a) || !std::isfinite(d))
        return false;
    const QRectF mapped = placement.mapRect(QRectF(0, 0, mask.width(), mask.height()));
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6 && std::abs(v) < 1e9; };
    if (!whole(mapped.left()) || !whole(mapped.right()) || !whole(mapped.top()) || !whole(mapped.bottom()))
        return false;
    const int x0 = std::max(0, int(std::lround(mapped.left()))), x1 = std::min(into.width(), int(std::lround(mapped.right())));
    const int y0 = std::max(0, int(std::lround(mapped.top()))), y1 = std::min(into.height(), int(std::lround(mapped.bottom())));
    if (x0 >= x1 || y0 >= y1)
        return true;
    const int mw = mask.width(), mh = mask.height();
    // Per column and per row: the two mask samples and the weight of the second, in 1/256.
    struct Tap {
        int first, second, weight;
    };
    auto taps = [smooth](int from, int to, double scale, double offset, int size) {
        std::vector<Tap> out;
        out.reserve(std::size_t(to - from));
        for (int i = from; i < to; ++i) {
            const double at = (i + 0.5 - offset) / scale;  // in mask pixels, 0 at the mask's first edge
            if (!smooth) {
                const int n = std::clamp(int(std::floor(at)), 0, size - 1);
                out.push_back({n, n, 0});
                continue;
            }
            const double c = std::clamp(at - 0.5, 0.0, double(size - 1));
            const int n = std::min(int(c), size - 1);
            const int weight = int(std::lround((c - n) * 256));
            out.push_back({n, std::min(n + 1, size - 1), weight});
        }
        return out;
    };
    const std::vector<Tap> columns = taps(x0, x1, a, tx, mw);
    const std::vector<Tap> rows = taps(y0, y1, d, ty, mh);
    const int count = x1 - x0;
    // Each row blends its two mask rows first, over the mask columns the taps reach, and then each pixel its
    // two columns of that: the same whole-number sums as blending the four samples of each pixel at once, with
    // half the lookups, and the row blend runs on vectors.
    // (A mirrored placement takes the columns from right to left.)
    int lowest = mw - 1, highest = 0;
    for (const Tap& col : columns) {
        lowest = std::min({lowest, col.first, col.second});
        highest = std::max({highest, col.first, col.second});
    }
    std::vector<int> blended(std::size_t(highest - lowest + 1));
    for (int y = y0; y < y1; ++y) {
        const Tap& row = rows[std::size_t(y - y0)];
        const uchar* m0 = mask.constScanLine(row.first) + lowest;
        const uchar* m1 = mask.constScanLine(row.second) + lowest;
        for (std::size_t j = 0; j < blended.size(); ++j)
            blended[j] = m0[j] * (256 - row.weight) + m1[j] * row.weight;
        const int* v = blended.data() - lowest;
        uchar* out = into.scanLine(y) + x0;
        for (int i = 0; i < count; ++i) {
            const Tap& col = columns[std::size_t(i)];
            out[i] = uchar((v[col.first] * (256 - col.weight) + v[col.second] * col.weight + 32768) >> 16);
        }
    }
    return true;
}

// True when the device path is one axis-aligned rectangle with whole-pixel edges; gives the rectangle.
bool integralDeviceRect(const Path& path, QRect& out) {
    const auto& e = path.elements();
    std::size_t n = e.size();
    if (n > 0 && e[n - 1].type == Path::ElementType::Close)
        --n;
    if (n < 4 || n > 5 || e[0].type != Path::ElementType::MoveTo)
        return false;
    std::vector<Point> pts;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && e[i].type != Path::ElementType::LineTo)
            return false;
        pts.push_back(e[i].points[0]);
    }
    if (n == 5) {
        if (pts[4] != pts[0])
            return false;
        pts.pop_back();
    }
    for (int i = 0; i < 4; ++i) {
        const Point& a = pts[i];
        const Point& b = pts[(i + 1) % 4];
        if (a.x != b.x && a.y != b.y)
            return false;
    }
    double minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (const Point& p : pts) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Four axis-aligned sides must visit the corners of one rectangle.
    for (const Point& p : pts)
        if ((p.x != minX && p.x != maxX) || (p.y != minY && p.y != maxY))
            return false;
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6 && std::abs(v) < 1e9; };
    if (!whole(minX) || !whole(maxX) || !whole(minY) || !whole(maxY))
        return false;
    out = QRect(QPoint(int(std::lround(minX)), int(std::lround(minY))),
                QPoint(int(std::lround(maxX)) - 1, int(std::lround(maxY)) - 1));
    return true;
}

}  // namespace kx::bitmap_detail
