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

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace kx {

namespace {

constexpr int kFooterSize = 16;
constexpr quint32 kTag = 0x4A504E47;         // "GNPJ" at the end of the data
constexpr quint32 kAlternateTag = 0x4A504547;  // "GEPJ"
constexpr qint64 kMaximumImageFileBytes = qint64(1) << 30;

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
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > Image::maximumPixelCount)
        return {};
    return reader.read();
}

}  // namespace

std::optional<JPNGStreams> jpngStreams(const QByteArray& data) {
    const qint64 length = data.size();
    if (length <= kFooterSize)
        return std::nullopt;
    const auto* footer = reinterpret_cast<const uchar*>(data.constData()) + (length - kFooterSize);
    const quint64 jpegLength = qFromLittleEndian<quint32>(footer);
    const quint64 pngLength = qFromLittleEndian<quint32>(footer + 4);
    const int majorVersion = footer[10];
    const quint32 tag = qFromLittleEndian<quint32>(footer + 12);
    if (tag != kTag && tag != kAlternateTag)
        return std::nullopt;
    if (majorVersion >= 2) {
        qWarning("This version of the JPNG library doesn't support JPNG version %i files", majorVersion);
        return std::nullopt;
    }
    // Lengths are summed in 64 bits, so that no pair of 32-bit lengths can wrap around.
    if (jpegLength == 0 || pngLength == 0 || jpegLength + pngLength > quint64(length - kFooterSize))
        return std::nullopt;
    const QByteArrayView all(data);
    return JPNGStreams{all.first(qsizetype(jpegLength)), all.sliced(qsizetype(jpegLength), qsizetype(pngLength))};
}

namespace {

// Where an output row or column of `to` samples a stretched picture of `from`: the two nearest source rows
// (columns) around its centre and the weight of the second, in 1/256ths.
JPNGOpacityRows::Tap stretchTap(int index, int from, int to) {
    const double position = std::clamp((index + 0.5) * from / to - 0.5, 0.0, double(from - 1));
    JPNGOpacityRows::Tap tap;
    tap.first = int(position);
    tap.second = std::min(tap.first + 1, from - 1);
    tap.weight = int(std::lround((position - tap.first) * 256));
    return tap;
}

// One colour component times an opacity, rounded.
inline quint32 timesOpacity(quint32 component, quint32 alpha) {
    return (component * alpha + 127) / 255;
}

}  // namespace

JPNGOpacityRows::JPNGOpacityRows(const QImage& opacity, const QSize& colour) : m_opacity(opacity), m_size(colour) {
    if (m_opacity.format() != QImage::Format_Grayscale8 || m_opacity.isNull() || colour.isEmpty())
        m_opacity = QImage();
    if (m_opacity.isNull() || m_opacity.size() == m_size)
        return;
    m_across.reserve(std::size_t(m_size.width()));
    for (int x = 0; x < m_size.width(); ++x)
        m_across.push_back(stretchTap(x, m_opacity.width(), m_size.width()));
    m_stretched.resize(std::size_t(m_size.width()));
}

const uchar* JPNGOpacityRows::row(int y) {
    if (m_opacity.size() == m_size) {
        const uchar* alpha = m_opacity.constScanLine(y);
        m_opaque = std::all_of(alpha, alpha + m_size.width(), [](uchar a) { return a == 255; });
        return alpha;
    }
    const Tap down = stretchTap(y, m_opacity.height(), m_size.height());
    if (down.first == m_made.first && down.second == m_made.second && down.weight == m_made.weight)
        return m_stretched.data();  // the rows of one place, as when the opacity is enlarged, share it
    const uchar* upper = m_opacity.constScanLine(down.first);
    const uchar* lower = m_opacity.constScanLine(down.second);
    for (int x = 0; x < m_size.width(); ++x) {
        const Tap& t = m_across[std::size_t(x)];
        const int top = upper[t.first] * (256 - t.weight) + upper[t.second] * t.weight;
        const int bottom = lower[t.first] * (256 - t.weight) + lower[t.second] * t.weight;
        m_stretched[std::size_t(x)] = uchar((top * (256 - down.weight) + bottom * down.weight + 32768) >> 16);
    }
    m_opaque = std::all_of(m_stretched.begin(), m_stretched.end(), [](uchar a) { return a == 255; });
    m_made = down;
    return m_stretched.data();
}

