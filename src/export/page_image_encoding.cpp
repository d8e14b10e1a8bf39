/*
 * Turns a rendered page into the bytes of a bitmap file and decides what resolution the file
 * records. GIF goes to its own encoder. Every other type is converted to a 32-bit format, stamped
 * with its resolution and written through QImageWriter into an in-memory buffer.
 */
#include "export/page_image_encoding.h"

#include "model/canvas.h"
#include "model/page_size.h"
#include "export/export_choices.h"
#include "export/gif_encoding.h"
#include "images/white_flattening.h"

#include <QBuffer>
#include <QImageWriter>

#include <cmath>

int exportResolutionOfPage(const KXCanvas& page) {
    const KXSize* size = page.pageSize();
    if (!size || size->unit() == KXSizeUnitPixel || size->dpi() <= 0)
        return 72;
    return int(size->dpi());
}

// Unlike exportResolutionOfPage, the unit is ignored here: a pixel-measured page with a dpi still
// uses that dpi.
int pdfResolutionOfPage(const KXCanvas& page) {
    const KXSize* size = page.pageSize();
    return size && size->dpi() > 0 ? int(size->dpi()) : 72;
}

namespace {

QByteArray formatName(BitmapFileType type) {
    switch (type) {
    case BitmapFileType::JPEG: return "jpeg";
    case BitmapFileType::TIFF: return "tiff";
    case BitmapFileType::BMP: return "bmp";
    case BitmapFileType::GIF: return "gif";
    case BitmapFileType::PNG: return "png";
    }
    // Reached only for a value outside the enumerators, which falls back to JPEG.
    return "jpeg";
}

}  // namespace

QByteArray encodePageImage(const QImage& image, BitmapFileType type, int quality, int dotsPerInch, QString* error) {
    // Qt writes no GIF; giflib does (a GIF records no resolution).
    if (type == BitmapFileType::GIF)
        return encodeGif(image, error);
    // JPEG and BMP hold no transparency: the page goes in laid on white, as it shows on paper.
    QImage source = (type == BitmapFileType::JPEG || type == BitmapFileType::BMP)
                        ? kx::flattenOnWhite(image).convertToFormat(QImage::Format_RGB32)
                        : image.convertToFormat(QImage::Format_ARGB32);
    // Qt stores resolution per metre: 300 dpi / 0.0254 = 11811.02, rounded to 11811.
    const int dotsPerMeter = int(std::lround(dotsPerInch / 0.0254));
    source.setDotsPerMeterX(dotsPerMeter);
    source.setDotsPerMeterY(dotsPerMeter);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, formatName(type));
    if (type == BitmapFileType::JPEG)
        writer.setQuality(clampedQuality(quality));
    if (type == BitmapFileType::TIFF)
        writer.setCompression(1);  // LZW: lossless and much smaller than raw strips
    // A null source is reported with its own reason, since the writer's error string would not
    // explain it.
    if (source.isNull() || !writer.write(source)) {
        if (error)
            *error = source.isNull() ? QStringLiteral("the page gave no picture") : writer.errorString();
        return {};
    }
    return bytes;
}
