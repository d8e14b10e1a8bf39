/*
 * Keeps, per layer, a finished picture and a cast shadow in device pixels, and tells a later
 * drawing whether either still serves it. subtreeDrawingState flattens what drawing reads of a
 * layer tree, depth first, into a vector that is compared whole to decide reuse. The constructors
 * and destructors of both kept types add and subtract their image bytes in process-wide atomic
 * totals, and their mayKeep checks those totals before anything new is kept.
 */
#include "platform/layers/layer_render_cache.h"

#include "platform/layers/layer.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

namespace kx {

namespace {

// One picture at most this many pixels (a layer larger than that on screen is drawn where it shows), and all
// pictures together at most this many bytes (further layers are then drawn anew each time).
constexpr double kMaxPicturePixels = 4.0 * 1024 * 1024;
constexpr std::int64_t kMaxKeptBytes = std::int64_t(128) * 1024 * 1024;

// Balanced only while `picture` keeps the size it was constructed with, since the destructor
// subtracts whatever the picture then holds.
std::atomic<std::int64_t> g_keptBytes{0};

// All kept cast shadows together at most this many bytes.
constexpr std::int64_t kMaxKeptShadowBytes = std::int64_t(96) * 1024 * 1024;
std::atomic<std::int64_t> g_keptShadowBytes{0};

std::int64_t castShadowBytes(const QImage& coverage, const Image& shadow) {
    return std::int64_t(coverage.sizeInBytes()) + (shadow.isNull() ? 0 : std::int64_t(shadow.qimage().sizeInBytes()));
}

std::int64_t pictureBytes(const Image& picture) {
    return std::int64_t(picture.qimage().sizeInBytes());
}

std::int64_t imageKey(const Image& image) {
    // A null image gives 0, the same as a default contentsKey.
    return image.isNull() ? 0 : image.qimage().cacheKey();
}

// Whether two numbers differ by a whole number, up to the rounding of the sums that placed them.
bool wholeApart(double a, double b) {
    // Example: 10.5 and 7.5 give 3, so true; 10.25 and 7.5 give 2.75, so false; NaN or infinite
    // differences give false.
    const double d = a - b;
    return std::isfinite(d) && std::fabs(d - std::round(d)) < 1e-7;
}

}  // namespace

void appendDrawingState(const Layer& layer, bool root, std::vector<LayerDrawingState>& states);

void appendDrawingState(const Layer& layer, bool root, std::vector<LayerDrawingState>& states) {
    LayerDrawingState state;
    // The root keeps default placement and opacity, so moving or fading it does not invalidate its
    // picture.
    if (!root) {
        state.placement = layer.transformToSuperlayer();
        state.opacity = layer.m_opacity;
        state.hidden = layer.m_hidden || layer.m_opacity <= 0;
    }
    state.bounds = layer.m_bounds;
    // A hidden layer records only placement, opacity and bounds, and its sublayers are skipped, so
    // changes inside it never invalidate a picture.
    if (!state.hidden) {
        state.masksToBounds = layer.m_masksToBounds;
        state.background = layer.m_backgroundColor;
        state.contentsFromDisplay = layer.m_contentsFromDisplay;
        state.contentsKey = imageKey(layer.m_contentsFromDisplay ? layer.m_paintedContents : layer.m_contents);
        state.contentsArea = layer.m_contentsFromDisplay ? layer.paintedArea() : layer.m_bounds;
        state.shadowColor = layer.m_shadowColor;
        state.shadowOpacity = layer.m_shadowOpacity;
        state.shadowOffset = layer.m_shadowOffset;
        state.shadowRadius = layer.m_shadowRadius;
        state.shadowPath = layer.m_shadowPath;
        // With the count, two differently shaped trees whose flattened lists of layer states match
        // still compare unequal.
        state.sublayerCount = layer.m_sublayers.size();
    }
    states.push_back(std::move(state));
    // `state` has been moved from, so the pushed copy is read.
    if (states.back().hidden)
        return;
    for (const std::shared_ptr<Layer>& sublayer : layer.m_sublayers)
        appendDrawingState(*sublayer, false, states);
}

std::vector<LayerDrawingState> subtreeDrawingState(const Layer& layer) {
    std::vector<LayerDrawingState> states;
    appendDrawingState(layer, true, states);
    return states;
}

LayerRenderCache::LayerRenderCache(std::vector<LayerDrawingState> s, const AffineTransform& t, const Rect& b,
                                   Image p)
    : subtree(std::move(s)), ctm(t), box(b), picture(std::move(p)) {
    g_keptBytes += pictureBytes(picture);
}

LayerRenderCache::~LayerRenderCache() {
    g_keptBytes -= pictureBytes(picture);
}

std::optional<Rect> LayerRenderCache::placedBox(const std::vector<LayerDrawingState>& s,
                                                const AffineTransform& t) const {
    // The linear part must match exactly and the move must be whole pixels; the subtree is
    // compared field by field through the defaulted ==.
    if (t.a != ctm.a || t.b != ctm.b || t.c != ctm.c || t.d != ctm.d || !wholeApart(t.tx, ctm.tx) ||
        !wholeApart(t.ty, ctm.ty) || s != subtree)
        return std::nullopt;
    // Example: kept tx 3.5 and new tx 13.5 move the box 10 pixels right.
    return box.offsetBy(std::round(t.tx - ctm.tx), std::round(t.ty - ctm.ty));
}

bool LayerRenderCache::mayKeep(double pixels) {
    // Four bytes a pixel: 2048 × 2048 is exactly the per-picture limit and adds 16 MiB to the
    // total.
    return pixels <= kMaxPicturePixels && g_keptBytes.load() + std::int64_t(pixels * 4) <= kMaxKeptBytes;
}

std::int64_t LayerRenderCache::keptBytes() {
    return g_keptBytes.load();
}

CastShadowMemo::CastShadowMemo(const AffineTransform& t, const Rect& b, std::uint64_t d, QImage c, double bl,
                               const Color& k, Image s)
    : ctm(t), box(b), coverageDigest(d), coverage(std::move(c)), blur(bl), color(k), shadow(std::move(s)) {
    g_keptShadowBytes += castShadowBytes(coverage, shadow);
}

CastShadowMemo::~CastShadowMemo() {
    g_keptShadowBytes -= castShadowBytes(coverage, shadow);
}

std::uint64_t CastShadowMemo::digest(const QImage& coverage) {
    std::uint64_t h = std::hash<std::string_view>{}(std::string_view());
    const auto mix = [&h](std::uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::uint64_t(coverage.width()));
    mix(std::uint64_t(coverage.height()));
    // Each row hashes only `width` bytes, leaving out any padding at the end of the scan line;
    // this relies on one byte a pixel.
    for (int row = 0; row < coverage.height(); ++row)
        mix(std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(coverage.constScanLine(row)),
                                                           std::size_t(coverage.width()))));
    return h;
}

