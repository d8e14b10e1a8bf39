/*
 * Wraps QImages in the few formats Image keeps, reads single pixels back un-premultiplied, and
 * loads images from bytes, files and resource names. named() picks the first candidate resource
 * that exists and hands it to fromFile(), which reads the bytes and passes them to fromData().
 * fromData() tries JPNG first, then Qt's readers behind size checks made both before and after
 * decoding. The process-wide reader allocation limit is set once, before the first Qt decode.
 */
#include "platform/gfx/image.h"


#include "platform/foundation/bundle.h"
#include "platform/gfx/decoder_guards.h"
#include "platform/gfx/jpng.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace kx {

namespace {

// Files larger than this are not images the program can hold (the pixel limit is reached long before).
constexpr qint64 kMaximumFileBytes = qint64(1) << 30;

}  // namespace

// Delegates to the taking constructor through a temporary QImage, which shares the caller's pixels
// until a conversion writes new ones.
Image::Image(const QImage& image) : Image(QImage(image)) {}

Image::Image(QImage&& image) {
    if (image.isNull())
        return;
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        m_image = std::move(image);
        m_format = Format::Gray;
        break;
    case QImage::Format_Grayscale16:
        // Narrowed so every Gray image holds one byte per pixel, as pixelColor reads it.
        m_image = std::move(image).convertToFormat(QImage::Format_Grayscale8);
        m_format = Format::Gray;
        break;
    case QImage::Format_Alpha8:
        m_image = std::move(image);
        m_format = Format::Alpha;
        break;
    default:
        // Every other format, indexed and mono included, ends up as premultiplied RGBA.
        m_image = std::move(image).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        m_format = Format::RGBA;
        break;
    }
    // Colour-space tags would make Qt convert on drawing; every image here is sRGB.
    if (m_image.colorSpace().isValid())
        m_image.setColorSpace(QColorSpace());
}

Image Image::keepingNativeFormat(QImage image) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        return Image(std::move(image));
    // Built member by member to skip the constructor's conversion to RGBA.
    Image screen;
    screen.m_image = std::move(image);
    screen.m_format = Format::Native;
    if (screen.m_image.colorSpace().isValid())
        screen.m_image.setColorSpace(QColorSpace());
    return screen;
}

Size Image::pointSize() const { return m_hasPointSize ? m_pointSize : pixelSize(); }

Image Image::withPointSize(const Size& size) const {
    Image copy = *this;
    copy.m_pointSize = size;
    copy.m_hasPointSize = true;
    return copy;
}

QColor Image::pixelColor(int x, int row) const {
    if (isNull() || x < 0 || row < 0 || x >= width() || row >= height())
        return QColor(0, 0, 0, 0);
    const uchar* p = m_image.constScanLine(row);
    switch (m_format) {
    case Format::Gray: return QColor(p[x], p[x], p[x]);
    case Format::Alpha: return QColor(0, 0, 0, p[x]);
    case Format::RGBA: {
        const uchar* q = p + 4 * x;
        const int a = q[3];
        if (a == 0)
            return QColor(0, 0, 0, 0);
        // Rounds to nearest; for example c = 64, a = 128 gives (16320 + 64) / 128 = 128. The min
        // keeps a component above its alpha from exceeding 255.
        auto un = [a](int c) { return std::min(255, (c * 255 + a / 2) / a); };
        return QColor(un(q[0]), un(q[1]), un(q[2]), a);
    }
    case Format::Native: {
        // Native pixels are whole 32-bit QRgb words, so they are read as words, not bytes.
        const QRgb q = reinterpret_cast<const QRgb*>(p)[x];
        return QColor::fromRgba(qUnpremultiply(q));
    }
    }
    return QColor(0, 0, 0, 0);
}

void Image::limitReaderAllocations() {
    static const bool once = [] {
        // The limit is in megabytes: 2^28 pixels × 4 bytes / 2^20 gives 1024.
        QImageReader::setAllocationLimit(int(maximumPixelCount * 4 / (1024 * 1024)));
        return true;
    }();
    (void)once;
}

Image Image::fromData(const QByteArray& data) {
    if (data.isEmpty())
        return {};
    if (Image jpng = loadJPNGImageFromData(data, false); !jpng.isNull())
        return jpng;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // Data that fitsDecoderLimits rejects never reaches a decoder.
    if (!fitsDecoderLimits(buffer))
        return {};
    limitReaderAllocations();
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The header's size lets oversized images be refused before any pixels are allocated; an
    // invalid (unknown) size leaves the check to after decoding.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maximumPixelCount)
        return {};
    const QImage decoded = reader.read();
    if (decoded.isNull() || qint64(decoded.width()) * decoded.height() > maximumPixelCount)
        return {};
    return Image(decoded);
}

Image Image::fromFile(const QString& path) {
    if (path.isEmpty())
        return {};
    QString resolved = path;
    double scale = 1;
    resolveScaledImagePath(resolved, scale);
    QFile file(resolved);
    // The file size is checked before readAll() pulls the whole file into memory.
    if (!QFileInfo(resolved).isFile() || file.size() > kMaximumFileBytes || !file.open(QIODevice::ReadOnly))
        return {};
    const Image image = fromData(file.readAll());
    if (image.isNull())
        return {};
    // The point size divides by the scale; a 200×100 file at scale 2 shows at 100×50.
    return image.withPointSize({image.width() / scale, image.height() / scale});
}

Image Image::named(const QString& name) {
    // Absolute names and any ".." component are refused, so lookups stay inside the resource
    // folder.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.split('/').contains(QStringLiteral("..")))
        return {};
    const QString folder = resourceFolder();
    if (QFileInfo(name).suffix().toLower() == QLatin1String("jpng"))
        return JPNGImageCache::shared().imageNamed(name, folder);
    // Other names: the resource as named, or with one of the usual image extensions added.
    QStringList candidates;
    if (!QFileInfo(name).suffix().isEmpty())
        candidates << name;
    for (const char* extension : {"png", "jpg", "jpeg", "tiff", "tif", "gif", "bmp"})
        candidates << name + QLatin1Char('.') + QLatin1String(extension);
    for (const QString& candidate : candidates) {
        QString resolved = QDir(folder).filePath(candidate);
        double scale = 1;
        resolveScaledImagePath(resolved, scale);
        // Existence is tested on the resolved path, but fromFile() receives the unresolved one and
        // resolves it again itself.
        if (QFileInfo(resolved).isFile())
            return fromFile(QDir(folder).filePath(candidate));
    }
    return {};
}

QString Image::resourceFolder() { return Bundle::main().resourcePath(); }

}  // namespace kx
