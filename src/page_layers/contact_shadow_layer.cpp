/*
 * Builds a graph's contact shadow in three passes: the graph's layer tree is rendered, turned by
 * the graph's angle, into an alpha-only bitmap; columnGaps reduces that bitmap to one number per
 * column; bandImage turns those numbers into dark rows; and the band, blurred with radius 3,
 * becomes the contents. updateContactShadowContents calls updateFrame first, because the band's
 * pixel size is read back from the bounds that updateFrame sets.
 */
#include "page_layers/contact_shadow_layer.h"

#include "page_layers/graph_layer.h"
#include "images/geometry_utilities.h"
#include "platform/gfx/bitmap_context.h"
#include "platform/gfx/filters.h"
#include "platform/layers/layer_transaction.h"
#include "platform/layers/screen_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Rounds halves away from zero and pins the result to 0 to 255, so out-of-range values saturate
// rather than wrap.
std::uint8_t clampByte(double value) {
    return std::uint8_t(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

KXContactShadowLayer::KXContactShadowLayer() {
    if (kx::mainScreenBackingScaleFactor() != 1.0)
        setContentsScale(2.0);
}

KXContactShadowLayer::KXContactShadowLayer(std::shared_ptr<KXGraph> graph) : KXContactShadowLayer() {
    m_graph = std::move(graph);
    updateFrame();
    updateContactShadowContents();
}

void KXContactShadowLayer::setFrame(const kx::Rect& frame) {
    kx::LayerTransaction transaction;
    kx::Layer::setFrame(frame);
}

void KXContactShadowLayer::setContents(const kx::Image& contents) {
    kx::LayerTransaction transaction;
    kx::Layer::setContents(contents);
}

KXGraphLayer* KXContactShadowLayer::graphLayer() const {
    KXGraphRender* render = m_graph ? m_graph->render() : nullptr;
    return render ? dynamic_cast<KXGraphLayer*>(render->graphLayer()) : nullptr;
}

kx::Rect KXContactShadowLayer::roundedGraphRect() const {
    if (!m_graph)
        return {};
    kx::Rect r = m_graph->graphRect();
    // A grouped graph's rectangle is shifted by its group's frame origin before rounding:
    // graphRect (10.4, 20.6, 100.5, 50.2) in a group at (5, 5) becomes (5.4, 15.6, 100.5, 50.2)
    // and rounds to (5, 16, 101, 50).
    if (const KXGraph* group = m_graph->group()) {
        const kx::Point origin = group->frameRect().origin;
        r = r.offsetBy(-origin.x, -origin.y);
    }
    return {std::round(r.origin.x), std::round(r.origin.y), std::round(r.size.width), std::round(r.size.height)};
}

void KXContactShadowLayer::updateFrame() {
    if (!m_graph)
        return;
    const kx::Rect r = roundedGraphRect();
    // b is the rounded rectangle transformed about its centre by the graph's angle. The band is
    // b's width plus kSideMargin on each side and lies from kDrop to kDrop + kBandHeight below b's
    // origin, so b = (100, 200, 80, 60) gives the frame (95, 178, 90, 20).
    const kx::Rect b = transformRectAboutCenter(r.center(), m_graph->angle(), 1, 1, r);
    setFrame({b.origin.x - kSideMargin, b.origin.y - kBandHeight - kDrop, b.size.width + 2 * kSideMargin,
              double(kBandHeight)});
}

std::vector<int> KXContactShadowLayer::columnGaps(const kx::Image& silhouette) {
    const QImage& image = silhouette.qimage();
    const int w = image.width();
    const int h = image.height();
    std::vector<int> gaps(std::size_t(std::max(w, 0)), kEmptyColumn);
    if (image.isNull() || image.format() != QImage::Format_Alpha8)
        return gaps;
    // Rows are counted from the bottom row up: in a 100-row image, a column whose lowest painted
    // pixel is on row 96 stops at count 3.
    for (int x = 0; x < w; ++x) {
        for (int count = 0; count < h; ++count) {
            if (image.constScanLine(h - 1 - count)[x] != 0) {
                gaps[std::size_t(x)] = count;
                break;
            }
        }
    }
    return gaps;
}

kx::Image KXContactShadowLayer::bandImage(const std::vector<int>& gaps, int width, int height) {
    kx::BitmapContext band(width, height);
    if (!band.isValid())
        return {};
    const int w = int(gaps.size());
    const int mid = height / 2;
    uchar* data = band.data();
    const int stride = band.bytesPerRow();
    auto put = [&](int row, int column, std::uint8_t grey, std::uint8_t alpha) {
        if (row < 0 || row >= height)
            return;
        uchar* p = data + std::ptrdiff_t(row) * stride + std::ptrdiff_t(column) * 4;
        // Premultiplied: no component above the coverage.
        const std::uint8_t g = std::min(grey, alpha);
        p[0] = p[1] = p[2] = g;
        p[3] = alpha;
    };
    // Band column i reads silhouette column i - kSideMargin. Alpha falls and grey rises linearly
    // with the gap: gap 0 gives alpha 255 and grey 0, gap 40 gives 128 and 128, and gap 80 or
    // more, like any margin column, gives alpha 0.
    for (int i = 0; i < width; ++i) {
        const int x = i - kSideMargin;
        double a = 0;
        double g = 0;
        if (i >= kSideMargin && x < w && gaps[std::size_t(x)] <= kReach) {
            const double gap = gaps[std::size_t(x)];
            a = std::round(255 * (1 - gap / kReach));
            g = std::round(255 * gap / kReach);
        }
        const std::uint8_t alpha = clampByte(a);
        // End columns are the left margin with the first ten silhouette columns, and the last ten
        // silhouette columns with the right margin. Every other column gets five rows centred on
        // height / 2, which are rows 8 to 12 in a band 20 high.
        const bool endColumn = i < 15 || x > w - 11;
        if (!endColumn) {
            for (int row = mid - 2; row <= mid + 2; ++row)
                put(row, i, clampByte(g), alpha);
            continue;
        }
        // k counts silhouette columns in from the nearer end. Margin columns have k below 0 and
        // get no row, k = 0 gets only the middle row, and k from 1 to 9 gets three rows.
        const int k = i <= 14 ? x : w - 1 - x;
        // With k = 5 and a column grey of 0, the three rows get 64, 32 and 48, each then capped at
        // the column's alpha by put.
        for (int row = mid - 1; row <= mid + 1; ++row) {
            if (std::abs(row - mid) > k)
                continue;
            // Each row's grey follows from the one above it; kept within a byte rather than wrapped.
            g = std::clamp(std::round((128 - g) * (1 - k / 10.0)), 0.0, 255.0);
            put(row, i, clampByte(g), alpha);
        }
    }
    return band.makeImage();
}

void KXContactShadowLayer::updateContactShadowContents() {
    updateFrame();
    KXGraphLayer* layer = graphLayer();
    if (!m_graph || !layer)
        return;
    const kx::Rect r = roundedGraphRect();
    const kx::Size lf = layer->frame().size;
    const int W = int(lf.width);
    const int H = int(lf.height);
    const int W2 = int(bounds().size.width);
    const int H2 = int(bounds().size.height);

    std::vector<int> gaps;
    if (W > 0 && H > 0) {
        kx::BitmapContext silhouette(W, H, kx::BitmapContext::Kind::AlphaOnly);
        if (silhouette.isValid()) {
            // The bitmap is turned by the graph's angle about its centre. It is then shifted by
            // half of what the graph layer's frame exceeds the rounded rectangle by, and only then
            // is the layer tree rendered into it.
            silhouette.translate(W / 2.0, H / 2.0);
            silhouette.rotate(m_graph->angle());
            silhouette.translate(-W / 2.0, -H / 2.0);
            silhouette.translate((lf.width - r.size.width) / 2, (lf.height - r.size.height) / 2);
            layer->renderInContext(silhouette);
            gaps = columnGaps(silhouette.makeImage());
        }
    }
    // A silhouette of no size paints nothing: every column counts as empty.
    if (gaps.empty())
        gaps.assign(std::size_t(std::max(W, 0)), kEmptyColumn);

    if (W2 <= 0 || H2 <= 0 || double(W2) * H2 > double(kx::Image::maximumPixelCount)) {
        std::fputs("Memory not allocated!\n", stderr);
        return;
    }
    const kx::Image band = bandImage(gaps, W2, H2);
    if (band.isNull()) {
        std::fputs("Context not created!\n", stderr);
        return;
    }
    // The unblurred band is set first, so it stays as the contents when no blur filter exists or
    // the blurred copy cannot be drawn.
    setContents(band);
    const kx::FilterPtr blur = kx::Filter::filterWithName(QStringLiteral("CIGaussianBlur"));
    if (!blur)
        return;
    blur->setInputValue(QStringLiteral("inputRadius"), kx::Value(3.0));
    const kx::FilterImage blurred = blur->apply(kx::FilterImage(band));
    kx::BitmapContext result(W2, H2);
    if (!result.isValid() || blurred.isNull()) {
        std::fputs("Context not created!\n", stderr);
        return;
    }
    // Placed where the blur put it, so the band stays centred and spreads into its margins.
    result.drawImage(kx::Rect(blurred.origin, kx::Size(blurred.image.width(), blurred.image.height())),
                     blurred.image);
    setContents(result.makeImage());
}
