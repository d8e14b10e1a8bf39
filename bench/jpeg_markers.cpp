// What the count of a JPEG's COM and APPn segments costs, and what the readers it guards cost on files of many
// segments. The files are Qt's JPEG of a small noisy picture with N APP2 segments of a hundred bytes after its
// start, as the files that held the reader (20,000 of them make 2 MB), kept in memory and in a temporary folder.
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
        if (kx::jpegMarkerSegmentCount(buffer, std::numeric_limits<int>::max() - 1) != count)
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
        if (kx::jpegMarkersWithinBound(buffer) != (count <= kx::kMaximumJpegMarkerSegments))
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
        if (!kx::jpegMarkersWithinBound(file))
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

}  // namespace
