#include "images/image_loading.h"

#include "images/area_downscaler.h"
#include "images/bitmap_contexts.h"
#include "images/bitmap_headers.h"
#include "images/color_management.h"
#include "images/decode_budget.h"
#include "images/geometry_utilities.h"
#include "images/image_file_types.h"
#include "images/jpeg_bands.h"
#include "images/png_decoding.h"
#include "images/svg_image.h"
#include "platform/foundation/bundle.h"
#include "platform/gfx/decoder_guards.h"
#include "platform/gfx/jpng.h"
#include "platform/gfx/pixel_memory.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>

namespace {

// The image in sRGB: pixels tagged with another RGB profile are converted; grey images keep their values.
void convertToSRGB(QImage& image) {
    const QColorSpace space = image.colorSpace();
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb))
        return;
    switch (image.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        break;
    default:
        break;
    }
    image.convertToColorSpace(QColorSpace::SRgb);
}

// The size Qt's JPEG reader decodes a picture of `stored` pixels to before it scales to `requested` (the whole
// picture when that is invalid): its decoder scales by eighths, to the smallest number of eighths that covers
// the size asked for.
QSize jpegDecodeSize(const QSize& stored, const QSize& requested) {
    if (!requested.isValid() || requested.isEmpty() || stored.isEmpty())
        return stored;
    const double shrink = std::min(double(stored.width()) / requested.width(),
                                   double(stored.height()) / requested.height());
    const int eighths = std::clamp(int(std::ceil(8 / shrink)), 1, 8);
    return QSize(int((qint64(stored.width()) * eighths + 7) / 8), int((qint64(stored.height()) * eighths + 7) / 8));
}

// Memory for the JPEG reader to decode into: an image of the size it decodes to, made from memory mapped in
// one step (see zeroedImage) rather than page by page as the decoder first writes it. The reader decodes
// into an image handed to it when size and format match and makes its own otherwise, so a guess that misses
// costs nothing but the guess. Null for other formats.
QImage jpegDecodeTarget(QImageReader& reader, const QSize& stored, const QSize& requested) {
    if (!stored.isValid() || stored.isEmpty() || reader.format() != "jpeg")
        return {};
    const QImage::Format format = reader.imageFormat();
    if (format != QImage::Format_RGB32 && format != QImage::Format_Grayscale8)
        return {};
    const QSize size = jpegDecodeSize(stored, requested);
    return kx::zeroedImage(size.width(), size.height(), format);
}

// The logical screen a GIF file's header gives, which Qt's GIF decoder allocates as the image whatever its
// frames say (a side of 0 is left to the frames); invalid for other data.
QSize gifLogicalScreenSize(QIODevice* device) {
    if (!device)
        return {};
    const QByteArray header = device->peek(10);
    if (header.size() < 10 || !(header.startsWith("GIF87a") || header.startsWith("GIF89a")))
        return {};
    const auto byte = [&](int i) { return int(static_cast<unsigned char>(header[i])); };
    return QSize(byte(6) | byte(7) << 8, byte(8) | byte(9) << 8);
}

qint64 imageBytes(const QSize& size, qint64 bytesPerPixel) {
    return size.isValid() ? qint64(size.width()) * size.height() * bytesPerPixel : 0;
}

// The 32-bit word whose bytes in memory are the colour's R, G, B and A, from a QRgb (A, R, G, B from the
// most significant byte down).
inline quint32 argbToRgbaInMemory(QRgb argb) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return (argb & 0xff00ff00u) | ((argb >> 16) & 0xffu) | ((argb & 0xffu) << 16);
#else
    return (argb << 8) | (argb >> 24);
#endif
}

// 32-bit colour turned into the application's premultiplied RGBA in the picture's own memory. Qt converts in
// place only memory it allocated itself, and decoders here write into memory made ahead (see zeroedImage), so
// a conversion left to Qt would hold the picture twice. The same arithmetic as Qt's: the same pixels.
void convertToRGBAInPlace(QImage& image) {
    const QImage::Format format = image.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return;
    const bool premultiply = format == QImage::Format_ARGB32;
    // The size and the rows' addresses taken once: the loop below is the whole cost of the conversion, and
    // calls into QImage for each pixel would cost more than the pixels' own work.
    const int width = image.width();
    const int height = image.height();
    uchar* const bits = image.bits();
    const qsizetype rowBytes = image.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        auto* pixels = reinterpret_cast<quint32*>(bits + rowBytes * y);
        if (premultiply) {
            for (int x = 0; x < width; ++x)
                pixels[x] = argbToRgbaInMemory(qPremultiply(pixels[x]));
        } else {
            for (int x = 0; x < width; ++x)
                pixels[x] = argbToRgbaInMemory(pixels[x]);
        }
    }
    image.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
}

