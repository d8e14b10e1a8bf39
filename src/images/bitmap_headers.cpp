#include "images/bitmap_headers.h"

#include "images/png_decoding.h"
#include "platform/foundation/uniform_type.h"
#include "platform/gfx/decoder_guards.h"
#include "platform/gfx/image.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

BitmapHeader pngHeader(QIODevice& device) {
    BitmapHeader header;
    const PNGDecoder decoder(&device);
    if (decoder.isValid())
        header.size = decoder.size();
    return header;
}

// Qt's decoders make 32-bit pictures of icons, and 64-bit ones of 16-bit PNG files.
constexpr qint64 kIconBytesPerPixel = 8;
// The most an ICNS file is read for its pictures; a larger file is no icon.
constexpr qint64 kMaximumIconFileBytes = qint64(64) << 20;
// The largest raw icon Qt's ICNS decoder makes (it takes a raw icon's size from its length).
constexpr qint64 kMaximumRawIconSide = 4096;

quint32 bigEndian32(const QByteArray& bytes, qsizetype at) {
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// The size a PNG stream's header gives, at `at` of `bytes` (its signature); invalid when it is cut short.
QSize pngStreamSize(const QByteArray& bytes, qsizetype at) {
    if (at + 24 > bytes.size())
        return {};
    return QSize(int(std::min<quint32>(bigEndian32(bytes, at + 16), 0x7fffffff)),
                 int(std::min<quint32>(bigEndian32(bytes, at + 20), 0x7fffffff)));
}

// An ICO file's first picture, which Qt's reader reads, against its directory's size for it (0 standing for 256).
IconContainer readIco(QIODevice& device) {
    IconContainer ico;
    const QByteArray head = device.peek(6 + 16);
    if (head.size() < 22)
        return ico;  // Qt's reader finds no picture in it
    const auto byte = [&](int i) { return int(static_cast<unsigned char>(head[i])); };
    const QSize listed(byte(6) ? byte(6) : 256, byte(7) ? byte(7) : 256);
    const qint64 start = device.pos();
    const qint64 offset = qFromLittleEndian<quint32>(head.constData() + 18);
    QByteArray picture;
    if (device.seek(start + offset))
        picture = device.read(24);
    device.seek(start);
    if (picture.size() < 24) {
        ico.refused = true;  // its picture lies past the file's end
        return ico;
    }
    QSize held;
    if (startsAsPNG(picture)) {
        held = pngStreamSize(picture, 0);
    } else {
        // A DIB: its own header's width, and its height twice over (the picture and its mask).
        const qint32 width = qFromLittleEndian<qint32>(picture.constData() + 4);
        const qint32 height = qFromLittleEndian<qint32>(picture.constData() + 8);
        held = QSize(width, height / 2);
    }
    ico.refused = held != listed;
    ico.decodedBytes = qint64(listed.width()) * listed.height() * kIconBytesPerPixel;
    return ico;
}

// Every PNG an ICNS file holds must be an icon's size; the memory counted is the largest picture any part of the
// file may be decoded to: its PNG pictures, JPEG 2000 ones at an icon's largest size, and raw icons, whose size
// Qt takes from their length (at most eight pixels a byte).
IconContainer readIcns(QIODevice& device) {
    IconContainer icns;
    const qint64 size = device.size() - device.pos();
    if (size > kMaximumIconFileBytes) {
        icns.refused = true;
        return icns;
    }
    const QByteArray all = device.peek(size);
    const qint64 rawSide = std::min<qint64>(kMaximumRawIconSide, qint64(std::sqrt(double(std::max<qint64>(size * 8, 128 * 128)))) + 1);
    qint64 largest = rawSide * rawSide;
    static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    for (qsizetype at = all.indexOf(png); at >= 0; at = all.indexOf(png, at + 1)) {
        const QSize held = pngStreamSize(all, at);
        if (held.width() > kMaximumIconSide || held.height() > kMaximumIconSide) {
            icns.refused = true;
            return icns;
        }
        largest = std::max(largest, qint64(held.width()) * held.height());
    }
    if (all.contains(QByteArrayView("\x00\x00\x00\x0cjP  \r\n\x87\n", 12)))
        largest = std::max(largest, qint64(kMaximumIconSide) * kMaximumIconSide);
    icns.decodedBytes = largest * kIconBytesPerPixel;
    return icns;
}

BitmapHeader readerHeader(QIODevice& device) {
    BitmapHeader header;
    Image::limitReaderAllocations();
    const qint64 start = device.pos();
    QImageReader reader(&device);
    if (!isKnownBitmapFormat(reader.format()))
        return header;
    const qint64 readerAt = device.pos();
    device.seek(start);
    const bool refused = readIconContainer(device, reader.format()).refused;
    device.seek(readerAt);
    if (refused)
        return header;
    header.size = reader.size();
    header.quarterTurned = (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
    return header;
}

}  // namespace

IconContainer readIconContainer(QIODevice& device, const QByteArray& format) {
    if (!device.isOpen() || !device.isReadable() || device.isSequential())
        return {};
    if (format == "ico")
        return readIco(device);
    if (format == "icns")
        return readIcns(device);
    return {};
}

bool startsAsPNG(const QByteArray& head) {
    return head.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"));
}

bool isKnownBitmapFormat(const QByteArray& format) {
    if (format.isEmpty())
        return false;
    const QString type = uniformTypeForExtension(QString::fromLatin1(format), QStringLiteral("public.image"));
    // Drawings are not bitmaps: the program reads them itself, within its own limits.
    return uniformTypeConformsTo(type, QStringLiteral("public.image")) &&
           !uniformTypeConformsTo(type, QStringLiteral("public.svg-image"));
}

BitmapHeader readBitmapHeader(QIODevice& device) {
    if (!device.isOpen() || !device.isReadable() || device.isSequential())
        return {};
    // Data its header reader would stall on has no header; what lies past the first scan of a JPEG stream is
    // the decoders' to check.
    if (!fitsHeaderReaderLimits(device))
        return {};
    const qint64 start = device.pos();
    BitmapHeader header = startsAsPNG(device.peek(8)) ? pngHeader(device) : readerHeader(device);
    device.seek(start);
    if (!header.isValid())
        return {};
    return header;
}

BitmapHeader readBitmapHeaderOfData(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return readBitmapHeader(buffer);
}

BitmapHeader readBitmapHeaderOfFile(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return readBitmapHeader(file);
}

}  // namespace kx
