/*
 * Draws two textured backdrop layers, a one-line text layer, and a header subclass of that text
 * layer. Both texture layers fetch their JPEG through keptTexture, a mutex-guarded cache shared by
 * every thread that draws. They pass the texture to tileFromTop, which anchors a grid of tiles at
 * the top-left corner of the bounds and draws only the tiles that meet the clipped area. The text
 * layer marks itself for redraw on every setter and draws through a mirrored QPainter; the header
 * fills its rule and then defers to that text drawing.
 */
#include "page_layers/backdrop_layers.h"

#include "images/image_loading.h"
#include "platform/foundation/bundle.h"
#include "platform/gfx/bitmap_context.h"
#include "platform/layers/layer_transaction.h"

#include <QFont>
#include <QFontMetricsF>
#include <QMutex>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Loaded once and kept; a missing resource is looked for again next time.
kx::Image keptTexture(const QString& name) {
    // The lock guards the shared map, as both texture layers report that they display
    // concurrently; operator[] creates a null entry for a name not yet seen, which the null test
    // below catches.
    static QMutex lock;
    static std::map<QString, kx::Image> kept;
    QMutexLocker locker(&lock);
    kx::Image& image = kept[name];
    if (image.isNull()) {
        const QString path = kx::Bundle::main().pathForResource(name, QStringLiteral("jpg"));
        if (!path.isEmpty())
            image = loadImageFromFile(path);
    }
    return image;
}

// Tiles of the image's pixel size laid from the top-left corner of the bounds, rightwards and down, each
// upright, over whatever of the bounds the clip lets show.
void tileFromTop(kx::BitmapContext& context, const kx::Rect& bounds, const kx::Image& image) {
    if (image.isNull() || bounds.isEmpty())
        return;
    const double w = image.width(), h = image.height();
    const kx::Rect area = bounds.intersected(context.clipBoundingBox());
    if (area.isEmpty())
        return;
    // Index of the first tile that reaches the area; rows count downwards from the top edge, since
    // y grows upwards. Example: with 100 by 100 tiles, bounds (0, 0, 250, 250) and an area
    // starting at x 130, firstColumn is floor(130 / 100) = 1, so column 0 is skipped.
    const auto first = [](double from, double start, double step) { return std::floor((from - start) / step); };
    const double firstColumn = first(area.minX(), bounds.minX(), w);
    const double firstRow = first(bounds.maxY() - area.maxY(), 0, h);
    // Rows run while a tile's top edge lies above the area's bottom; over the full 250-point area,
    // rows 0 to 2 have tops 250, 150 and 50, and their tiles sit at y 150, 50 and -50, the last
    // one left for the clip to cut.
    for (double row = firstRow; bounds.maxY() - row * h > area.minY(); ++row) {
        for (double column = firstColumn; bounds.minX() + column * w < area.maxX(); ++column)
            context.drawImage({bounds.minX() + column * w, bounds.maxY() - (row + 1) * h, w, h}, image);
    }
}

}  // namespace

KXShadowLayer::KXShadowLayer() {
    setNeedsDisplayOnBoundsChange(true);
    setNeedsDisplay();
}

kx::Image KXShadowLayer::texture() {
    return keptTexture(QStringLiteral("canvasBK"));
}

void KXShadowLayer::drawInContext(kx::BitmapContext& context) {
    kx::LayerTransaction transaction;
    context.saveGState();
    // Tiles are still laid from the full bounds, so the inset only leaves a one-point edge undrawn
    // and does not shift the grid.
    context.clipToRect(bounds().insetBy(1, 1));
    tileFromTop(context, bounds(), texture());
    context.restoreGState();
}

KXPreviewLayer::KXPreviewLayer() {
    setNeedsDisplayOnBoundsChange(true);
    setNeedsDisplay();
}

kx::Image KXPreviewLayer::texture() {
    return keptTexture(QStringLiteral("previewBK"));
}

void KXPreviewLayer::drawInContext(kx::BitmapContext& context) {
    kx::LayerTransaction transaction;
    context.saveGState();
    tileFromTop(context, bounds(), texture());
    context.restoreGState();
}

KXTextLayer::KXTextLayer() : m_foregroundColor(kx::Color::srgb(1, 1, 1, 1)) {
    // Unlike the texture layers, nothing is drawn until a setter or a bounds change asks for it.
    setNeedsDisplayOnBoundsChange(true);
}

void KXTextLayer::setString(const QString& string) {
    m_string = string;
    setNeedsDisplay();
}

void KXTextLayer::setFontName(const QString& name) {
    m_fontName = name;
    setNeedsDisplay();
}

void KXTextLayer::setFontSize(double size) {
    m_fontSize = size;
    setNeedsDisplay();
}

void KXTextLayer::setForegroundColor(const kx::Color& color) {
    m_foregroundColor = color;
    setNeedsDisplay();
}

void KXTextLayer::drawInContext(kx::BitmapContext& context) {
    // Written as !(size > 0) so that a NaN size is turned away too.
    if (m_string.isEmpty() || !(m_fontSize > 0))
        return;
    const kx::Rect b = bounds();
    QFont font(m_fontName.isEmpty() ? QStringLiteral("DejaVu Sans") : m_fontName);
    // Rounded and held at 1 or more, so a size of 0.3 gives a 1-pixel font rather than 0.
    font.setPixelSize(std::max(1, int(std::lround(m_fontSize))));
    // Converted first because QColor::fromRgbF takes sRGB components.
    const kx::Color color = m_foregroundColor.convertedTo(kx::ColorSpace::SRGB);
    context.drawWithPainter([&](QPainter& painter) {
        // The painter's space is y up: mirror about the top edge so that the text stands upright.
        painter.translate(b.origin.x, b.maxY());
        painter.scale(1, -1);
        painter.setFont(font);
        painter.setPen(QColor::fromRgbF(float(color.red()), float(color.green()), float(color.blue()),
                                        float(color.alpha())));
        const QFontMetricsF metrics(font);
        // With y now growing downwards from the top edge, a baseline at the ascent puts the top of
        // the text on that edge.
        painter.drawText(QPointF(0, metrics.ascent()), m_string);
    });
}

void KXTemplateHeaderLayer::drawInContext(kx::BitmapContext& context) {
    const kx::Rect b = bounds();
    context.saveGState();
    context.setFillColor(kx::Color::srgb(1, 1, 1, 1));
    // The rule sits at origin.y, the bottom edge in this y-up space, and is painted before the
    // text so that the text lies over it; the saved state keeps the white fill from staying on the
    // context.
    context.fillRect({b.origin.x, b.origin.y, b.size.width - 20, 1});
    context.restoreGState();
    KXTextLayer::drawInContext(context);
}
