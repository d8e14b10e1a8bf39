#include "images/jpeg_bands.h"

#include "images/color_management.h"
#include "images/decode_budget.h"
#include "images/image_loading.h"
#include "images/output_threads.h"
#include "images/worker_threads.h"
#include "platform/gfx/pixel_memory.h"

#include <QByteArray>
#include <QColorSpace>
#include <QIODevice>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace {

// The most file bytes the band decoder reads into memory; a larger file (far more than any photo's picture
// needs) is left to the caller's reader, which reads as it goes.
constexpr qint64 kMaximumBandFileBytes = qint64(128) << 20;

// The rows each band gets at least: fewer would spend more on passing over the rows above than on decoding.
constexpr int kRowsPerBand = 384;

// The bands decoded in this process so far (see jpegBandsDecoded).
std::atomic<qint64> jpegBandsDecodedSoFar{0};

// Places of the output threads for the bands past a decode's first, at most `extra`: each taken only while it
// is free, so a decode is cut into bands only while cores would otherwise idle. When every core already works
// (pages of an export rendering side by side), bands would only add the passes over the rows above each band.
// Held until the decode and its shrink are done, so that decodes side by side do not count the same cores.
std::vector<kx::OutputThreads::Place> idleCoresForBands(int extra) {
    std::vector<kx::OutputThreads::Place> places;
    for (int i = 0; i < extra; ++i) {
        kx::OutputThreads::Place place = kx::OutputThreads::shared().tryTake();
        if (!place.isHeld())
            break;
        places.push_back(std::move(place));
    }
    return places;
}

// One decompressor over the whole file in memory. Everything a decoding changes lives here, on the heap:
// libjpeg reports errors with a long jump back into the decoding function, after which only memory that no
// local variable of that function holds is well defined.
struct BandDecoder {
    struct Errors {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };
    jpeg_decompress_struct info{};
    Errors errors{};
    bool created = false;
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;

    ~BandDecoder() {
        std::free(icc);
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

[[noreturn]] void leaveBandOnError(j_common_ptr info) {
    std::longjmp(static_cast<BandDecoder*>(info->client_data)->errors.jump, 1);
}

// libjpeg's warnings (a truncated file, a bad marker) go nowhere: the picture decoded so far is kept, as
// Qt's reader keeps it.
void ignoreBandMessage(j_common_ptr, int) {}

// Reads the header of `data` into `d`, scaled by `eighths`. False when libjpeg gives up on it.
bool readBandHeader(BandDecoder& d, const QByteArray& data, bool withProfile) {
    d.info.err = jpeg_std_error(&d.errors.manager);
    d.errors.manager.error_exit = leaveBandOnError;
    d.errors.manager.emit_message = ignoreBandMessage;
    d.info.client_data = &d;
    if (setjmp(d.errors.jump))
        return false;
    jpeg_create_decompress(&d.info);
    d.created = true;
    jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()));
    if (withProfile)
        jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&d.info, TRUE);
    if (withProfile)
        jpeg_read_icc_profile(&d.info, &d.icc, &d.iccLength);
    return true;
}

// The pixel layout of Format_RGB32 in memory, with the fourth byte opaque.
constexpr J_COLOR_SPACE kRgb32Layout =
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    JCS_EXT_BGRA;
#else
    JCS_EXT_ARGB;
#endif

// Decodes rows [first, last) of the picture into `image`, which holds all its rows, passing over the rows
// above. False when the data breaks before the band is done (the rows left keep what they hold).
bool decodeBand(const QByteArray& data, unsigned scaleNum, const QSize& size, uchar* pixels, qsizetype rowBytes,
                int first, int last) {
    auto d = std::make_unique<BandDecoder>();
    if (!readBandHeader(*d, data, false))
        return false;
    if (setjmp(d->errors.jump))
        return false;
    d->info.scale_num = scaleNum;
    d->info.scale_denom = 8;
    d->info.out_color_space = kRgb32Layout;
    jpeg_start_decompress(&d->info);
    if (int(d->info.output_width) != size.width() || int(d->info.output_height) != size.height())
        return false;
    if (first > 0 && jpeg_skip_scanlines(&d->info, JDIMENSION(first)) != JDIMENSION(first))
        return false;
    while (int(d->info.output_scanline) < last) {
        JSAMPROW row = pixels + rowBytes * qsizetype(d->info.output_scanline);
        if (jpeg_read_scanlines(&d->info, &row, 1) != 1)
            return false;
    }
    jpeg_abort_decompress(&d->info);
    return true;
}

