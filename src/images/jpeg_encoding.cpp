#include "images/jpeg_encoding.h"

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// The bytes handed to the file at a time.
constexpr std::size_t kEncodedChunkBytes = std::size_t(64) << 10;

// One compressor and the file it writes. Everything an encoding changes lives here, on the heap: libjpeg
// reports errors with a long jump back into the encoding function, after which only memory that no local
// variable of that function holds is well defined, and no C++ frame lies between the jump and its target.
struct JpegEncoder {
    struct Errors {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };
    jpeg_compress_struct info{};
    Errors errors{};
    jpeg_destination_mgr destination{};
    bool created = false;
    bool outOfMemory = false;  // the file could not grow
    QByteArray file;
    JOCTET chunk[kEncodedChunkBytes];

    ~JpegEncoder() {
        if (created)
            jpeg_destroy_compress(&info);
    }

    static JpegEncoder& of(j_compress_ptr info) { return *static_cast<JpegEncoder*>(info->client_data); }

    // Adds the first `size` bytes of the chunk to the file; false when memory runs out.
    bool keep(std::size_t size) noexcept {
        try {
            file.append(reinterpret_cast<const char*>(chunk), qsizetype(size));
            return true;
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            return false;
        }
    }
};

[[noreturn]] void leaveEncodingOnError(j_common_ptr info) {
    std::longjmp(static_cast<JpegEncoder*>(info->client_data)->errors.jump, 1);
}

void ignoreEncodingMessage(j_common_ptr, int) {}

void startEncodedChunk(j_compress_ptr info) {
    JpegEncoder& encoder = JpegEncoder::of(info);
    encoder.destination.next_output_byte = encoder.chunk;
    encoder.destination.free_in_buffer = kEncodedChunkBytes;
}

boolean keepEncodedChunk(j_compress_ptr info) {
    JpegEncoder& encoder = JpegEncoder::of(info);
    // libjpeg hands over the whole chunk whatever free_in_buffer says.
    if (!encoder.keep(kEncodedChunkBytes))
        ERREXIT(info, JERR_OUT_OF_MEMORY);
    startEncodedChunk(info);
    return TRUE;
}

void keepLastEncodedChunk(j_compress_ptr info) {
    JpegEncoder& encoder = JpegEncoder::of(info);
    if (!encoder.keep(kEncodedChunkBytes - encoder.destination.free_in_buffer))
        ERREXIT(info, JERR_OUT_OF_MEMORY);
}

// How libjpeg reads a pixel of the format in memory, the unused byte passed over.
J_COLOR_SPACE rowLayoutOf(QImage::Format format) {
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // 0xAARRGGBB words.
        return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        // R, G, B, A bytes on every machine.
        return JCS_EXT_RGBX;
    default: return JCS_UNKNOWN;
    }
}

// A resolution in dots per metre as whole dots per inch for the JFIF header, within its 16 bits.
UINT16 dotsPerInch(int dotsPerMeter) {
    return UINT16(std::clamp(std::lround(dotsPerMeter * 0.0254), 0L, 65535L));
}

// Encodes into `e`; false when libjpeg gave up. Only `e` and what it holds are touched after the setjmp.
bool encodeInto(JpegEncoder& e, const QImage& picture, J_COLOR_SPACE layout, int quality, const QByteArray& profile) {
    e.info.err = jpeg_std_error(&e.errors.manager);
    e.errors.manager.error_exit = leaveEncodingOnError;
    e.errors.manager.emit_message = ignoreEncodingMessage;
    e.info.client_data = &e;
    if (setjmp(e.errors.jump))
        return false;
    jpeg_create_compress(&e.info);
    e.created = true;
    e.destination.init_destination = startEncodedChunk;
    e.destination.empty_output_buffer = keepEncodedChunk;
    e.destination.term_destination = keepLastEncodedChunk;
    e.info.dest = &e.destination;
    e.info.image_width = JDIMENSION(picture.width());
    e.info.image_height = JDIMENSION(picture.height());
    e.info.input_components = 4;
    e.info.in_color_space = layout;
    jpeg_set_defaults(&e.info);
    e.info.density_unit = 1;  // dots per inch
    e.info.X_density = dotsPerInch(picture.dotsPerMeterX());
    e.info.Y_density = dotsPerInch(picture.dotsPerMeterY());
    jpeg_set_quality(&e.info, std::clamp(quality, 0, 100), TRUE);
    jpeg_start_compress(&e.info, TRUE);
    if (!profile.isEmpty())
        jpeg_write_icc_profile(&e.info, reinterpret_cast<const JOCTET*>(profile.constData()), unsigned(profile.size()));
    // The rows as they lie: libjpeg only reads them.
    constexpr int kRowsAtOnce = 16;
    JSAMPROW rows[kRowsAtOnce];
    while (e.info.next_scanline < e.info.image_height) {
        const int first = int(e.info.next_scanline);
        const int count = std::min(kRowsAtOnce, picture.height() - first);
        for (int i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPROW>(picture.constScanLine(first + i));
        jpeg_write_scanlines(&e.info, rows, JDIMENSION(count));
    }
    jpeg_finish_compress(&e.info);
    return true;
}

}  // namespace

namespace kx {

bool encodesOpaqueJpegFrom(QImage::Format format) {
    return rowLayoutOf(format) != JCS_UNKNOWN;
}

QByteArray encodeOpaqueJpeg(const QImage& picture, int quality) {
    const J_COLOR_SPACE layout = rowLayoutOf(picture.format());
    if (layout == JCS_UNKNOWN || picture.isNull())
        return {};
    const QByteArray profile = picture.colorSpace().isValid() ? picture.colorSpace().iccProfile() : QByteArray();
    std::unique_ptr<JpegEncoder> encoder(new (std::nothrow) JpegEncoder);
    if (!encoder || !encodeInto(*encoder, picture, layout, quality, profile) || encoder->outOfMemory)
        return {};
    return std::move(encoder->file);
}

}  // namespace kx
