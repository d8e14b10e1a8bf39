// The peak resident memory of an image browser thumbnailing a folder of four small PNG files of 16000 x 16000
// pixels each (grey, palette, colour and colour with alpha; a few hundred kilobytes each, far under the pixel
// limit), at 256 pixels, on every thread the browser uses. Goal: under 1200 MB. The peak is the process's
// (VmHWM, reset before each run), so it includes what the process holds before the thumbnails start.
// BM_HugePngAsAPhoto gives the same for the colour file drawn as a photo: the image cache's decode covering
// 2000 x 2000 pixels, then its whole picture (one copy of four bytes a pixel, a gigabyte).
//
// The files are written once, row by row, to <temporary folder>/kx_bench_huge_pngs/; delete the folder to write
// them again.
#include "controls/image_browser_view.h"
#include "images/decode_budget.h"
#include "images/image_cache.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <png.h>

#include "bench_goals.h"

#include <cstdio>
#include <vector>

namespace {

constexpr int kSide = 16000;
constexpr double kGoalMB = 1200;

QString folder() { return QDir::temp().filePath(QStringLiteral("kx_bench_huge_pngs")); }

struct Kind {
    const char* name;
    int colorType;
    int channels;
};
const Kind kKinds[] = {{"grey", PNG_COLOR_TYPE_GRAY, 1},
                       {"palette", PNG_COLOR_TYPE_PALETTE, 1},
                       {"colour", PNG_COLOR_TYPE_RGB, 3},
                       {"colour with alpha", PNG_COLOR_TYPE_RGB_ALPHA, 4}};

QString pathOf(const Kind& kind) { return QDir(folder()).filePath(QStringLiteral("%1.png").arg(kind.name)); }

// Bands of flat blocks with a thin diagonal through them: compresses to a few hundred kilobytes.
void fillRow(std::vector<png_byte>& row, int y, int channels) {
    const int band = y / 1000;
    for (int x = 0; x < kSide; ++x) {
        const int block = (x / 1000 + band) % 7;
        const bool line = std::abs(x - y) < 3;
        for (int c = 0; c < channels; ++c)
            row[std::size_t(x) * channels + c] = png_byte(line ? 0 : (block * 37 + c * 60) % 256);
        if (channels == 4)
            row[std::size_t(x) * 4 + 3] = png_byte(block == 3 ? 128 : 255);
    }
}

bool writeOnce(const Kind& kind) {
    const QString path = pathOf(kind);
    if (QFileInfo(path).isFile())
        return true;
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, kSide, kSide, 8, kind.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[std::size_t(i)] = {png_byte(i), png_byte(255 - i), png_byte(i / 2)};
    if (kind.colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette.data(), 256);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t(kSide) * kind.channels);
    for (int y = 0; y < kSide; ++y) {
        fillRow(row, y, kind.channels);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// The process's peak resident memory in MB since the last reset.
double peakResidentMB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

void resetPeakResident() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

bool writeAllOnce() {
    QDir().mkpath(folder());
    for (const Kind& kind : kKinds)
        if (!writeOnce(kind))
            return false;
    return true;
}

void BM_ThumbnailsOfHugePngs(benchmark::State& state) {
    if (!writeAllOnce()) {
        state.SkipWithError("cannot write the PNG files");
        return;
    }
    std::vector<kx::ImageBrowserItem> items;
    for (const Kind& kind : kKinds) {
        kx::ImageBrowserItem item;
        item.uid = item.path = pathOf(kind);
        item.title = kind.name;
        items.push_back(item);
    }
    double peakMB = 0, budgetMB = 0;
    for (auto _ : state) {
        kx::ImageBrowserView view;
        view.resize(1200, 400);
        view.browserModel().setThumbnailSize(256);
        view.show();
        QApplication::processEvents();
        resetPeakResident();
        kx::DecodeBudget::shared().resetHighestUse();
        QElapsedTimer timer;
        timer.start();
        view.setItems(items);
        view.browserModel().requestAllThumbnails();
        const auto allMade = [&] {
            for (int i = 0; i < int(items.size()); ++i)
                if (!view.browserModel().hasThumbnail(i))
                    return false;
            return true;
        };
        while (!allMade())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        view.browserModel().queue().waitForDone();
        peakMB = std::max(peakMB, peakResidentMB());
        budgetMB = std::max(budgetMB, double(kx::DecodeBudget::shared().highestUse()) / (1 << 20));
        for (int i = 0; i < int(items.size()); ++i)
            if (view.browserModel().thumbnail(i).size() != QSize(256, 256))
                state.SkipWithError("a thumbnail has the wrong size");
    }
    state.counters["peak_resident_MB"] = peakMB;
    state.counters["goal_MB"] = kGoalMB;
    state.counters["decode_budget_peak_MB"] = budgetMB;
    kxbench::recordFigure("BM_ThumbnailsOfHugePngs", "peak resident memory", peakMB, "MB", kxbench::Goal::AtMost, kGoalMB);
}
BENCHMARK(BM_ThumbnailsOfHugePngs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HugePngAsAPhoto(benchmark::State& state) {
    if (!writeAllOnce()) {
        state.SkipWithError("cannot write the PNG files");
        return;
    }
    double coveringMB = 0, wholeMB = 0;
    for (auto _ : state) {
        const KXCachePtr entry = KXCache::initWithPath(pathOf(kKinds[2]));
        if (!entry) {
            state.SkipWithError("no cache entry");
            return;
        }
        resetPeakResident();
        const kx::Image covering = entry->imageCoveringSize({2000, 2000});
        coveringMB = std::max(coveringMB, peakResidentMB());
        const kx::Image whole = entry->originalImage();
        wholeMB = std::max(wholeMB, peakResidentMB());
        if (covering.width() != 2000 || whole.width() != kSide)
            state.SkipWithError("a decode has the wrong size");
        entry->clearImageCache();
    }
    state.counters["covering_peak_resident_MB"] = coveringMB;
    state.counters["whole_peak_resident_MB"] = wholeMB;
    kxbench::recordFigure("BM_HugePngAsAPhoto", "peak, decode covering 2000 x 2000", coveringMB, "MB");
    kxbench::recordFigure("BM_HugePngAsAPhoto", "peak, whole picture", wholeMB, "MB");
}
BENCHMARK(BM_HugePngAsAPhoto)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
