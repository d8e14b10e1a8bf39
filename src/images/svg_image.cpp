#include "images/svg_image.h"

#include "images/program_modules.h"
#include "images/svg_embedded_pictures.h"
#include "images/svg_parser.h"
#include "images/svg_rendering.h"
#include "images/svg_wide_reader.h"
#include "platform/foundation/bounded_read.h"
#include "platform/foundation/bundle.h"
#include "platform/gfx/bitmap_context.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

std::shared_ptr<KXSVGImage> imageFromParser(KXSVGParser& parser) {
    parser.parseSVGDocument();
    auto image = std::make_shared<KXSVGImage>();
    image->setStyledPaths(parser.paths());
    image->setSize(parser.viewBox().size);
    image->setScale(1);
    return image;
}

bool isFinite(double v) {
    return std::isfinite(v);
}

// Whether a picture of that size can be drawn at all: both sides finite and positive, neither so small that
// no scale brings it to a pixel, and the longer at most as many times the shorter as an image may hold pixels.
bool isDrawablePictureSize(const kx::Size& size) {
    const double w = size.width, h = size.height;
    if (!(w > 0 && h > 0 && isFinite(w) && isFinite(h) && isFinite(1 / w) && isFinite(1 / h)))
        return false;
    return std::max(w, h) / std::min(w, h) <= double(kx::Image::maximumPixelCount);
}

// Largest side, in pixels, that librsvg is asked to draw a picture at.
constexpr int kLargestLibrarySide = 16384;
// Drawings of a librsvg picture up to this many pixels are kept for the next draw at the same size; larger ones,
// as for printing, are drawn again each time from the document already read.
constexpr double kLargestKeptLibraryDrawing = 4096.0 * 4096.0;

}  // namespace

// A document librsvg read, with its last drawing. Pictures are drawn on worker threads as well as the main
// thread: the lock keeps one thread at a time on the handle and the kept drawing.
class KXSVGImage::LibraryDocument {
public:
    LibraryDocument(const KXSvgRendering* rendering, void* handle) : m_rendering(rendering), m_handle(handle) {}
    ~LibraryDocument() { m_rendering->closeDocument(m_handle); }
    LibraryDocument(const LibraryDocument&) = delete;
    LibraryDocument& operator=(const LibraryDocument&) = delete;

    // The document stretched over width x height pixels; null when librsvg cannot draw it.
    QImage drawing(int width, int height) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_drawn && m_drawing.width() == width && m_drawing.height() == height)
            return m_drawing;
        QImage drawing = m_rendering->renderDocument(m_handle, width, height);
        if (double(width) * height <= kLargestKeptLibraryDrawing) {
            m_drawing = drawing;
            m_drawn = true;
        } else {
            m_drawing = QImage();
            m_drawn = false;
        }
        return drawing;
    }

private:
    const KXSvgRendering* const m_rendering;
    void* const m_handle;
    std::mutex m_mutex;
    QImage m_drawing;
    bool m_drawn = false;
};

// Reads data the way its content asks for: the program's own reader, the wider reader, or librsvg.
std::shared_ptr<KXSVGImage> KXSVGImage::imageFromData(const std::optional<QByteArray>& data) {
    if (data) {
        SVGWideReading wide = readWideSVG(*data);
        if (wide.refused)
            return std::make_shared<KXSVGImage>();  // a damaged picture: no size, nothing drawn
        // Broken XML keeps the program's own reader, which draws what came before the error.
        if (wide.beyondOwnReader && !wide.xmlError) {
            if (wide.beyondWideReader && !wide.declaresEntities) {
                // librsvg decodes what the document embeds itself: embedded data beyond the program's bounds
                // makes it a damaged picture.
                if (!kx::svgEmbeddedPicturesWithinBounds(*data))
                    return std::make_shared<KXSVGImage>();
                if (const KXSvgRendering* rendering = svgRendering()) {
                    if (void* handle = rendering->openDocument(*data)) {
                        auto document = std::make_shared<LibraryDocument>(rendering, handle);
                        const QSizeF size = rendering->documentSize(handle);
                        auto image = std::make_shared<KXSVGImage>();
                        if (isDrawablePictureSize(kx::Size(size.width(), size.height()))) {
                            image->m_document = std::move(document);
                            image->setSize(kx::Size(size.width(), size.height()));
                        }
                        return image;
                    }
                }
            }
            auto image = std::make_shared<KXSVGImage>();
            image->setStyledPaths(std::move(wide.paths));
            if (isDrawablePictureSize(wide.size))
                image->setSize(wide.size);
            return image;
        }
    }
    KXSVGParser parser = data ? KXSVGParser(*data) : KXSVGParser::initWithSVGDocument(QString());
    return imageFromParser(parser);
}

