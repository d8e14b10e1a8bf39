#include "export/gif_encoding.h"

#include "export/gif_library.h"
#include "images/white_flattening.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

// GIF sizes are 16-bit.
constexpr int kMaximumGifSide = 65535;

int appendToArray(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
    return length;
}

void fail(QString* error, const QString& reason) {
    if (error)
        *error = reason;
}

std::atomic<GifQuantizerMalloc> gifQuantizerMalloc{nullptr};

// libimagequant's error codes in words.
QString quantizerErrorText(liq_error code) {
    switch (code) {
    case LIQ_OK: return QStringLiteral("no error");
    case LIQ_QUALITY_TOO_LOW: return QStringLiteral("the quality asked for could not be reached");
    case LIQ_VALUE_OUT_OF_RANGE: return QStringLiteral("a value was out of range");
    case LIQ_OUT_OF_MEMORY: return QStringLiteral("out of memory");
    case LIQ_ABORTED: return QStringLiteral("it was stopped");
    case LIQ_BITMAP_NOT_AVAILABLE: return QStringLiteral("the pixels were not available");
    case LIQ_BUFFER_TOO_SMALL: return QStringLiteral("a buffer was too small");
    case LIQ_INVALID_POINTER: return QStringLiteral("an invalid pointer was given");
    case LIQ_UNSUPPORTED: return QStringLiteral("the operation is not supported");
    }
    return QStringLiteral("unknown error");
}

// What a step of the quantizer failed with: its code in words and the code itself, and whatever the quantizer
// logged on the way.
QString quantizerFailure(const char* step, liq_error code, const QStringList& log) {
    QString text = QStringLiteral("%1 failed: %2 (libimagequant error %3)")
                       .arg(QLatin1String(step), quantizerErrorText(code))
                       .arg(int(code));
    if (!log.isEmpty())
        text += QStringLiteral("; ") + log.join(QStringLiteral("; "));
    return text;
}

void collectQuantizerLog(const liq_attr*, const char* message, void* log) {
    static_cast<QStringList*>(log)->append(QString::fromUtf8(message).trimmed());
}

struct QuantizerDeleter {
    void operator()(liq_attr* attr) const { gifLibrary()->liq_attr_destroy(attr); }
    void operator()(liq_image* image) const { gifLibrary()->liq_image_destroy(image); }
    void operator()(liq_result* result) const { gifLibrary()->liq_result_destroy(result); }
};
template <typename T>
using QuantizerPtr = std::unique_ptr<T, QuantizerDeleter>;

struct Indexed {
    std::vector<GifByteType> indexes;
    std::vector<GifColorType> palette;
};

// The picture as palette indexes, one byte a pixel row by row, and its palette; nothing when the quantizer
// fails, with *why naming the step and the quantizer's reason.
std::optional<Indexed> quantize(const QImage& rgba, QString* why) {
    const int width = rgba.width(), height = rgba.height();
    const GifQuantizerMalloc allocate = gifQuantizerMalloc.load();
    QuantizerPtr<liq_attr> attr(allocate ? gifLibrary()->liq_attr_create_with_allocator(allocate, std::free) : gifLibrary()->liq_attr_create());
    if (!attr) {
        *why = quantizerFailure("setting up", LIQ_OUT_OF_MEMORY, {});
        return std::nullopt;
    }
    QStringList log;
    gifLibrary()->liq_set_log_callback(attr.get(), collectQuantizerLog, &log);
    if (const liq_error code = gifLibrary()->liq_set_max_colors(attr.get(), 256); code != LIQ_OK) {
        *why = quantizerFailure("setting up", code, log);
        return std::nullopt;
    }
    // Speed 8 of 10 chooses a palette several times faster than the default (under 2 s for an A4 page at
    // 300 dpi), and still closer to the page than ImageMagick's own reduction.
    gifLibrary()->liq_set_speed(attr.get(), 8);
    std::vector<void*> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] = const_cast<uchar*>(rgba.constScanLine(y));
    QuantizerPtr<liq_image> picture(gifLibrary()->liq_image_create_rgba_rows(attr.get(), rows.data(), width, height, 0));
    if (!picture) {
        // The quantizer answers no code here: it logs a picture it refuses, and otherwise ran out of memory.
        *why = quantizerFailure("reading the picture", log.isEmpty() ? LIQ_OUT_OF_MEMORY : LIQ_VALUE_OUT_OF_RANGE, log);
        return std::nullopt;
    }
    liq_result* made = nullptr;
    if (const liq_error code = gifLibrary()->liq_image_quantize(picture.get(), attr.get(), &made); code != LIQ_OK || !made) {
        *why = quantizerFailure("choosing the palette", code != LIQ_OK ? code : LIQ_OUT_OF_MEMORY, log);
        return std::nullopt;
    }
    QuantizerPtr<liq_result> result(made);
    // Each pixel gets the nearest colour: no dithering, whose noise would cover the flat colours and fine
    // lines of a page.
    gifLibrary()->liq_set_dithering_level(result.get(), 0);
    Indexed out;
    out.indexes.resize(std::size_t(width) * std::size_t(height));
    std::vector<unsigned char*> outRows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        outRows[std::size_t(y)] = out.indexes.data() + std::size_t(y) * std::size_t(width);
    if (const liq_error code = gifLibrary()->liq_write_remapped_image_rows(result.get(), picture.get(), outRows.data()); code != LIQ_OK) {
        *why = quantizerFailure("mapping the pixels to the palette", code, log);
        return std::nullopt;
    }
    // The palette is read after remapping, which may refine it.
    const liq_palette* palette = gifLibrary()->liq_get_palette(result.get());
    if (!palette || palette->count == 0 || palette->count > 256) {
        *why = QStringLiteral("the quantizer gave a palette of %1 colours").arg(palette ? int(palette->count) : 0);
        return std::nullopt;
    }
    // At this speed the quantizer works on colours rounded to even values: each entry becomes the mean of the
    // pixels given to it, which keeps a page's flat colours exact.
    std::vector<std::array<std::uint64_t, 4>> sums(palette->count, {0, 0, 0, 0});
    for (int y = 0; y < height; ++y) {
        const uchar* pixel = rgba.constScanLine(y);
        const GifByteType* index = outRows[std::size_t(y)];
        for (int x = 0; x < width; ++x, pixel += 4) {
            auto& sum = sums[std::min<std::size_t>(index[x], sums.size() - 1)];
            sum[0] += pixel[0];
            sum[1] += pixel[1];
            sum[2] += pixel[2];
            sum[3] += 1;
        }
    }
    for (unsigned i = 0; i < palette->count; ++i) {
        const auto& sum = sums[i];
        const liq_color& chosen = palette->entries[i];
        out.palette.push_back(sum[3] == 0 ? GifColorType{chosen.r, chosen.g, chosen.b}
                                          : GifColorType{GifByteType((sum[0] + sum[3] / 2) / sum[3]),
                                                         GifByteType((sum[1] + sum[3] / 2) / sum[3]),
                                                         GifByteType((sum[2] + sum[3] / 2) / sum[3])});
    }
    return out;
}

}  // namespace

