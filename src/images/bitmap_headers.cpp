/*
 * Reads a bitmap's stored size and quarter-turn flag without decoding pixels. readBitmapHeader
 * requires an open, readable, seekable device within the header-reader limits, sends PNG data to
 * the program's own decoder and everything else to QImageReader, and restores the device position
 * afterwards. Formats outside the known ones are turned away. The data and file variants wrap
 * their input in a read-only QBuffer or QFile and hand it to readBitmapHeader.
 */
#include "images/bitmap_headers.h"

#include "images/png_decoding.h"
#include "platform/foundation/uniform_type.h"
#include "platform/gfx/decoder_guards.h"
#include "platform/gfx/image.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace kx {

namespace {

BitmapHeader pngHeader(QIODevice& device) {
    BitmapHeader header;
    const PNGDecoder decoder(&device);
    if (decoder.isValid())
        header.size = decoder.size();
    return header;
}

BitmapHeader readerHeader(QIODevice& device) {
    BitmapHeader header;
    Image::limitReaderAllocations();
    QImageReader reader(&device);
    if (!isKnownBitmapFormat(reader.format()))
        return header;
    header.size = reader.size();
    // Only the 90-degree bit changes the upright size: mirroring and flipping keep width and
    // height, and a 270-degree turn also carries the Rotate90 bit.
    header.quarterTurned = (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
    return header;
}

}  // namespace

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
    // Peeking does not move the device, but either reader may have, so seeking back keeps the
    // device where the caller left it.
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