std::shared_ptr<KXSVGImage> KXSVGImage::imageWithContentsOfFile(const QString& path) {
    return imageFromData(kx::readRegularFile(path, KXSVGParser::maximumFileBytes));
}

std::shared_ptr<KXSVGImage> KXSVGImage::imageWithSVGData(const QByteArray& data) {
    return imageFromData(data);
}

std::shared_ptr<KXSVGImage> KXSVGImage::imageNamed(const QString& name) {
    return imageWithContentsOfFile(kx::Bundle::main().pathForResource(name, QStringLiteral("svg")));
}

void KXSVGImage::drawInContext(kx::BitmapContext& context) const {
    if (isDrawnByLibrary()) {
        drawDocument(context);
        return;
    }
    context.saveGState();
    context.scale(m_scale, m_scale);
    for (const auto& element : m_styledPaths) {
        if (element)
            element->drawStyledPath(context);
    }
    context.restoreGState();
}

void KXSVGImage::drawInRect(kx::BitmapContext& context, const kx::Rect& rect) const {
    const double w = m_size.width, h = m_size.height;
    if (!(w != 0 && h != 0 && isFinite(w) && isFinite(h)) || !isFinite(rect.origin.x) || !isFinite(rect.origin.y) ||
        !isFinite(rect.size.width) || !isFinite(rect.size.height) || rect.isNull())
        return;
    context.saveGState();
    context.translate(rect.origin.x, rect.origin.y + rect.size.height);
    context.scale(rect.size.width / w, -rect.size.height / h);
    drawInContext(context);
    context.restoreGState();
}

void KXSVGImage::drawAtPoint(kx::BitmapContext& context, const kx::Point& point) const {
    drawInRect(context, kx::Rect(point, m_size));
}

kx::Image KXSVGImage::image() const {
    const double w = std::ceil(m_size.width * m_scale);
    const double h = std::ceil(m_size.height * m_scale);
    if (!(w >= 1 && h >= 1) || w * h > double(kx::Image::maximumPixelCount))
        return kx::Image();
    const int width = int(w), height = int(h);
    kx::BitmapContext context(width, height);
    if (!context.isValid())
        return kx::Image();
    // The picture's y axis runs downward from the image's top edge.
    context.translate(0, height);
    context.scale(1, -1);
    drawInContext(context);
    const kx::Image result = context.makeImage();
    const kx::Size pointSize(m_size.width * m_scale, m_size.height * m_scale);
    return pointSize == result.pixelSize() ? result : result.withPointSize(pointSize);
}

void KXSVGImage::drawDocument(kx::BitmapContext& context) const {
    const double w = m_size.width * m_scale, h = m_size.height * m_scale;
    if (!context.isValid() || !(w > 0 && h > 0) || !isFinite(w) || !isFinite(h))
        return;
    // Drawn at the pixel size the picture covers in the context, within what an image may hold.
    const kx::AffineTransform ctm = context.ctm();
    double pixelsWide = std::ceil(std::hypot(ctm.a, ctm.b) * w), pixelsHigh = std::ceil(std::hypot(ctm.c, ctm.d) * h);
    if (!(pixelsWide >= 1 && pixelsHigh >= 1))
        return;
    const double shrink = std::min({1.0, kLargestLibrarySide / pixelsWide, kLargestLibrarySide / pixelsHigh,
                                    std::sqrt(double(kx::Image::maximumPixelCount) / (pixelsWide * pixelsHigh))});
    pixelsWide = std::max(1.0, std::floor(pixelsWide * shrink));
    pixelsHigh = std::max(1.0, std::floor(pixelsHigh * shrink));
    const QImage drawn = m_document->drawing(int(pixelsWide), int(pixelsHigh));
    if (drawn.isNull())
        return;
    // The image's top row goes along the file's y = 0, whichever way the context's y axis runs.
    context.saveGState();
    context.translate(0, h);
    context.scale(1, -1);
    context.drawImage(kx::Rect(0, 0, w, h), kx::Image(drawn));
    context.restoreGState();
}

const KXSvgRendering* svgRendering() {
    static const KXSvgRendering* const rendering =
        programModuleTable<KXSvgRendering>("svg", kSvgRenderingSymbol, "SVG files are drawn by the program's own reader only");
    return rendering;
}
