/*
 * Reads JPNG data by splitting it at the footer's two lengths, decoding the JPEG colour and PNG
 * opacity streams separately and multiplying each colour channel by the opacity into a
 * premultiplied RGBA image. The file loader caps the size and passes the whole contents to the
 * data loader. The screen scale, whether real or overridden, decides whether
 * resolveScaledImagePath picks an "@2x" file. JPNGImageCache takes a name, resolves its path and
 * decodes the file under one lock, so each name is decoded once and kept until clear().
 */
#include "platform/gfx/jpng.h"

#include "platform/gfx/decoder_guards.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QtEndian>

#include <atomic>

namespace kx {

namespace {

constexpr int kFooterSize = 16;
constexpr quint32 kTag = 0x4A504E47;         // "GNPJ" at the end of the data
constexpr quint32 kAlternateTag = 0x4A504547;  // "GEPJ"
// One GiB (2^30 bytes), checked before a file is read whole into memory.
constexpr qint64 kMaximumImageFileBytes = qint64(1) << 30;

// Zero means no override. It is atomic so that tests may set it while other threads read the
// scale.
std::atomic<double> screenScaleOverride{0};

// Decodes one embedded stream of a known format, refusing images beyond the pixel limit before decoding.
QImage decodeStream(const QByteArray& bytes, const char* format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (!fitsDecoderLimits(buffer))
        return {};
    Image::limitReaderAllocations();
    QImageReader reader(&buffer, format);
    // The format is fixed, so the content cannot route the bytes to a different decoder.
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    // size() reads only the header, so the pixel-count check happens before any pixel is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > Image::maximumPixelCount)
        return {};
    return reader.read();
}

}  // namespace

Image loadJPNGImageFromData(const QByteArray& data, bool forcedBitmap, JPNGOpacityDecoder decodeOpacity) {
    // Both modes give the same premultiplied pixels: the opacity multiplies the colour once.
    Q_UNUSED(forcedBitmap);
    const qint64 length = data.size();
    // With 16 bytes or fewer there is no room for a footer and a stream.
    if (length <= kFooterSize)
        return {};
    // The footer is the last 16 bytes: the JPEG length at offset 0, the PNG length at 4, the major
    // version byte at 10 and the tag at 12.
    const auto* footer = reinterpret_cast<const uchar*>(data.constData()) + (length - kFooterSize);
    const quint64 jpegLength = qFromLittleEndian<quint32>(footer);
    const quint64 pngLength = qFromLittleEndian<quint32>(footer + 4);
    const int majorVersion = footer[10];
    const quint32 tag = qFromLittleEndian<quint32>(footer + 12);
    if (tag != kTag && tag != kAlternateTag)
        return {};
    if (majorVersion >= 2) {
        qWarning("This version of the JPNG library doesn't support JPNG version %i files", majorVersion);
        return {};
    }
    // Lengths are summed in 64 bits, so that no pair of 32-bit lengths can wrap around.
    if (jpegLength == 0 || pngLength == 0 || jpegLength + pngLength > quint64(length - kFooterSize))
        return {};

    const QImage colour = decodeStream(data.left(qsizetype(jpegLength)), "jpeg");
    // The PNG stream starts directly after the JPEG stream. Any bytes between it and the footer
    // are ignored.
    const QByteArray opacityStream = data.mid(qsizetype(jpegLength), qsizetype(pngLength));
    const QImage opacity = decodeOpacity ? decodeOpacity(opacityStream) : decodeStream(opacityStream, "png");
    if (colour.isNull() || opacity.isNull())
        return {};

    const QImage rgb = colour.convertToFormat(QImage::Format_RGB32);
    // The opacity image covers the whole colour image, stretched when its size differs.
    QImage grey = opacity.convertToFormat(QImage::Format_Grayscale8);
    if (grey.size() != rgb.size())
        grey = grey.scaled(rgb.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (rgb.isNull() || grey.isNull())
        return {};

    QImage result(rgb.size(), QImage::Format_RGBA8888_Premultiplied);
    if (result.isNull())
        return {};
    for (int y = 0; y < result.height(); ++y) {
        const auto* c = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        const uchar* a = grey.constScanLine(y);
        uchar* out = result.scanLine(y);
        for (int x = 0; x < result.width(); ++x, out += 4) {
            const int alpha = a[x];
            // Adding 127 before dividing rounds to nearest. For example, red 200 with alpha 128
            // gives (25600 + 127) / 255 = 100.
            out[0] = uchar((qRed(c[x]) * alpha + 127) / 255);
            out[1] = uchar((qGreen(c[x]) * alpha + 127) / 255);
            out[2] = uchar((qBlue(c[x]) * alpha + 127) / 255);
            out[3] = uchar(alpha);
        }
    }
    return Image(result);
}

Image loadJPNGImageFromFile(const QString& path, bool forcedBitmap, JPNGOpacityDecoder decodeOpacity) {
    QFile file(path);
    // isFile refuses folders, and the size cap is checked before readAll.
    if (!QFileInfo(path).isFile() || file.size() > kMaximumImageFileBytes || !file.open(QIODevice::ReadOnly))
        return {};
    return loadJPNGImageFromData(file.readAll(), forcedBitmap, decodeOpacity);
}

double mainScreenBackingScale() {
    if (const double forced = screenScaleOverride.load(); forced > 0)
        return forced;
    // primaryScreen needs a QGuiApplication, so a console-only process gets scale 1.0.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    return screen ? screen->devicePixelRatio() : 1.0;
}

// A zero or negative scale ends the override.
void setMainScreenBackingScaleOverride(double scale) { screenScaleOverride.store(scale > 0 ? scale : 0); }

void resolveScaledImagePath(QString& path, double& scale) {
    static const QString twoX = QStringLiteral("@2x");
    const QFileInfo info(path);
    QString extension = info.suffix();
    QString base = path;
    if (!extension.isEmpty())
        base.chop(extension.size() + 1);
    else
        extension = QStringLiteral("png");

    QStringList suffixes{QLatin1Char('.') + extension};
    // The check is exact, so screens at 1.5 or 3 only look for the plain file.
    if (mainScreenBackingScale() == 2.0)
        suffixes << twoX + QLatin1Char('.') + extension;
    QString chosen = base;
    for (auto it = suffixes.crbegin(); it != suffixes.crend(); ++it) {
        if (QFileInfo::exists(base + *it)) {
            chosen = base + *it;
            break;
        }
    }
    path = chosen;
    // Only the file's own name counts: a folder called "x@2x" says nothing about the files inside.
    scale = QFileInfo(chosen).fileName().contains(twoX) ? 2.0 : 1.0;
}

JPNGImageCache& JPNGImageCache::shared() {
    // The cache is never deleted, so it stays usable while static objects are destroyed.
    static JPNGImageCache* cache = new JPNGImageCache;  // lives for the whole process
    return *cache;
}

Image JPNGImageCache::imageNamed(const QString& name, const QString& resourceFolder) {
    // The lock is held through the decode, so concurrent callers with one name wait and then hit
    // the cache.
    std::lock_guard lock(m_lock);
    QString path = QDir(resourceFolder).filePath(name);
    double scale = 1;
    // The path is resolved before the lookup, but a hit returns the image made at its first
    // resolution.
    resolveScaledImagePath(path, scale);
    if (auto it = m_images.constFind(name); it != m_images.constEnd())
        return *it;
    const Image decoded = loadJPNGImageFromFile(path, true);
    if (decoded.isNull())
        return {};
    // A 200x100 "@2x" file gives 100x50 points.
    const Image image = decoded.withPointSize({decoded.width() / scale, decoded.height() / scale});
    // Only successful decodes are stored, so a failed name is decoded again on the next call.
    m_images.insert(name, image);
    return image;
}

bool JPNGImageCache::contains(const QString& name) const {
    std::lock_guard lock(m_lock);
    return m_images.contains(name);
}

int JPNGImageCache::count() const {
    std::lock_guard lock(m_lock);
    return int(m_images.size());
}

void JPNGImageCache::clear() {
    std::lock_guard lock(m_lock);
    m_images.clear();
}

}  // namespace kx