// How one side of a picture shrinks, in the fixed point Qt's smooth scaling works in (so that a picture shrunk
// here has the pixels QImage::scaled gives): per output pixel, the first source pixel its area covers, how
// many, and their weights in 1/16384ths, which add up to 16384. The area of output pixel x starts at
// x * from / to (in 1/65536ths of a source pixel, rounded down) and reaches about from / to pixels on; its
// first source pixel counts by the part the area covers.
struct ShrinkTaps {
    std::vector<int> first, count, weightStart;
    std::vector<quint32> weights;

    ShrinkTaps(int from, int to) : first(std::size_t(to)), count(std::size_t(to)), weightStart(std::size_t(to)) {
        const qint64 step = (qint64(from) << 16) / to;
        const int whole = int(((qint64(to) << 14) + from - 1) / from);  // the weight of a source pixel covered whole
        weights.reserve(std::size_t(from) + 2 * std::size_t(to));
        qint64 position = 0;
        for (int x = 0; x < to; ++x, position += step) {
            const int start = int(position >> 16);
            first[std::size_t(x)] = start;
            weightStart[std::size_t(x)] = int(weights.size());
            const int part = int(((0x10000 - (position & 0xffff)) * whole) >> 16);
            weights.push_back(quint32(part));
            int left = (1 << 14) - part;
            for (; left > whole; left -= whole)
                weights.push_back(quint32(whole));
            if (left > 0)
                weights.push_back(quint32(left));
            // An area that would reach past the last source pixel (by the rounding) takes that pixel instead.
            count[std::size_t(x)] = std::min(int(weights.size()) - weightStart[std::size_t(x)], from - start);
            if (count[std::size_t(x)] < int(weights.size()) - weightStart[std::size_t(x)]) {
                quint32 rest = 0;
                for (std::size_t i = std::size_t(weightStart[std::size_t(x)] + count[std::size_t(x)]); i < weights.size(); ++i)
                    rest += weights[i];
                weights.resize(std::size_t(weightStart[std::size_t(x)] + count[std::size_t(x)]));
                weights.back() += rest;
            }
        }
    }
};

// Shrinks the opaque Format_RGB32 `source` into `target` (Format_RGB32, no side larger than the source's),
// every one of whose pixels it writes: each pixel the average of the source area it covers, in the same fixed
// point and with the same rounding as Qt's smooth scaling, so the pixels are the ones QImage::scaled makes.
// The output rows are cut into at most `threads` bands worked on side by side, each band keeping one source
// row averaged across at a time. Written into memory the caller made, so that a decode's result can lie in
// reused pixel memory.
void shrinkOpaqueInBands(const QImage& source, QImage& target, int threads) {
    const ShrinkTaps across(source.width(), target.width());
    const ShrinkTaps down(source.height(), target.height());
    const int width = target.width();
    const int bands = jpegBandCount(target.height(), threads);
    const uchar* const sourceBits = source.constBits();
    const qsizetype sourceRowBytes = source.bytesPerLine();
    uchar* const targetBits = target.bits();
    const qsizetype targetRowBytes = target.bytesPerLine();
    const auto rowOf = [&](int band) { return int(qint64(target.height()) * band / bands); };
    runInBands(bands, [&](int band) {
        // Per output column and channel: the source row averaged across (in 1/1024ths), and the sums of the
        // output row being made (in 1/2^24ths; at most 255 << 24, within 32 bits).
        std::vector<quint32> rowAverage(std::size_t(width) * 3), sum(std::size_t(width) * 3);
        int averaged = -1;  // the source row `rowAverage` holds
        const auto averageAcross = [&](int row) {
            if (row == averaged)
                return;
            averaged = row;
            const auto* pixels = reinterpret_cast<const quint32*>(sourceBits + sourceRowBytes * row);
            for (int x = 0; x < width; ++x) {
                const quint32* p = pixels + across.first[std::size_t(x)];
                const quint32* w = across.weights.data() + across.weightStart[std::size_t(x)];
                quint32 r = 0, g = 0, b = 0;
                for (int k = 0, n = across.count[std::size_t(x)]; k < n; ++k) {
                    const quint32 v = p[k];
                    r += w[k] * ((v >> 16) & 0xff);
                    g += w[k] * ((v >> 8) & 0xff);
                    b += w[k] * (v & 0xff);
                }
                quint32* out = rowAverage.data() + 3 * x;
                out[0] = r >> 4, out[1] = g >> 4, out[2] = b >> 4;
            }
        };
        for (int y = rowOf(band), last = rowOf(band + 1); y < last; ++y) {
            std::fill(sum.begin(), sum.end(), 0u);
            const quint32* w = down.weights.data() + down.weightStart[std::size_t(y)];
            for (int k = 0, n = down.count[std::size_t(y)]; k < n; ++k) {
                averageAcross(down.first[std::size_t(y)] + k);
                for (std::size_t i = 0; i < sum.size(); ++i)
                    sum[i] += w[k] * rowAverage[i];
            }
            auto* out = reinterpret_cast<quint32*>(targetBits + targetRowBytes * y);
            for (int x = 0; x < width; ++x) {
                const quint32* c = sum.data() + 3 * x;
                out[x] = 0xff000000u | (c[0] >> 24) << 16 | (c[1] >> 24) << 8 | (c[2] >> 24);
            }
        }
    });
}

