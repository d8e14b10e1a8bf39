// Feeds arbitrary bytes to the reader of SVG files from other programs and draws what it read: reading and
// drawing must never crash, never read past the data and stay fast, whatever sizes, colours, style
// declarations, transforms or path data the document holds. It never hands a file to librsvg.
#include "images/svg_wide_reader.h"
#include "platform/gfx/bitmap_context.h"

#include <QByteArray>
#include <QtGlobal>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool installed = (qInstallMessageHandler(quiet), true);
    (void)installed;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const SVGWideReading reading = readWideSVG(bytes);
    // Every styled path comes from one element, and every element takes at least four bytes ("<g/>").
    if (reading.paths.size() > size / 4 + 1)
        std::abort();
    // A document that cannot be read to its end is left to the program's own reader, never to librsvg.
    if (reading.xmlError && !(reading.beyondOwnReader && reading.beyondWideReader))
        std::abort();
    const double w = reading.size.width, h = reading.size.height;
    if (std::isnan(w) || std::isnan(h) || w < 0 || h < 0)
        std::abort();
    // A document beyond the reading limits is no picture at all.
    if (reading.refused && (!reading.paths.empty() || w != 0 || h != 0))
        std::abort();

    kx::BitmapContext context(48, 48);
    // Upright in the bitmap, the picture's size fitted to it, as pictures are drawn.
    context.translate(0, 48);
    context.scale(1, -1);
    if (w > 0 && h > 0 && std::isfinite(48 / w) && std::isfinite(48 / h))
        context.scale(48 / w, 48 / h);
    for (const auto& path : reading.paths) {
        if (!path)
            std::abort();
        path->drawStyledPath(context);
    }
    return 0;
}
