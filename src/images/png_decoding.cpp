#include "images/png_decoding.h"

#include "images/area_downscaler.h"
#include "platform/gfx/image.h"
#include "platform/gfx/pixel_memory.h"
#include "platform/gfx/png_chunks.h"

#include <QBuffer>
#include <QIODevice>
#include <QRgb>
#include <QSysInfo>

#include <png.h>

#include <csetjmp>
#include <optional>
#include <vector>

// libpng reports errors by a long jump back into the function that set it up. The functions below that call
// libpng set their jump point first and hold nothing that needs destroying: what they fill lives in their caller.

namespace kx {

namespace {

void ignoreWarning(png_structp, png_const_charp) {}

[[noreturn]] void failQuietly(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void readFromDevice(png_structp png, png_bytep data, png_size_t length) {
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    qint64 done = 0;
    while (done < qint64(length)) {
        const qint64 n = device->read(reinterpret_cast<char*>(data) + done, qint64(length) - done);
        if (n <= 0)
            png_error(png, "the data ends early");
        done += n;
    }
}

constexpr bool kLittleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;

// Limits on what libpng holds for the chunks before and between the pixels, so that no file of a few hundred
// bytes keeps it allocating, inflating or walking text: sides beyond these are refused before any pixel, no
// chunk's data (an inflated profile included) may take more than kMaximumChunkBytes, and at most
// kMaximumKeptChunks ancillary chunks are kept.
constexpr png_uint_32 kMaximumPNGSide = 1000000;
constexpr png_alloc_size_t kMaximumChunkBytes = png_alloc_size_t(8) << 20;
constexpr png_uint_32 kMaximumKeptChunks = 128;
// Chunks the program never shows (text, suggested palettes, times, histograms): skipped unread, whatever
// length they claim. Each name is four letters and a terminating zero.
constexpr png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0tIME\0hIST\0";
constexpr int kSkippedChunkCount = int(sizeof kSkippedChunks / 5);

void limitChunks(png_structp png) {
    png_set_user_limits(png, kMaximumPNGSide, kMaximumPNGSide);
    png_set_chunk_malloc_max(png, kMaximumChunkBytes);
    png_set_chunk_cache_max(png, kMaximumKeptChunks);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
}

// Where the rows of a decode go: into a whole picture, or one at a time through a downscaler.
struct RowSink {
    QImage* whole = nullptr;             // rows are decoded into its lines
    std::vector<uchar>* row = nullptr;   // otherwise into this buffer, then shrunk
    AreaDownscaler* downscaler = nullptr;
    bool colour = false;

    uchar* rowFor(int y) { return whole ? whole->scanLine(y) : row->data(); }
    void rowDone() {
        if (whole)
            return;
        if (colour) {
            // Averaging mixes colours in proportion to how much of them shows.
            auto* pixels = reinterpret_cast<QRgb*>(row->data());
            for (std::size_t i = 0, n = row->size() / 4; i < n; ++i)
                pixels[i] = qPremultiply(pixels[i]);
        }
        downscaler->addRow(row->data());
    }
};

}  // namespace

struct PNGDecoder::Private {
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool valid = false;
    bool used = false;
    QSize size;
    int bitDepth = 0;
    int colorType = 0;
    bool interlaced = false;
    bool transparentColour = false;  // a tRNS chunk
    bool grey = false;
    QColorSpace colorSpace;

    ~Private() {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }

    bool readHeader();
    bool readRows(RowSink& sink);
    void readColorSpace();
};

bool PNGDecoder::Private::readHeader() {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int interlaceMethod = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlaceMethod, nullptr, nullptr);
    size = QSize(int(std::min<png_uint_32>(width, 0x7fffffff)), int(std::min<png_uint_32>(height, 0x7fffffff)));
    interlaced = interlaceMethod != PNG_INTERLACE_NONE;
    transparentColour = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    return true;
}

void PNGDecoder::Private::readColorSpace() {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profile && profileLength > 0)
        colorSpace = QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(profile), int(profileLength)));
    int intent = -1;
    if (!colorSpace.isValid() && png_get_sRGB(png, info, &intent) && intent >= 0 && intent <= 3)
        colorSpace = QColorSpace(QColorSpace::SRgb);
    double fileGamma = 0;
    if (colorSpace.isValid() || !png_get_gAMA(png, info, &fileGamma) || !(fileGamma > 0))
        return;
    const float gamma = float(1.0 / fileGamma);
    double wx = 0, wy = 0, rx = 0, ry = 0, gx = 0, gy = 0, bx = 0, by = 0;
    if (png_get_cHRM(png, info, &wx, &wy, &rx, &ry, &gx, &gy, &bx, &by))
        colorSpace = QColorSpace(QPointF(wx, wy), QPointF(rx, ry), QPointF(gx, gy), QPointF(bx, by),
                                 QColorSpace::TransferFunction::Gamma, gamma);
    if (!colorSpace.isValid())
        colorSpace = QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Gamma, gamma);
}