void bakeJPNGRow(uchar* pixels, const uchar* alpha, int width, bool rgbx) {
    auto* words = reinterpret_cast<quint32*>(pixels);
    for (int x = 0; x < width; ++x) {
        const quint32 a = alpha[x];
        if (rgbx && a == 255)
            continue;
        quint32 r, g, b;
        if (rgbx) {
            const uchar* p = pixels + 4 * x;
            r = p[0], g = p[1], b = p[2];
        } else {
            r = qRed(words[x]), g = qGreen(words[x]), b = qBlue(words[x]);
        }
        if (a != 255)
            r = timesOpacity(r, a), g = timesOpacity(g, a), b = timesOpacity(b, a);
        // The bytes R, G, B, A in memory, written as one word.
        const uchar bytes[4] = {uchar(r), uchar(g), uchar(b), uchar(a)};
        std::memcpy(words + x, bytes, 4);
    }
}

Image withJPNGOpacity(QImage colour, const QImage& opacity) {
    const bool rgbx = colour.format() == QImage::Format_RGBX8888;
    if (colour.isNull() || opacity.isNull() || (!rgbx && colour.format() != QImage::Format_RGB32) ||
        opacity.format() != QImage::Format_Grayscale8)
        return {};
    JPNGOpacityRows rows(opacity, colour.size());
    uchar* const bits = colour.bits();
    const qsizetype rowBytes = colour.bytesPerLine();
    for (int y = 0; y < colour.height(); ++y) {
        const uchar* alpha = rows.row(y);
        if (!(rgbx && rows.opaque()))
            bakeJPNGRow(bits + rowBytes * y, alpha, colour.width(), rgbx);
    }
    colour.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
    return Image(std::move(colour));
}

Image loadJPNGImageFromData(const QByteArray& data, bool forcedBitmap) {
    // Both modes give the same premultiplied pixels: the opacity multiplies the colour once.
    Q_UNUSED(forcedBitmap);
    const std::optional<JPNGStreams> streams = jpngStreams(data);
    if (!streams)
        return {};
    QImage colour = decodeStream(streams->jpeg.toByteArray(), "jpeg");
    if (colour.isNull())
        return {};
    // A grey JPEG decodes to grey, which the colour picture is made from (and then let go).
    if (colour.format() != QImage::Format_RGB32)
        colour = colour.convertToFormat(QImage::Format_RGB32);
    QImage opacity = decodeStream(streams->png.toByteArray(), "png");
    if (opacity.format() != QImage::Format_Grayscale8)
        opacity = opacity.convertToFormat(QImage::Format_Grayscale8);
    return withJPNGOpacity(std::move(colour), opacity);
}

Image loadJPNGImageFromFile(const QString& path, bool forcedBitmap) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || file.size() > kMaximumImageFileBytes || !file.open(QIODevice::ReadOnly))
        return {};
    return loadJPNGImageFromData(file.readAll(), forcedBitmap);
}

double mainScreenBackingScale() {
    if (const double forced = screenScaleOverride.load(); forced > 0)
        return forced;
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    return screen ? screen->devicePixelRatio() : 1.0;
}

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
    static JPNGImageCache* cache = new JPNGImageCache;  // lives for the whole process
    return *cache;
}

Image JPNGImageCache::imageNamed(const QString& name, const QString& resourceFolder) {
    std::lock_guard lock(m_lock);
    QString path = QDir(resourceFolder).filePath(name);
    double scale = 1;
    resolveScaledImagePath(path, scale);
    if (auto it = m_images.constFind(name); it != m_images.constEnd())
        return *it;
    const Image decoded = loadJPNGImageFromFile(path, true);
    if (decoded.isNull())
        return {};
    const Image image = decoded.withPointSize({decoded.width() / scale, decoded.height() / scale});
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