// ARGB32 premultiplied in the picture's own memory, for the reason above.
void premultiplyInPlace(QImage& image) {
    const int width = image.width();
    const int height = image.height();
    uchar* const bits = image.bits();
    const qsizetype rowBytes = image.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        auto* pixels = reinterpret_cast<QRgb*>(bits + rowBytes * y);
        for (int x = 0; x < width; ++x)
            pixels[x] = qPremultiply(pixels[x]);
    }
    image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
}

// The format a decode gives its colour pictures in: the application's RGBA, or Qt's native premultiplied
// ARGB32 for a picture that only goes on to be drawn into an output (see loadImageForOutput).
enum class DecodedFormat { RGBA, Native };

// The picture, in sRGB, as an application image, converted in its own memory.
kx::Image finishedImage(QImage&& image, DecodedFormat format = DecodedFormat::RGBA) {
    convertToSRGB(image);
    if (format == DecodedFormat::RGBA) {
        convertToRGBAInPlace(image);
        return kx::Image(std::move(image));
    }
    // Opaque 32-bit colour is already premultiplied ARGB32: its alpha bytes are all 0xff.
    if (image.format() == QImage::Format_RGB32)
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    else if (image.format() == QImage::Format_ARGB32)
        premultiplyInPlace(image);
    return kx::Image::keepingNativeFormat(std::move(image));
}

// PNG data decoded row by row with libpng (see png_decoding.h), from the device's current position.
kx::Image decodePNG(QIODevice* device, int maximumPixelSize, DecodedFormat format) {
    kx::PNGDecoder decoder(device);
    if (!decoder.isValid())
        return {};
    const QSize target = reducedSize(decoder.size(), maximumPixelSize);
    const kx::DecodeBudget::Reservation memory = kx::DecodeBudget::shared().reserve(decoder.peakBytes(target));
    QImage image = decoder.decode(target);
    if (image.isNull())
        return {};
    image.setColorSpace(decoder.colorSpace());
    return finishedImage(std::move(image), format);
}

// The most memory a decode by Qt's reader of a picture of `stored` pixels holds at once, to `target` pixels:
// what the decoder makes (the size it scales to when it can, else the whole picture) in the format it
// reports, the shrunk copy, and the copies that turning the picture and converting it to the application's
// format make.
qint64 readerPeakBytes(QImageReader& reader, const QSize& stored, const QSize& target, bool readerScales) {
    const QImage::Format format = reader.imageFormat();
    const qint64 bytesPerPixel =
        format == QImage::Format_Invalid ? 8 : std::max(1, QImage::toPixelFormat(format).bitsPerPixel() / 8);
    const QSize decoded = readerScales ? jpegDecodeSize(stored, target) : stored;
    qint64 bytes = imageBytes(decoded, bytesPerPixel);
    const qint64 result = imageBytes(target, 4);
    if (decoded != target || bytesPerPixel != 4)
        bytes += result;
    if (reader.transformation() != QImageIOHandler::TransformationNone)
        bytes += imageBytes(decoded, bytesPerPixel);
    return bytes;
}