void setGifQuantizerMalloc(GifQuantizerMalloc allocate) {
    gifQuantizerMalloc.store(allocate);
}

QByteArray encodeGif(const QImage& image, QString* error) {
    if (image.isNull()) {
        fail(error, QStringLiteral("the page gave no picture"));
        return {};
    }
    if (image.width() > kMaximumGifSide || image.height() > kMaximumGifSide) {
        fail(error, QStringLiteral("a GIF file holds at most %1 pixels a side").arg(kMaximumGifSide));
        return {};
    }
    if (!gifLibrary()) {
        fail(error, QStringLiteral("the GIF writer (the module \"kollage_gif\") is not installed"));
        return {};
    }
    // The page laid on white (a GIF keeps no partial transparency), in memory order R, G, B, A, as the
    // quantizer reads it.
    const QImage rgba = kx::flattenOnWhite(image).convertToFormat(QImage::Format_RGBX8888);
    QString why;
    const std::optional<Indexed> indexed = quantize(rgba, &why);
    if (!indexed) {
        fail(error, QStringLiteral("the colours could not be reduced to a palette: %1").arg(why));
        return {};
    }
    const int colours = int(indexed->palette.size());
    // The palette size written must be a power of two.
    int tableSize = 2;
    while (tableSize < colours)
        tableSize *= 2;
    ColorMapObject* map = gifLibrary()->GifMakeMapObject(tableSize, nullptr);
    if (!map) {
        fail(error, QStringLiteral("out of memory"));
        return {};
    }
    for (int i = 0; i < tableSize; ++i)
        map->Colors[i] = i < colours ? indexed->palette[std::size_t(i)] : GifColorType{0, 0, 0};

    const int width = rgba.width(), height = rgba.height();
    QByteArray bytes;
    int code = 0;
    GifFileType* gif = gifLibrary()->EGifOpen(&bytes, appendToArray, &code);
    if (!gif) {
        gifLibrary()->GifFreeMapObject(map);
        fail(error, QString::fromUtf8(gifLibrary()->GifErrorString(code)));
        return {};
    }
    bool written = gifLibrary()->EGifPutScreenDesc(gif, width, height, map->BitsPerPixel, 0, map) != GIF_ERROR &&
                   gifLibrary()->EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_ERROR;
    for (int y = 0; written && y < height; ++y)
        written = gifLibrary()->EGifPutLine(gif, const_cast<GifByteType*>(indexed->indexes.data()) + std::size_t(y) * std::size_t(width),
                              width) != GIF_ERROR;
    const int failure = gif->Error;
    gifLibrary()->GifFreeMapObject(map);
    if (gifLibrary()->EGifCloseFile(gif, &code) == GIF_ERROR)
        written = false;
    else
        code = failure;
    if (!written) {
        fail(error, QString::fromUtf8(gifLibrary()->GifErrorString(code)));
        return {};
    }
    return bytes;
}
