// Feeds arbitrary bytes to the counts of a JPEG stream's COM and APPn segments and of its scans, and to the
// header readers they guard. The counts must never find fewer segments than libjpeg itself keeps, nor fewer
// scans than it starts, when it reads the same bytes through to the end of the image (every COM and APPn
// segment saved, those between the scans of a progressive picture too), must stop once past what they are
// asked about, must grow with the data (a stream cut short never holds more) and must leave the device where
// it was; the header readers must give no size for a stream whose header (to its first scan) the count
// refuses, and that count never exceeds the whole stream's.
#include "images/bitmap_headers.h"
#include "platform/gfx/jpeg_markers.h"

#include <QBuffer>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include <jpeglib.h>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

constexpr int kEvery = std::numeric_limits<int>::max() - 1;

kx::JpegStreamCounts countsOf(const QByteArray& bytes, qint64 offset, kx::JpegStreamCounts stopAfter,
                              kx::JpegMarkerReach reach = kx::JpegMarkerReach::WholeStream) {
    QBuffer buffer;
    buffer.setData(QByteArray(int(offset), 'x') + bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(offset);
    const kx::JpegStreamCounts counts = kx::jpegStreamCounts(buffer, reach, stopAfter);
    require(buffer.pos() == offset);
    return counts;
}

struct Decoding {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump;
    bool created = false;
    ~Decoding() {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

[[noreturn]] void leave(j_common_ptr info) { std::longjmp(static_cast<Decoding*>(info->client_data)->jump, 1); }
void quietly(j_common_ptr, int) {}

// What libjpeg met: the COM and APPn segments it saved, and the scans it started.
kx::JpegStreamCounts readSoFar(const Decoding& d) {
    kx::JpegStreamCounts counts;
    for (jpeg_saved_marker_ptr m = d.info.marker_list; m; m = m->next)
        ++counts.segments;
    counts.scans = d.info.input_scan_number;
    return counts;
}

// The COM and APPn segments libjpeg keeps while it reads the stream, and the scans it starts: up to where it
// gives up, or through every scan to the end of the image. Pictures too large to decode quickly are read to
// their first scan only.
kx::JpegStreamCounts whatLibjpegReads(const QByteArray& bytes) {
    auto d = std::make_unique<Decoding>();
    d->info.err = jpeg_std_error(&d->errors);
    d->errors.error_exit = leave;
    d->errors.emit_message = quietly;
    d->info.client_data = d.get();
    if (setjmp(d->jump))
        return readSoFar(*d);
    jpeg_create_decompress(&d->info);
    d->created = true;
    jpeg_mem_src(&d->info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    // A limit of 0 would keep none of them: one byte of each is kept.
    jpeg_save_markers(&d->info, JPEG_COM, 1);
    for (int n = 0; n < 16; ++n)
        jpeg_save_markers(&d->info, JPEG_APP0 + n, 1);
    jpeg_read_header(&d->info, TRUE);
    if (std::uint64_t(d->info.image_width) * d->info.image_height > (1u << 16))
        return readSoFar(*d);
    d->info.buffered_image = TRUE;  // every scan is read, output or not
    jpeg_start_decompress(&d->info);
    while (!jpeg_input_complete(&d->info)) {
        const int status = jpeg_consume_input(&d->info);
        if (status == JPEG_SUSPENDED || status == JPEG_REACHED_EOI)
            break;
    }
    return readSoFar(*d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const kx::JpegStreamCounts all = countsOf(bytes, 0, {kEvery, kEvery});
    require(all.segments >= 0 && all.scans >= 0);
    // Stopped at either bound, each count is its whole count or one past the bound it stopped at.
    const kx::JpegStreamCounts bounded = countsOf(bytes, 3, {kx::kMaximumJpegMarkerSegments, kx::kMaximumJpegScans});
    const bool stopped = bounded.segments > kx::kMaximumJpegMarkerSegments || bounded.scans > kx::kMaximumJpegScans;
    require(stopped || (bounded.segments == all.segments && bounded.scans == all.scans));
    require(bounded.segments <= std::min(all.segments, kx::kMaximumJpegMarkerSegments + 1));
    require(bounded.scans <= std::min(all.scans, kx::kMaximumJpegScans + 1));
    QBuffer whole;
    whole.setData(bytes);
    whole.open(QIODevice::ReadOnly);
    require(kx::jpegStreamWithinBounds(whole) ==
            (all.segments <= kx::kMaximumJpegMarkerSegments && all.scans <= kx::kMaximumJpegScans));
    const kx::JpegStreamCounts half = countsOf(bytes.left(bytes.size() / 2), 0, {kEvery, kEvery});
    require(half.segments <= all.segments && half.scans <= all.scans);
    // libjpeg's list of saved segments costs their square, and each scan a pass over the picture's blocks.
    if (all.segments <= 200 && all.scans <= 200) {
        const kx::JpegStreamCounts libjpeg = whatLibjpegReads(bytes);
        require(libjpeg.segments <= all.segments);
        require(libjpeg.scans <= all.scans);
    }
    // What a header reader meets lies within what a decoder meets, and holds no scan.
    const kx::JpegStreamCounts header = countsOf(bytes, 0, {kEvery, kEvery}, kx::JpegMarkerReach::FirstScan);
    require(header.segments <= all.segments && header.scans == 0);
    if (header.segments > kx::kMaximumJpegMarkerSegments)
        require(!kx::readBitmapHeaderOfData(bytes).isValid());
    return 0;
}