// Decodes image 0 of the reader's device upright, in sRGB and 8 bits per component; with a positive
// `maximumPixelSize` the image is shrunk so that its longer side is at most that many pixels, while it is
// decoded where the format allows it (PNG row by row, JPEG by its decoder's scaling) and otherwise right after,
// a row at a time. The size is checked before anything is decoded, and the decode waits for its memory in the
// budget every decode shares (decode_budget.h). A GIF whose reader reports another size than its header's
// logical screen, in a side the screen gives, is refused: a damaged file, for which the decoder would make an
// image of a size the check did not see.
kx::Image decodeWithReader(QImageReader& reader, int maximumPixelSize,
                           JpegDecodeSizing sizing = JpegDecodeSizing::Exact,
                           DecodedFormat format = DecodedFormat::RGBA) {
    kx::Image::limitReaderAllocations();
    if (!kx::isKnownBitmapFormat(reader.format()))
        return {};
    reader.setAutoTransform(true);
    if (std::optional<QImage> managed = decodeProfiledCmykJpeg(reader, maximumPixelSize, kx::Image::maximumPixelCount))
        return managed->isNull() ? kx::Image() : kx::Image(std::move(*managed));
    if (reader.format() == "jpeg") {
        // A large photo is decoded by several threads at once, each its own band of rows.
        if (std::optional<QImage> banded = decodeJpegInBands(reader.device(), maximumPixelSize,
                                                             kx::Image::maximumPixelCount,
                                                             [&reader] { return reader.transformation(); },
                                                             sizing))
            return banded->isNull() ? kx::Image() : finishedImage(std::move(*banded), format);
    }
    const QSize stored = reader.size();
    if (reader.format() == "gif") {
        const QSize screen = gifLogicalScreenSize(reader.device());
        if (!screen.isValid() || (screen.width() > 0 && screen.width() != stored.width()) ||
            (screen.height() > 0 && screen.height() != stored.height()))
            return {};
    }
    QSize target;
    qint64 peak = kx::DecodeBudget::kSharedBytes;  // a picture of unknown size may take all there is
    const bool readerScales = reader.supportsOption(QImageIOHandler::ScaledSize);
    if (stored.isValid()) {
        if (stored.isEmpty() || qint64(stored.width()) * stored.height() > kx::Image::maximumPixelCount)
            return {};
        target = reducedSize(stored, maximumPixelSize);
        if (target != stored && readerScales)
            reader.setScaledSize(target);
        peak = readerPeakBytes(reader, stored, target, readerScales);
    }
    const kx::DecodeBudget::Reservation memory = kx::DecodeBudget::shared().reserve(peak);
    QImage image = jpegDecodeTarget(reader, stored, reader.scaledSize());
    if (!reader.read(&image))
        return {};
    if (image.isNull() || qint64(image.width()) * image.height() > kx::Image::maximumPixelCount)
        return {};
    // Readers that could not tell their size beforehand, or cannot scale while decoding: shrunk a row at a
    // time, never converted whole.
    const QSize shrunk = reducedSize(image.size(), maximumPixelSize);
    if (shrunk != image.size()) {
        QImage smaller = kx::downscaleImage(image, shrunk);
        smaller.setColorSpace(image.colorSpace());
        image = std::move(smaller);
    }
    return finishedImage(std::move(image), format);
}

kx::Image decodeBitmapFile(const QString& path, int maximumPixelSize,
                           JpegDecodeSizing sizing = JpegDecodeSizing::Exact,
                           DecodedFormat format = DecodedFormat::RGBA) {
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !kx::fitsDecoderLimits(file))
        return {};
    // PNG goes to the program's own reader by its signature, never to Qt's.
    if (kx::startsAsPNG(file.peek(8)))
        return decodePNG(&file, maximumPixelSize, format);
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    return decodeWithReader(reader, maximumPixelSize, sizing, format);
}

// The fitted size of a drawing, or (0, 0) when it has none or the bound is not usable.
kx::Size fittedDrawingSize(const kx::Size& natural, double maxWidth, double maxHeight) {
    if (!(natural.width > 0) || !(natural.height > 0) || !std::isfinite(natural.width) ||
        !std::isfinite(natural.height))
        return {};
    return aspectFitSize(natural, kx::Size(maxWidth, maxHeight));
}

}  // namespace

QSize reducedSize(const QSize& stored, int maximumPixelSize) {
    const int longer = std::max(stored.width(), stored.height());
    if (maximumPixelSize <= 0 || longer <= maximumPixelSize)
        return stored;
    const double scale = double(maximumPixelSize) / longer;
    return QSize(std::max(1, int(std::lround(stored.width() * scale))),
                 std::max(1, int(std::lround(stored.height() * scale))));
}

kx::Image decodeBitmapData(const QByteArray& data, int maximumPixelSize) {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly) || !kx::fitsDecoderLimits(buffer))
        return {};
    if (kx::startsAsPNG(buffer.peek(8)))
        return decodePNG(&buffer, maximumPixelSize, DecodedFormat::RGBA);
    QImageReader reader(&buffer);
    return decodeWithReader(reader, maximumPixelSize);
}

