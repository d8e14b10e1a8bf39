#include "images/color_management.h"

#include "images/decode_budget.h"
#include "images/image_loading.h"

#include <QIODevice>
#include <QImageIOHandler>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>

namespace {

constexpr std::size_t kInputChunk = 64 * 1024;

// Everything a decoding changes lives here, on the heap: libjpeg reports errors with a long jump back into the
// decoding function, after which only memory that no local variable of that function holds is well defined.
struct Decoding {
    struct Errors {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };

    jpeg_decompress_struct info{};
    Errors errors{};
    jpeg_source_mgr source{};
    QIODevice* device = nullptr;
    std::vector<JOCTET> input = std::vector<JOCTET>(kInputChunk);
    bool created = false;
    // Set once the file is known to be a CMYK JPEG with a profile: a failure after that is a broken file.
    bool managed = false;
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    cmsHPROFILE cmyk = nullptr;
    cmsHPROFILE srgb = nullptr;
    cmsHTRANSFORM transform = nullptr;
    std::vector<JSAMPLE> row;
    QImage image;
    // The memory the picture holds at its peak, taken from the budget every decode shares.
    kx::DecodeBudget::Reservation memory;

    ~Decoding() {
        if (transform)
            cmsDeleteTransform(transform);
        if (cmyk)
            cmsCloseProfile(cmyk);
        if (srgb)
            cmsCloseProfile(srgb);
        std::free(icc);
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

Decoding& decodingOf(j_common_ptr info) {
    return *static_cast<Decoding*>(info->client_data);
}

[[noreturn]] void leaveOnError(j_common_ptr info) {
    std::longjmp(decodingOf(info).errors.jump, 1);
}

// libjpeg's warnings (a truncated file, a bad marker) go nowhere: the picture decoded so far is kept, as
// Qt's reader keeps it.
void ignoreMessage(j_common_ptr, int) {}

void startSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info) {
    Decoding& d = decodingOf(reinterpret_cast<j_common_ptr>(info));
    qint64 count = d.device->read(reinterpret_cast<char*>(d.input.data()), qint64(d.input.size()));
    if (count <= 0) {
        // The data ended early: an end-of-image marker lets libjpeg finish with what it has.
        d.input[0] = JOCTET(0xFF);
        d.input[1] = JOCTET(JPEG_EOI);
        count = 2;
    }
    d.source.next_input_byte = d.input.data();
    d.source.bytes_in_buffer = std::size_t(count);
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
    Decoding& d = decodingOf(reinterpret_cast<j_common_ptr>(info));
    if (count <= 0)
        return;
    if (std::size_t(count) <= d.source.bytes_in_buffer) {
        d.source.next_input_byte += count;
        d.source.bytes_in_buffer -= std::size_t(count);
        return;
    }
    // Past the buffer: the device skips the rest, and the next read finds what follows (or the end).
    d.device->skip(count - qint64(d.source.bytes_in_buffer));
    d.source.bytes_in_buffer = 0;
}

void endSource(j_decompress_ptr) {}

// Whether the profile can convert these pixels: a CMYK profile that maps to a colour space.
bool isCmykProfile(cmsHPROFILE profile) {
    if (!profile || cmsGetColorSpace(profile) != cmsSigCmykData)
        return false;
    const cmsProfileClassSignature kind = cmsGetDeviceClass(profile);
    return kind == cmsSigInputClass || kind == cmsSigOutputClass || kind == cmsSigDisplayClass ||
           kind == cmsSigColorSpaceClass;
}

// Decodes the device's JPEG when it is CMYK with a profile. Only `d` is changed on the way (see Decoding).
std::optional<QImage> decode(Decoding& d, int maximumPixelSize, qint64 maximumPixelCount) {
    d.info.err = jpeg_std_error(&d.errors.manager);
    d.errors.manager.error_exit = leaveOnError;
    d.errors.manager.emit_message = ignoreMessage;
    d.info.client_data = &d;
    if (setjmp(d.errors.jump))
        return d.managed ? std::optional<QImage>(QImage()) : std::nullopt;
    jpeg_create_decompress(&d.info);
    d.created = true;
    d.source.init_source = startSource;
    d.source.fill_input_buffer = fillInput;
    d.source.skip_input_data = skipInput;
    d.source.resync_to_restart = jpeg_resync_to_restart;
    d.source.term_source = endSource;
    d.info.src = &d.source;
    // The profile travels in APP2 markers.
    jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&d.info, TRUE);
    if (d.info.jpeg_color_space != JCS_CMYK && d.info.jpeg_color_space != JCS_YCCK)
        return std::nullopt;
    if (!jpeg_read_icc_profile(&d.info, &d.icc, &d.iccLength) || !d.icc)
        return std::nullopt;
    d.cmyk = cmsOpenProfileFromMem(d.icc, d.iccLength);
    if (!isCmykProfile(d.cmyk))
        return std::nullopt;
    d.srgb = cmsCreate_sRGBProfile();
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    constexpr cmsUInt32Number kRgb32 = TYPE_BGRA_8;
#else
    constexpr cmsUInt32Number kRgb32 = TYPE_ARGB_8;
#endif
    d.transform = cmsCreateTransform(d.cmyk, TYPE_CMYK_8_REV, d.srgb, kRgb32, INTENT_PERCEPTUAL, 0);
    if (!d.transform)
        return std::nullopt;
    d.managed = true;

