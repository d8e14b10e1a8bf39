// Feeds arbitrary bytes to the count of a JPEG stream's COM and APPn segments and to the header readers it
// guards. The count must never find fewer segments than libjpeg itself keeps when it reads the same bytes
// through to the end of the image (every COM and APPn segment saved, those between the scans of a
// progressive picture too), must stop once past what it is asked about, must grow with the data (a stream cut
// short never holds more) and must leave the device where it was; the header readers must give no size for a
// stream whose header (to its first scan) it refuses, and that count never exceeds the whole stream's.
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

int countOf(const QByteArray& bytes, qint64 offset, int stopAfter) {
    QBuffer buffer;
    buffer.setData(QByteArray(int(offset), 'x') + bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(offset);
    const int count = kx::jpegMarkerSegmentCount(buffer, stopAfter);
    require(buffer.pos() == offset);
    return count;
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

int savedSegments(const Decoding& d) {
    int count = 0;
    for (jpeg_saved_marker_ptr m = d.info.marker_list; m; m = m->next)
        ++count;
    return count;
}

// The COM and APPn segments libjpeg keeps while it reads the stream: up to where it gives up, or through every
// scan to the end of the image. Pictures too large to decode quickly are read to their first scan only.
int segmentsLibjpegSaves(const QByteArray& bytes) {
    auto d = std::make_unique<Decoding>();
    d->info.err = jpeg_std_error(&d->errors);
    d->errors.error_exit = leave;
    d->errors.emit_message = quietly;
    d->info.client_data = d.get();
    if (setjmp(d->jump))
        return savedSegments(*d);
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
        return savedSegments(*d);
    d->info.buffered_image = TRUE;  // every scan is read, output or not
    jpeg_start_decompress(&d->info);
    while (!jpeg_input_complete(&d->info)) {
        const int status = jpeg_consume_input(&d->info);
        if (status == JPEG_SUSPENDED || status == JPEG_REACHED_EOI)
            break;
    }
    return savedSegments(*d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const int all = countOf(bytes, 0, std::numeric_limits<int>::max() - 1);
    require(all >= 0);
    require(countOf(bytes, 3, kx::kMaximumJpegMarkerSegments) == std::min(all, kx::kMaximumJpegMarkerSegments + 1));
    require(countOf(bytes.left(bytes.size() / 2), 0, std::numeric_limits<int>::max() - 1) <= all);
    if (all <= 200)  // libjpeg's list of saved segments costs their square
        require(segmentsLibjpegSaves(bytes) <= all);
    // What a header reader meets lies within what a decoder meets.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const int header = kx::jpegMarkerSegmentCount(buffer, std::numeric_limits<int>::max() - 1, kx::JpegMarkerReach::FirstScan);
    require(header <= all);
    if (header > kx::kMaximumJpegMarkerSegments)
        require(!kx::readBitmapHeaderOfData(bytes).isValid());
    return 0;
}