// The fewest eighths of `stored` that cover `wanted` in both sides, as the decoder rounds its sizes up.
unsigned fewestEighthsCovering(const QSize& stored, const QSize& wanted) {
    const double shrink = std::min(double(stored.width()) / wanted.width(), double(stored.height()) / wanted.height());
    return unsigned(std::clamp(int(std::ceil(8 / shrink)), 1, 8));
}

// The scale, in eighths, a picture of `stored` pixels is decoded at to cover `wanted` pixels. For an exact
// size the fewest eighths, so that the shrink after the decode has the least to do. For output the scale that
// costs least: the smallest of 1, 2, 4 and 8 eighths that covers. The decoder's inverse transforms are
// vectorised for those four scales only; the others work through plain arithmetic, and for a 4:2:0 photo
// three eighths cost about 1.15 times four eighths, and five to seven eighths 1.3 to 1.8 times the whole
// picture.
unsigned decodeEighths(const QSize& stored, const QSize& wanted, JpegDecodeSizing sizing) {
    if (wanted == stored)
        return 8;
    const unsigned fewest = fewestEighthsCovering(stored, wanted);
    if (sizing == JpegDecodeSizing::Exact)
        return fewest;
    unsigned eighths = 1;
    while (eighths < fewest)
        eighths *= 2;
    return eighths;
}

}  // namespace

int jpegBandCount(int rows, int threads) {
    return std::clamp(rows / kRowsPerBand, 1, std::max(1, threads));
}

qint64 jpegBandsDecoded() { return jpegBandsDecodedSoFar.load(); }

