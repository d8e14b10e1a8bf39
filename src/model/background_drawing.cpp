// Drawing of fills: colours, gradients and images into a rectangle at a zoom.
#include "model/background.h"

#include "images/geometry_utilities.h"
#include "images/image_cache.h"

#include <cmath>

namespace {

// The angle read modulo 360 into 0 ≤ a < 360; a value that is not a number reads as 0.
double normalizedDegrees(double angle) {
    // Infinite or NaN angles read as 0, because fmod would give NaN for them.
    if (!std::isfinite(angle))
        return 0;
    double a = std::fmod(angle, 360.0);
    if (a < 0)
        a += 360;
    // Adding 360 to a tiny negative remainder can round to exactly 360 (−1e-20 + 360), so that
    // angle reads as 0.
    return a < 360 ? a : 0;
}

float tangentOfDegrees(double degrees) {
    return std::tan(float(degreesToRadians(degrees)));
}

}  // namespace

kx::Point KXBackground::endPointOfRect(const kx::Rect& rect, double angle) const {
    const double mx = rect.midX(), my = rect.midY();
    const double maxX = rect.maxX(), maxY = rect.maxY();
    // This is the angle from the centre to the corner (maxX, 0). The rectangle must sit at the
    // origin, because mx and my serve as half-width and half-height. For a 200×100 rectangle it is
    // atan(50/100) ≈ 26.57°.
    const float diagonal = float(radiansToDegrees(std::atan(float(my / mx))));
    const float complement = 90.0f - diagonal;
    const double a = normalizedDegrees(angle);
    // Below 90°, an angle before the corner angle leaves through the right edge and any later one
    // through the top edge (y = 0). For 200×100, 10° gives (200, 50 − 100·0.176) ≈ (200, 32.4) and
    // 45° gives (150, 0).
    if (a < 90) {
        const float t = tangentOfDegrees(a);
        if (a < diagonal)
            return kx::Point(maxX, my - mx * t);
        return kx::Point(mx + my / t, 0);
    }
    // From 90° the roles swap: the ray meets the top edge until the complement of the corner
    // angle, then the left edge.
    if (a < 180) {
        const double b = a - 90;
        const float t = tangentOfDegrees(b);
        if (b < complement)
            return kx::Point(mx - my * t, 0);
        return kx::Point(0, my - mx / t);
    }
    // From 180° the ray meets the left edge, then the bottom edge (y = maxY).
    if (a < 270) {
        const double b = a - 180;
        const float t = tangentOfDegrees(b);
        if (b < diagonal)
            return kx::Point(0, my + mx * t);
        return kx::Point(mx - my / t, maxY);
    }
    // From 270° the ray meets the bottom edge, then the right edge.
    const double b = a - 270;
    const float t = tangentOfDegrees(b);
    if (b < complement)
        return kx::Point(mx + my * t, maxY);
    return kx::Point(maxX, my + mx / t);
}

kx::Image KXBackground::imageForDrawing(const kx::Size& areaSize) const {
    // The pre-scaled tile, which refreshBitmap builds only in tile mode, takes precedence over the
    // cache.
    if (!m_renderTexture.isNull())
        return m_renderTexture;
    KXCacheManager& cache = KXCacheManager::cacheManager();
    if (m_fillType == KXFillTypeImage)
        return m_imagePath.isEmpty() ? kx::Image() : cache.imageWithPath(m_imagePath, areaSize);
    // Any fill type other than colour and image draws the custom image.
    if (m_customImagePath.isEmpty())
        return kx::Image();
    // Tiles ask the cache for 400×400 whatever the area; the other placements ask for the area's
    // size.
    const kx::Size asked = m_imageType == KXImageTypeTile ? kx::Size(400, 400) : areaSize;
    return cache.imageWithPath(m_customImagePath, asked);
}

void KXBackground::drawInContext(kx::BitmapContext& context, const kx::Rect& rect, double zoom) const {
    // standardized makes a negative width or height positive. Empty or infinite frames return
    // before any state is saved.
    const kx::Rect frame = rect.standardized();
    if (frame.isEmpty() || !std::isfinite(frame.width()) || !std::isfinite(frame.height()))
        return;
    const double width = frame.width(), height = frame.height();
    const kx::Rect area(0, 0, width, height);

    // The saved state is restored at the end, so the translation, clip and quality settings do not
    // leak to the caller.
    context.saveGState();
    context.translate(frame.minX(), frame.minY());
    context.clipToRect(area);

    if (m_fillType != KXFillTypeColor) {
        const kx::Image image = imageForDrawing(area.size);
        if (!image.isNull()) {
            const double iw = image.width(), ih = image.height();
            switch (m_imageType) {
            case KXImageTypeTile: {
                // The tile scales with the zoom: a 100×100 image at zoom 0.5 gives 50×50 tiles
                // repeated across a 300×200 area.
                const kx::Rect tile(0, 0, zoom * iw, zoom * ih);
                // A tile of less than a pixel would be repeated beyond counting for nothing visible:
                // such a tile is drawn once.
                const bool tiles = tile.width() >= 1 && tile.height() >= 1 &&
                                   (width > tile.width() || height > tile.height());
                // A tile covering the whole area, such as 400×400 over 300×200, is drawn once at
                // the origin and clipped.
                if (tiles)
                    context.drawTiledImage(tile, image);
                else if (tile.width() > 0 && tile.height() > 0 && std::isfinite(tile.width() + tile.height()))
                    context.drawImage(tile, image);
                break;
            }
            case KXImageTypeStretch:
                context.drawImage(area, image);
                break;
            case KXImageTypeStretchCrop: {
                const kx::Size cover = aspectFillSize(kx::Size(iw, ih), area.size);
                context.setInterpolationQuality(kx::InterpolationQuality::High);
                context.setShouldAntialias(true);
                // The excess is split evenly on each side, so 400×200 over 300×200 starts at x =
                // −50.
                context.drawImage(kx::Rect(-(cover.width - width) / 2, -(cover.height - height) / 2, cover.width,
                                           cover.height),
                                  image);
                break;
            }
            default:
                break;  // an unknown placement draws nothing
            }
        }
    } else if (m_colorType == KXColorTypeSolid) {
        context.setFillColor(m_color1);
        context.fillRect(area);
    } else {
        // Both ends extend, so the area past the outer stops takes their colours.
        const unsigned extend = kx::GradientDrawsBeforeStart | kx::GradientDrawsAfterEnd;
        const double mx = area.midX(), my = area.midY();
        const auto drawLinear = [&](const kx::Gradient& g) {
            const kx::Point end = endPointOfRect(area, m_fillAngle);
            // The start point is the end mirrored through the centre: a 200×100 area at 0° runs
            // from (0, 50) to (200, 50).
            context.drawLinearGradient(g, kx::Point(2 * mx - end.x, 2 * my - end.y), end, extend);
        };
        // Any other colour type draws the multi-stop gradient; a gradient type that is neither
        // linear nor radial then draws nothing.
        if (m_colorType == KXColorTypeGradient) {
            drawLinear(gradient());
        } else if (m_gradientType == KXGradientTypeRadial) {
            // Half the diagonal lets the last stop reach the corners: for 200×100, √(100² + 50²) ≈
            // 111.8.
            const double radius = double(std::sqrt(float(mx * mx + my * my)));
            context.drawRadialGradient(advancedGradient(), kx::Point(mx, my), 1, kx::Point(mx, my), radius, extend);
        } else if (m_gradientType == KXGradientTypeLinear) {
            drawLinear(advancedGradient());
        }
    }
    context.restoreGState();
}