kx::Image loadImageFromFile(const QString& path) {
    if (path.isEmpty())
        return {};
    if (isJPNGFile(path))
        return kx::loadJPNGImageFromFile(path, true, kx::decodePNGData);
    if (isPDFFile(path))
        return rasterizePDFFile(path);
    if (isSVGFile(path))
        return rasterizeSVGFile(path, kVectorRasterLimit, kVectorRasterLimit);
    if (isEPSFile(path))
        return rasterizeEPSFile(path, kVectorRasterLimit, kVectorRasterLimit);
    if (isAIFile(path))
        return rasterizeAIFile(path, kVectorRasterLimit, kVectorRasterLimit);
    return decodeBitmapFile(path, 0);
}

namespace {

struct SharedImage {
    QString path;
    qint64 fileSize = 0;
    QDateTime modified;
    kx::Image image;
};

qint64 pixelBytes(const kx::Image& image) {
    return image.isNull() ? 0 : qint64(image.qimage().sizeInBytes());
}

}  // namespace

kx::Image loadSharedImageFromFile(const QString& path) {
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.isFile())
        return loadImageFromFile(path);
    const qint64 fileSize = info.size();
    const QDateTime modified = info.lastModified();
    static QMutex lock;
    static std::list<SharedImage> kept;  // most recently used first
    static qint64 keptBytes = 0;
    // Drops an entry (none at the end), with the lock held.
    const auto forget = [](std::list<SharedImage>::iterator it) {
        if (it == kept.end())
            return;
        keptBytes -= pixelBytes(it->image);
        kept.erase(it);
    };
    {
        QMutexLocker locker(&lock);
        const auto it = std::find_if(kept.begin(), kept.end(), [&](const SharedImage& e) { return e.path == path; });
        if (it != kept.end() && it->fileSize == fileSize && it->modified == modified) {
            kept.splice(kept.begin(), kept, it);
            return kept.front().image;
        }
        forget(it);
    }
    kx::Image image = loadImageFromFile(path);
    const qint64 bytes = pixelBytes(image);
    if (image.isNull() || bytes > kSharedImageCacheBytes / 4)
        return image;
    QMutexLocker locker(&lock);
    // Another thread may have loaded the same file meanwhile: keep one entry per path.
    forget(std::find_if(kept.begin(), kept.end(), [&](const SharedImage& e) { return e.path == path; }));
    kept.push_front({path, fileSize, modified, image});
    keptBytes += bytes;
    while (keptBytes > kSharedImageCacheBytes && kept.size() > 1) {
        keptBytes -= pixelBytes(kept.back().image);
        kept.pop_back();
    }
    return image;
}

kx::Image loadImageThumbnail(const QString& path, int maximumPixelSize) {
    if (path.isEmpty())
        return {};
    if (isJPNGFile(path))
        return kx::loadJPNGImageFromFile(path, true, kx::decodePNGData);
    return decodeBitmapFile(path, maximumPixelSize);
}

kx::Image loadImageForOutput(const QString& path, int maximumPixelSize) {
    if (path.isEmpty() || isJPNGFile(path))
        return loadImageThumbnail(path, maximumPixelSize);
    return decodeBitmapFile(path, maximumPixelSize, JpegDecodeSizing::Output, DecodedFormat::Native);
}

kx::Image rasterizeSVGFile(const QString& path, double maxWidth, double maxHeight) {
    if (path.isEmpty())
        return {};
    const std::shared_ptr<KXSVGImage> drawing = KXSVGImage::imageWithContentsOfFile(path);
    const kx::Size fitted = fittedDrawingSize(drawing->size(), maxWidth, maxHeight);
    BitmapContextRef context = createBitmapContext(fitted.width, fitted.height);
    if (!context)
        return {};
    drawing->drawInRect(*context, kx::Rect(kx::Point(), fitted));
    kx::Image image = context->makeImage();
    releaseBitmapContext(context);
    return image;
}

kx::Image reflectionMaskImage() {
    static QMutex lock;
    static kx::Image kept;
    QMutexLocker locker(&lock);
    if (kept.isNull()) {
        for (const char* extension : {"png", "jpng", "jpg", "tiff"}) {
            const QString path =
                kx::Bundle::main().pathForResource(QStringLiteral("reflectionMask"), QLatin1String(extension));
            if (!path.isEmpty()) {
                kept = loadImageFromFile(path);
                break;
            }
        }
    }
    return kept;
}
