// Feeds arbitrary bytes to the bitmap decoding of downloaded images, whole and scaled while decoding (the
// JPEG reader then decodes into memory made ahead for it), and to the banded JPEG decoding as an output asks
// for it (kept at the size the decoder's cheapest covering scale gives when that is close above the size asked
// for, once the data passed the checks the loader runs first): it must never crash, and any image it returns
// must be of a sane size, within the size asked for (and its slack) when one was asked.
#include "images/bitmap_headers.h"
#include "images/image_loading.h"
#include "images/jpeg_bands.h"
#include "platform/gfx/decoder_guards.h"

#include <QBuffer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

// Images that would decode very large are valid input but only make the run slow; they are skipped here
// (the pixel limit itself is covered by the tests).
bool claimsHugeImage(const QByteArray& data) {
    const QSize size = kx::readBitmapHeaderOfData(data).size;
    return size.isValid() && qint64(size.width()) * size.height() > (qint64(1) << 22);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (claimsHugeImage(bytes))
        return 0;
    for (const int maximum : {0, 7, 64}) {
        const kx::Image image = decodeBitmapData(bytes, maximum);
        if (image.isNull())
            continue;
        if (image.width() <= 0 || image.height() <= 0 ||
            qint64(image.width()) * image.height() > kx::Image::maximumPixelCount)
            std::abort();
        if (maximum > 0 && std::max(image.width(), image.height()) > maximum)
            std::abort();
    }
    constexpr int kOutputSide = 900;
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    // Checked first, as the loader checks every file before it reaches the band decoder.
    if (!kx::fitsDecoderLimits(device))
        return 0;
    if (const std::optional<QImage> banded =
            decodeJpegInBands(&device, kOutputSide, qint64(1) << 22, {}, JpegDecodeSizing::Output);
        banded && !banded->isNull()) {
        if (banded->width() <= 0 || banded->height() <= 0 ||
            std::max(banded->width(), banded->height()) >= kOutputSide * kOutputDecodeSlack)
            std::abort();
    }
    return 0;
}