Image CastShadowMemo::shadowFor(const AffineTransform& t, const Rect& b, const QImage& c, std::uint64_t d, double bl,
                                const Color& k) const {
    // Any differing input, or no kept shadow, gives a null image.
    if (bl != blur || k != color || t.a != ctm.a || t.b != ctm.b || t.c != ctm.c || t.d != ctm.d ||
        !wholeApart(t.tx, ctm.tx) || !wholeApart(t.ty, ctm.ty) || shadow.isNull())
        return {};
    const Rect kept = box.offsetBy(std::round(t.tx - ctm.tx), std::round(t.ty - ctm.ty));
    // Same box and same digest: the whole kept shadow serves as it is.
    if (kept == b && d == coverageDigest)
        return shadow;
    // Cutting a part needs the coverage bytes, which are kept only for a shadow of part of a
    // layer.
    if (coverage.isNull() || c.format() != coverage.format())
        return {};
    // Whole pixels: the offsets into the kept images.
    const double left = b.minX() - kept.minX(), top = kept.maxY() - b.maxY();
    // Rows run top-down while boxes are y up, so `top` is measured from maxY. Example: kept minX
    // 100 and maxY 500 with b at minX 130 and maxY 460 give left 30 and top 40.
    if (left < 0 || top < 0 || left + c.width() > coverage.width() || top + c.height() > coverage.height() ||
        left != std::round(left) || top != std::round(top) || b.size.width != c.width() ||
        b.size.height != c.height())
        return {};
    const int x = int(left), y = int(top);
    for (int row = 0; row < c.height(); ++row) {
        // Any differing coverage byte means the content casts a different shadow there.
        if (std::memcmp(c.constScanLine(row), coverage.constScanLine(y + row) + x, std::size_t(c.width())) != 0)
            return {};
    }
    // The part of the shadow at the same offsets as the matched coverage.
    return Image(shadow.qimage().copy(x, y, c.width(), c.height()));
}

bool CastShadowMemo::mayKeep(double bytes) {
    // A negative size is refused.
    return bytes >= 0 && g_keptShadowBytes.load() + std::int64_t(bytes) <= kMaxKeptShadowBytes;
}

std::int64_t CastShadowMemo::keptBytes() {
    return g_keptShadowBytes.load();
}

}  // namespace kx