bool PNGDecoder::Private::readRows(RowSink& sink) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    if (bitDepth == 16)
        png_set_scale_16(png);
    if (!grey) {
        // Palettes, fewer bits and a transparent colour become 8-bit samples with alpha where there is any.
        png_set_expand(png);
        if (!(colorType & PNG_COLOR_MASK_COLOR))
            png_set_gray_to_rgb(png);
        const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || transparentColour;
        if (!alpha)
            png_set_filler(png, 0xff, kLittleEndian ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
        else if (!kLittleEndian)
            png_set_swap_alpha(png);
        // ARGB32 in memory: B, G, R, A on a little-endian machine.
        if (kLittleEndian)
            png_set_bgr(png);
    }
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(size.width()) * (grey ? 1 : 4))
        png_error(png, "unexpected row layout");
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < size.height(); ++y) {
            // Each pass fills in its own pixels of the rows it reaches.
            png_read_row(png, sink.rowFor(y), nullptr);
            sink.rowDone();
        }
    }
    return true;
}

PNGDecoder::PNGDecoder(QIODevice* device) : d(std::make_unique<Private>()) {
    if (!device)
        return;
    d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, ignoreWarning);
    if (!d->png)
        return;
    d->info = png_create_info_struct(d->png);
    if (!d->info)
        return;
    png_set_read_fn(d->png, device, readFromDevice);
    limitChunks(d->png);
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_MAXIMUM_INFLATE_WINDOW)
    // Files whose compressed stream declares too small a window still read, as they do elsewhere.
    png_set_option(d->png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
#endif
    if (!d->readHeader())
        return;
    if (d->size.isEmpty() || qint64(d->size.width()) * d->size.height() > Image::maximumPixelCount)
        return;
    d->grey = d->colorType == PNG_COLOR_TYPE_GRAY && (d->bitDepth == 8 || d->bitDepth == 16) && !d->transparentColour;
    d->readColorSpace();
    d->valid = true;
}

PNGDecoder::~PNGDecoder() = default;

bool PNGDecoder::isValid() const { return d->valid; }
QSize PNGDecoder::size() const { return d->size; }
bool PNGDecoder::isInterlaced() const { return d->interlaced; }
bool PNGDecoder::isGrey() const { return d->grey; }
QColorSpace PNGDecoder::colorSpace() const { return d->colorSpace; }

qint64 PNGDecoder::peakBytes(const QSize& to) const {
    if (!d->valid)
        return 0;
    const qint64 channels = d->grey ? 1 : 4;
    const QSize target = to.isValid() && !to.isEmpty() ? to.boundedTo(d->size) : d->size;
    const qint64 whole = qint64(d->size.width()) * d->size.height() * channels;
    const qint64 result = qint64(target.width()) * target.height() * channels;
    // libpng's own rows (up to eight bytes a pixel, the current and the previous) and its inflater.
    const qint64 library = 2 * qint64(d->size.width()) * 8 + (qint64(1) << 16);
    if (target == d->size)
        return whole + library;
    const QImage::Format format = d->grey ? QImage::Format_Grayscale8 : QImage::Format_ARGB32_Premultiplied;
    const qint64 shrinking = AreaDownscaler::workingBytes(d->size, target, format);
    if (d->interlaced)
        return whole + result + shrinking + qint64(d->size.width()) * 4 + library;
    return result + qint64(d->size.width()) * channels + shrinking + library;
}

QImage PNGDecoder::decode(const QSize& to) {
    if (!d->valid || d->used)
        return {};
    d->used = true;
    const QSize target = to.isValid() && !to.isEmpty() ? to.boundedTo(d->size) : d->size;
    const bool whole = target == d->size || d->interlaced;
    RowSink sink;
    sink.colour = !d->grey;
    QImage picture;
    std::vector<uchar> row;
    std::optional<AreaDownscaler> downscaler;
    if (whole) {
        picture = zeroedImage(d->size.width(), d->size.height(),
                              d->grey ? QImage::Format_Grayscale8 : QImage::Format_ARGB32);
        if (picture.isNull())
            return {};
        sink.whole = &picture;
    } else {
        row.resize(std::size_t(d->size.width()) * (d->grey ? 1 : 4));
        downscaler.emplace(d->size, target,
                           d->grey ? QImage::Format_Grayscale8 : QImage::Format_ARGB32_Premultiplied);
        if (!downscaler->isValid())
            return {};
        sink.row = &row;
        sink.downscaler = &*downscaler;
    }
    if (!d->readRows(sink))
        return {};
    if (!whole)
        return downscaler->result();
    if (target == d->size)
        return picture;
    return downscaleImage(picture, target);
}

QImage decodePNGData(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly) || !pngChunksFitInDevice(buffer))
        return {};
    PNGDecoder decoder(&buffer);
    QImage image = decoder.decode(QSize());
    if (!image.isNull())
        image.setColorSpace(decoder.colorSpace());
    return image;
}

}  // namespace kx
