// Feeds arbitrary bytes to the reading of icon containers (ICO, ICNS) as the image loaders read them: the check
// of the pictures a container holds must never crash nor read past the data, and where it passes a container,
// Qt's decoder of that format must make no larger a picture than the check counted for it.
#include "images/bitmap_headers.h"
#include "platform/gfx/image.h"
#include "fuzz_support.h"

#include <QBuffer>
#include <QImageReader>

#include <cstdint>

namespace {

// Containers whose pictures would decode very large are valid input but only make the run slow; they are not
// decoded here (the pixel limit itself is covered by the tests).
constexpr qint64 kLargestDecodedBytes = qint64(64) << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quietened = (qInstallMessageHandler(kxfuzz::quiet), true);
    (void)quietened;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char* format : {"ico", "icns"}) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        const kx::IconContainer icon = kx::readIconContainer(buffer, format);
        kxfuzz::require(buffer.pos() == 0);
        kxfuzz::require(icon.decodedBytes >= 0);
        if (icon.refused || icon.decodedBytes == 0 || icon.decodedBytes > kLargestDecodedBytes)
            continue;
        kx::Image::limitReaderAllocations();
        QImageReader reader(&buffer, format);
        reader.setDecideFormatFromContent(false);
        const QImage image = reader.read();
        if (!image.isNull())
            kxfuzz::require(qint64(image.width()) * image.height() * 4 <= icon.decodedBytes);
    }
    return 0;
}
