// What an SVG drawing costs as the picture it embeds (a data: address in an image's href) grows in scans or
// in marker segments, beside the same drawing embedding the picture made plainly, and what the check of the
// embedded pictures adds to a drawing that embeds a camera's photo. Each drawing is read and drawn at its own
// size (100 x 100) as a page draws it: the check, then librsvg, under the lock every librsvg drawing takes.
//   BM_DrawingEmbeddingScans/N     a grey 2000 x 2000 progressive JPEG of N scans (its DC scan, then end-of-band
//                                  runs over the whole picture); 10 is the picture as an editor writes it, 100
//                                  the most the readers take; past that the drawing is refused after the check
//   BM_DrawingEmbeddingSegments/N  Qt's JPEG of a 64 x 48 noisy picture with N - 1 APP2 segments of a hundred
//                                  bytes; 1 is the picture made plainly, 1000 the most the readers take
//   BM_CheckOfScans/N, BM_CheckOfSegments/N   the check alone on those drawings
//   BM_DrawingEmbeddingCameraPhoto a camera's photo of `ninja camera_photos` (4000 x 3000), beside
//   BM_CheckOfCameraPhoto          the check alone on it
#include "camera_photos.h"
#include "images/svg_embedded_pictures.h"
#include "images/svg_image.h"
#include "platform/gfx/jpeg_markers.h"
#include "support/file_bytes.h"
#include "support/jpeg_marker_bytes.h"
#include "support/svg_embedded_bytes.h"

#include <QMap>

#include <benchmark/benchmark.h>

namespace {

QByteArray embedding(const QByteArray& jpeg) {
    return kxtest::svgDocument(kxtest::imageElement(kxtest::dataAddress("image/jpeg", jpeg)));
}

const QByteArray& drawingOfScans(int scans) {
    static QMap<int, QByteArray> made;
    if (!made.contains(scans))
        made.insert(scans, embedding(kxtest::progressiveJpegOfScans(QSize(2000, 2000), scans - 1)));
    return made[scans];
}

const QByteArray& drawingOfSegments(int segments) {
    static QMap<int, QByteArray> made;
    if (!made.contains(segments))
        made.insert(segments, embedding(kxtest::withSegmentsAt(kxtest::qtJpeg(QSize(64, 48)), 2, segments - 1)));
    return made[segments];
}

const QByteArray& drawingOfCameraPhoto() {
    static const QByteArray made = embedding(kxtest::readFile(cameraPhotos().front()));
    return made;
}

void draw(benchmark::State& state, const QByteArray& drawing, bool refused) {
    for (auto _ : state) {
        const kx::Image image = KXSVGImage::imageWithSVGData(drawing)->image();
        if (image.isNull() != refused)
            state.SkipWithError("wrong answer");
    }
    state.SetBytesProcessed(state.iterations() * drawing.size());
}

void check(benchmark::State& state, const QByteArray& drawing, bool within) {
    for (auto _ : state) {
        if (kx::svgEmbeddedPicturesWithinBounds(drawing) != within)
            state.SkipWithError("wrong answer");
    }
    state.SetBytesProcessed(state.iterations() * drawing.size());
}

void BM_DrawingEmbeddingScans(benchmark::State& state) {
    const int scans = int(state.range(0));
    draw(state, drawingOfScans(scans), scans > kx::kMaximumJpegScans);
}
BENCHMARK(BM_DrawingEmbeddingScans)->Arg(10)->Arg(100)->Arg(101)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_CheckOfScans(benchmark::State& state) {
    const int scans = int(state.range(0));
    check(state, drawingOfScans(scans), scans <= kx::kMaximumJpegScans);
}
BENCHMARK(BM_CheckOfScans)->Arg(10)->Arg(100)->Arg(101)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_DrawingEmbeddingSegments(benchmark::State& state) {
    const int segments = int(state.range(0));
    draw(state, drawingOfSegments(segments), segments > kx::kMaximumJpegMarkerSegments);
}
BENCHMARK(BM_DrawingEmbeddingSegments)->Arg(1)->Arg(1000)->Arg(1001)->Arg(20000)->Arg(60000)
    ->Unit(benchmark::kMillisecond);

void BM_CheckOfSegments(benchmark::State& state) {
    const int segments = int(state.range(0));
    check(state, drawingOfSegments(segments), segments <= kx::kMaximumJpegMarkerSegments);
}
BENCHMARK(BM_CheckOfSegments)->Arg(1)->Arg(1000)->Arg(1001)->Arg(60000)->Unit(benchmark::kMicrosecond);

void BM_DrawingEmbeddingCameraPhoto(benchmark::State& state) {
    draw(state, drawingOfCameraPhoto(), false);
}
BENCHMARK(BM_DrawingEmbeddingCameraPhoto)->Unit(benchmark::kMillisecond);

void BM_CheckOfCameraPhoto(benchmark::State& state) {
    check(state, drawingOfCameraPhoto(), true);
}
BENCHMARK(BM_CheckOfCameraPhoto)->Unit(benchmark::kMillisecond);

}  // namespace