std::optional<QImage> decodeJpegInBands(QIODevice* device, int maximumPixelSize, qint64 maximumPixelCount,
                                        const std::function<QImageIOHandler::Transformations()>& orientation,
                                        JpegDecodeSizing sizing) {
    if (!device || device->isSequential())
        return std::nullopt;
    const qint64 start = device->pos();
    const qint64 fileBytes = device->size() - start;
    if (fileBytes <= 0 || fileBytes > kMaximumBandFileBytes)
        return std::nullopt;
    // read(n) makes room for n bytes first: asked for exactly what the file holds.
    const QByteArray data = device->read(fileBytes);
    device->seek(start);

    auto header = std::make_unique<BandDecoder>();
    if (!readBandHeader(*header, data, true))
        return std::nullopt;
    jpeg_decompress_struct& info = header->info;
    if (info.progressive_mode || info.num_components != 3 ||
        (info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB))
        return std::nullopt;
    const QSize stored(int(info.image_width), int(info.image_height));
    if (stored.isEmpty() || qint64(stored.width()) * stored.height() > maximumPixelCount)
        return QImage();
    const QSize wanted = reducedSize(stored, maximumPixelSize);
    const unsigned scaleNum = decodeEighths(stored, wanted, sizing);
    info.scale_num = scaleNum;
    info.scale_denom = 8;
    info.out_color_space = kRgb32Layout;
    jpeg_calc_output_dimensions(&info);
    const QSize decoded(int(info.output_width), int(info.output_height));
    // For output, a picture the decoder leaves close enough above the size wanted is kept at its size.
    const double slack = sizing == JpegDecodeSizing::Output ? kOutputDecodeSlack : 1.0;
    const bool nearEnough = decoded.width() >= wanted.width() && decoded.height() >= wanted.height() &&
                            decoded.width() < wanted.width() * slack && decoded.height() < wanted.height() * slack;
    const QSize kept = nearEnough ? decoded : wanted;
    const int mostBands = jpegBandCount(decoded.height(), QThread::idealThreadCount());
    // A picture too small for bands is left to the caller's reader, unless it is for output, whose decodes of
    // one file must all have the same size.
    if (sizing == JpegDecodeSizing::Exact && (decoded.height() < kJpegBandMinimumRows || mostBands < 2))
        return std::nullopt;
    QColorSpace profile;
    if (header->icc && header->iccLength > 0)
        profile = QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(header->icc), int(header->iccLength)));
    header.reset();
    const QImageIOHandler::Transformations turn = orientation ? orientation() : QImageIOHandler::TransformationNone;

    // At its peak the picture is held as decoded together with one copy of the size kept: the picture shrunk
    // (or enlarged) to it, or turned upright (the decoded picture is gone by then when it was shrunk).
    const qint64 decodedBytes = qint64(decoded.width()) * decoded.height() * 4;
    const qint64 keptBytes = qint64(kept.width()) * kept.height() * 4;
    const bool turned = turn != QImageIOHandler::TransformationNone;
    const qint64 peakBytes = decodedBytes + (decoded != kept || turned ? keptBytes : 0);
    const kx::DecodeBudget::Reservation memory = kx::DecodeBudget::shared().reserve(peakBytes);
    // Every row is written by the bands (or the picture is dropped), so the memory is not cleared first.
    QImage image = kx::uncleanedImage(decoded.width(), decoded.height(), QImage::Format_RGB32);
    if (image.isNull())
        return QImage();

    // One band on the calling thread, and one more for each core that would otherwise idle.
    const std::vector<kx::OutputThreads::Place> idleCores = idleCoresForBands(mostBands - 1);
    const int bands = 1 + int(idleCores.size());
    jpegBandsDecodedSoFar.fetch_add(bands);

    // Every band writes its own rows only, through the pixels' address taken here once (the image itself is
    // not touched by the bands).
    uchar* const pixels = image.bits();
    const qsizetype rowBytes = image.bytesPerLine();
    const auto rowOf = [&](int band) { return int(qint64(decoded.height()) * band / bands); };
    std::vector<char> done(std::size_t(bands), 0);
    runInBands(bands, [&](int band) {
        done[std::size_t(band)] = decodeBand(data, scaleNum, decoded, pixels, rowBytes, rowOf(band), rowOf(band + 1));
    });
    const bool whole = std::all_of(done.begin(), done.end(), [](char ok) { return ok != 0; });
    if (!whole) {
        // A broken file: one decode from the top gives what the data holds, as a reader would.
        return std::nullopt;
    }
    if (image.size() != kept && (kept.width() > decoded.width() || kept.height() > decoded.height())) {
        // The decoder's eighths cover the size wanted; should rounding ever leave a side short, Qt enlarges it.
        image = image.scaled(kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else if (image.size() != kept) {
        // Shrunk into memory that earlier pictures gave back rather than memory fresh from the system, which
        // costs the system a cleared page at a time as it is first written.
        QImage shrunk = kx::uncleanedImage(kept.width(), kept.height(), QImage::Format_RGB32);
        if (shrunk.isNull())
            return QImage();
        shrinkOpaqueInBands(image, shrunk, bands);
        image = std::move(shrunk);
    }
    image = uprightImage(std::move(image), turn);
    if (profile.isValid())
        image.setColorSpace(profile);
    return image;
}
