// What the count of a JPEG's COM and APPn segments and of its scans costs, and what the readers it guards cost
// on files of many segments or scans. The files of segments are Qt's JPEG of a small noisy picture with N APP2
// segments of a hundred bytes after its start, as the files that held the reader (20,000 of them make 2 MB);
// the files of scans a grey 2000 x 2000 progressive picture of N scans (its DC scan, then end-of-band runs over
// the whole picture), as the files that held it for seconds (20,000 of them make 328 KB). Both are kept in
// memory and in a temporary folder.
//   BM_CountEverySegment/N   the count through the whole file, not stopping at the bound: linear in N
//                            (the fit of the last four sizes is printed as BM_CountEverySegment_BigO)
//   BM_Guard/N               the check the readers run (stops once past the bound)
//   BM_ReadHeaderOfFile/N    readBitmapHeaderOfFile, which the save's content check and the image cache ask
//   BM_LoadImageFromFile/N   loadImageFromFile, the page's photo
//   BM_DecodeBitmapData/N    decodeBitmapData, downloaded, pasted and dropped pictures
//   BM_QtReaderSize/N        Qt's own reader asked for the size, unguarded: what the check keeps out, its cost
//                            growing with N squared
//   BM_GuardOnCameraPhoto    the check on each camera-like photo of `ninja camera_photos` (4000 x 3000), read
//                            through to its end, beside BM_ReadHeaderOfCameraPhoto, the header read it precedes
//   BM_LoadScans/N           loadImageFromFile of the picture of N scans: 10 is the picture as an editor writes
//                            it, 100 the most the readers take; past that the file is refused after the count
//   BM_ThumbnailScans/N      loadImageThumbnail to 256 pixels, the image browser's
//   BM_QtReaderScans/N       Qt's own reader, unguarded: what the bound keeps out, its cost growing with N
#include "camera_photos.h"
#include "images/bitmap_headers.h"
#include "images/image_loading.h"
#include "platform/gfx/jpeg_markers.h"
#include "support/file_bytes.h"
#include "support/jpeg_marker_bytes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMap>

#include <benchmark/benchmark.h>

#include <limits>