    const QSize stored(int(d.info.image_width), int(d.info.image_height));
    if (stored.isEmpty() || qint64(stored.width()) * stored.height() > maximumPixelCount)
        return QImage();
    const QSize wanted = reducedSize(stored, maximumPixelSize);
    if (wanted != stored) {
        // The decoder scales by eighths: the fewest eighths that still cover the size wanted.
        const double shrink = std::min(double(stored.width()) / wanted.width(), double(stored.height()) / wanted.height());
        d.info.scale_num = unsigned(std::clamp(int(std::ceil(8 / shrink)), 1, 8));
        d.info.scale_denom = 8;
    }
    d.info.out_color_space = JCS_CMYK;
    jpeg_calc_output_dimensions(&d.info);
    // At its peak the picture is held as decoded, scaled to the size wanted, and turned upright (the file's
    // orientation is asked of the reader only once the device is back where it stood, so it is counted always).
    const qint64 decodedBytes = qint64(d.info.output_width) * d.info.output_height * 4;
    const qint64 wantedBytes = qint64(wanted.width()) * wanted.height() * 4;
    d.memory = kx::DecodeBudget::shared().reserve(decodedBytes + (wanted != stored ? wantedBytes : 0) + wantedBytes);
    jpeg_start_decompress(&d.info);
    if (d.info.output_components != 4)
        return QImage();
    d.image = QImage(int(d.info.output_width), int(d.info.output_height), QImage::Format_RGB32);
    if (d.image.isNull())
        return QImage();
    // The transform leaves the fourth byte alone: it must say opaque.
    d.image.fill(0xFFFFFFFFu);
    d.row.resize(std::size_t(d.info.output_width) * 4);
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW rows[1] = {d.row.data()};
        const int y = int(d.info.output_scanline);
        if (jpeg_read_scanlines(&d.info, rows, 1) != 1)
            break;
        cmsDoTransform(d.transform, d.row.data(), d.image.scanLine(y), d.info.output_width);
    }
    jpeg_finish_decompress(&d.info);
    if (d.image.size() != wanted)
        d.image = d.image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return std::move(d.image);
}

}  // namespace

QImage uprightImage(QImage image, QImageIOHandler::Transformations orientation) {
    if (orientation & (QImageIOHandler::TransformationMirror | QImageIOHandler::TransformationFlip))
        image = image.mirrored(orientation & QImageIOHandler::TransformationMirror,
                               orientation & QImageIOHandler::TransformationFlip);
    if (orientation & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

std::optional<QImage> decodeProfiledCmykJpeg(QImageReader& reader, int maximumPixelSize, qint64 maximumPixelCount) {
    QIODevice* device = reader.device();
    if (!device || device->isSequential() || reader.format() != "jpeg")
        return std::nullopt;
    const qint64 start = device->pos();
    std::optional<QImage> image;
    kx::DecodeBudget::Reservation memory;
    {
        auto decoding = std::make_unique<Decoding>();
        decoding->device = device;
        image = decode(*decoding, maximumPixelSize, maximumPixelCount);
        memory = std::move(decoding->memory);
    }
    device->seek(start);
    if (!image || image->isNull())
        return image;
    return uprightImage(std::move(*image), reader.autoTransform() ? reader.transformation()
                                                             : QImageIOHandler::TransformationNone);
}