namespace {

const QByteArray& withSegments(int count) {
    static QMap<int, QByteArray> made;
    if (!made.contains(count))
        made.insert(count, kxtest::withSegmentsAt(kxtest::qtJpeg(QSize(64, 48)), 2, count - 1));
    return made[count];
}

QString fileWithSegments(int count) {
    const QString path = QDir::temp().filePath(QStringLiteral("kx_bench_jpeg_segments_%1.jpg").arg(count));
    if (QFile(path).size() != withSegments(count).size())
        kxtest::writeFile(path, withSegments(count));
    return path;
}

void BM_CountEverySegment(benchmark::State& state) {
    const int count = int(state.range(0));
    QBuffer buffer;
    buffer.setData(withSegments(count));
    buffer.open(QIODevice::ReadOnly);
    for (auto _ : state) {
        const int every = std::numeric_limits<int>::max() - 1;
        if (kx::jpegStreamCounts(buffer, kx::JpegMarkerReach::WholeStream, {every, every}).segments != count)
            state.SkipWithError("miscounted");
    }
    state.SetComplexityN(count);
    state.SetBytesProcessed(state.iterations() * buffer.size());
}
BENCHMARK(BM_CountEverySegment)->Arg(999)->Arg(5000)->Arg(20000)->Arg(80000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

void BM_Guard(benchmark::State& state) {
    const int count = int(state.range(0));
    QBuffer buffer;
    buffer.setData(withSegments(count));
    buffer.open(QIODevice::ReadOnly);
    for (auto _ : state) {
        if (kx::jpegStreamWithinBounds(buffer) != (count <= kx::kMaximumJpegMarkerSegments))
            state.SkipWithError("wrong answer");
    }
}
BENCHMARK(BM_Guard)->Arg(999)->Arg(20000)->Arg(80000)->Unit(benchmark::kMicrosecond);

void BM_ReadHeaderOfFile(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString path = fileWithSegments(count);
    for (auto _ : state) {
        if (kx::readBitmapHeaderOfFile(path).isValid() != (count <= kx::kMaximumJpegMarkerSegments))
            state.SkipWithError("wrong answer");
    }
}
BENCHMARK(BM_ReadHeaderOfFile)->Arg(999)->Arg(20000)->Arg(60000)->Arg(80000)->Unit(benchmark::kMicrosecond);

void BM_LoadImageFromFile(benchmark::State& state) {
    const int count = int(state.range(0));
    const QString path = fileWithSegments(count);
    for (auto _ : state) {
        if (loadImageFromFile(path).isNull() != (count > kx::kMaximumJpegMarkerSegments))
            state.SkipWithError("wrong answer");
    }
}
BENCHMARK(BM_LoadImageFromFile)->Arg(999)->Arg(20000)->Arg(60000)->Arg(80000)->Unit(benchmark::kMicrosecond);

void BM_DecodeBitmapData(benchmark::State& state) {
    const int count = int(state.range(0));
    const QByteArray& bytes = withSegments(count);
    for (auto _ : state) {
        if (decodeBitmapData(bytes).isNull() != (count > kx::kMaximumJpegMarkerSegments))
            state.SkipWithError("wrong answer");
    }
}
BENCHMARK(BM_DecodeBitmapData)->Arg(999)->Arg(20000)->Arg(60000)->Arg(80000)->Unit(benchmark::kMicrosecond);

void BM_QtReaderSize(benchmark::State& state) {
    QBuffer buffer;
    buffer.setData(withSegments(int(state.range(0))));
    buffer.open(QIODevice::ReadOnly);
    for (auto _ : state) {
        buffer.seek(0);
        QImageReader reader(&buffer, "jpeg");
        if (!reader.size().isValid())
            state.SkipWithError("no size");
    }
}
BENCHMARK(BM_QtReaderSize)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_GuardOnCameraPhoto(benchmark::State& state) {
    const QString path = cameraPhotos().front();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    for (auto _ : state) {
        if (!kx::jpegStreamWithinBounds(file))
            state.SkipWithError("refused");
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_GuardOnCameraPhoto)->Unit(benchmark::kMicrosecond);

void BM_ReadHeaderOfCameraPhoto(benchmark::State& state) {
    const QString path = cameraPhotos().front();
    for (auto _ : state) {
        if (!kx::readBitmapHeaderOfFile(path).isValid())
            state.SkipWithError("no header");
    }
}
BENCHMARK(BM_ReadHeaderOfCameraPhoto)->Unit(benchmark::kMicrosecond);

const QSize kScansPictureSize(2000, 2000);

QString fileWithScans(int scans) {
    const QString path = QDir::temp().filePath(QStringLiteral("kx_bench_jpeg_scans_%1.jpg").arg(scans));
    const QByteArray bytes = kxtest::progressiveJpegOfScans(kScansPictureSize, scans - 1);
    if (QFile(path).size() != bytes.size())
        kxtest::writeFile(path, bytes);
    return path;
}

void BM_LoadScans(benchmark::State& state) {
    const int scans = int(state.range(0));
    const QString path = fileWithScans(scans);
    for (auto _ : state) {
        if (loadImageFromFile(path).isNull() != (scans > kx::kMaximumJpegScans))
            state.SkipWithError("wrong answer");
    }
}
BENCHMARK(BM_LoadScans)->Arg(10)->Arg(100)->Arg(101)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ThumbnailScans(benchmark::State& state) {
    const int scans = int(state.range(0));
    const QString path = fileWithScans(scans);
    for (auto _ : state) {
        if (loadImageThumbnail(path, 256).isNull() != (scans > kx::kMaximumJpegScans))
            state.SkipWithError("wrong answer");
    }
}
BENCHMARK(BM_ThumbnailScans)->Arg(10)->Arg(100)->Arg(101)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_QtReaderScans(benchmark::State& state) {
    QFile file(fileWithScans(int(state.range(0))));
    file.open(QIODevice::ReadOnly);
    for (auto _ : state) {
        file.seek(0);
        QImageReader reader(&file, "jpeg");
        if (reader.read().isNull())
            state.SkipWithError("not read");
    }
}
BENCHMARK(BM_QtReaderScans)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
