// GIF palettes measured beside ImageMagick's own 256-colour reduction without dithering: on a picture like a
// collage page (a soft sky, purple shadows, a photo of many colours, dark text) the palette must serve the
// page's colours as well, and the file must read back as a valid GIF.
#include "export/gif_encoding.h"
#include "support/outside_tools.h"
#include "support/run_program.h"

#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <libimagequant.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace {

// A page of 800 x 600: a sky gradient, three photos of smooth many-coloured detail each casting a soft
// purple shadow, and a caption.
QImage collagePage() {
    QImage page(800, 600, QImage::Format_RGB32);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor(150, 190, 235));
    sky.setColorAt(1, QColor(250, 240, 225));
    painter.fillRect(page.rect(), sky);
    const QRect photos[] = {{60, 60, 300, 220}, {420, 90, 320, 240}, {200, 330, 380, 220}};
    int seed = 0;
    for (const QRect& frame : photos) {
        // A shadow fading out over 24 pixels, as a drawn drop shadow does.
        for (int step = 24; step > 0; --step) {
            QColor shadow(70, 20, 90, 10);
            painter.setPen(Qt::NoPen);
            painter.setBrush(shadow);
            painter.drawRoundedRect(frame.translated(12, 12).adjusted(-step, -step, step, step), step, step);
        }
        QImage photo(frame.size(), QImage::Format_RGB32);
        ++seed;
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x) {
                const double u = x / 37.0 + seed, v = y / 29.0 - seed;
                const int r = int(128 + 100 * std::sin(u) * std::cos(v * 0.7) + 20 * std::sin(3 * v));
                const int g = int(110 + 90 * std::sin(u * 0.6 + v) + 25 * std::cos(2.3 * u));
                const int b = int(100 + 80 * std::cos(u * 0.4 - v * 1.3) + 30 * std::sin(u + 2 * v));
                photo.setPixel(x, y, qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)));
            }
        painter.drawImage(frame.topLeft(), photo);
    }
    painter.setPen(QColor(40, 30, 60));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(36);
    painter.setFont(font);
    painter.drawText(QRect(40, 540, 720, 50), Qt::AlignCenter, QStringLiteral("Summer by the sea"));
    return page;
}

// The share of pixels of which some channel is off by more than 32 levels, and the mean error of a channel.
struct Error {
    double farOff = 0;
    double mean = 0;
};

Error errorOf(const QImage& original, const QImage& reduced) {
    const QImage a = original.convertToFormat(QImage::Format_RGB32), b = reduced.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size())
        return {1, 255};
    std::int64_t far = 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int dr = std::abs(qRed(p) - qRed(q)), dg = std::abs(qGreen(p) - qGreen(q)),
                      db = std::abs(qBlue(p) - qBlue(q));
            far += std::max({dr, dg, db}) > 32;
            sum += dr + dg + db;
        }
    const double pixels = double(a.width()) * a.height();
    return {double(far) / pixels, sum / (3 * pixels)};
}

TEST(GifEncoding, ThePaletteServesAPagesColoursAsWellAsImageMagicks) {
    KX_REQUIRE_TOOLS("convert", "identify");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage page = collagePage();
    QString error;
    const QByteArray gif = encodeGif(page, &error);
    ASSERT_FALSE(gif.isEmpty()) << error.toStdString();
    const QString ours = dir.filePath("ours.gif");
    QFile file(ours);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(gif);
    file.close();

    // ImageMagick reads it as a GIF of the page's size, and is the measure: its own reduction of the page.
    ASSERT_TRUE(page.save(dir.filePath("page.png")));
    const kxtest::ProgramResult info = kxtest::runProgram("identify", {"-format", "%m %w %h %k", ours});
    ASSERT_TRUE(info.succeeded()) << info.standardError.constData();
    EXPECT_TRUE(info.standardOutput.startsWith("GIF 800 600")) << info.standardOutput.constData();
    ASSERT_TRUE(kxtest::runProgram("convert", {ours, dir.filePath("ours.png")}).succeeded());
    ASSERT_TRUE(kxtest::runProgram("convert", {dir.filePath("page.png"), "+dither", "-colors", "256",
                                               dir.filePath("theirs.png")})
                    .succeeded());
    const Error mine = errorOf(page, QImage(dir.filePath("ours.png")));
    const Error theirs = errorOf(page, QImage(dir.filePath("theirs.png")));
    RecordProperty("far_off_percent", QString::number(100 * mine.farOff, 'f', 2).toStdString());
    RecordProperty("imagemagick_far_off_percent", QString::number(100 * theirs.farOff, 'f', 2).toStdString());
    RecordProperty("mean_error", QString::number(mine.mean, 'f', 2).toStdString());
    RecordProperty("imagemagick_mean_error", QString::number(theirs.mean, 'f', 2).toStdString());
    EXPECT_LE(mine.farOff, std::max(theirs.farOff, 0.005)) << 100 * mine.farOff << "% against " << 100 * theirs.farOff;
    EXPECT_LE(mine.mean, theirs.mean * 1.1) << mine.mean << " against " << theirs.mean;
}

TEST(GifEncoding, AFewColoursAreKeptExactly) {
    QImage flags(90, 30, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(106, 27, 154), qRgb(0, 0, 0)};
    for (int x = 0; x < 90; ++x)
        for (int y = 0; y < 30; ++y)
            flags.setPixel(x, y, colours[x / 30]);
    QString error;
    const QByteArray gif = encodeGif(flags, &error);
    ASSERT_FALSE(gif.isEmpty()) << error.toStdString();
    const QImage back = QImage::fromData(gif, "GIF").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), flags.size());
    EXPECT_EQ(errorOf(flags, back).mean, 0);
}

// The palette reducer's allocations, counted; the one numbered `failAt` (from 1) and every later one fail.
std::atomic<int> quantizerAllocations{0};
std::atomic<int> quantizerFailAt{0};
void* countedQuantizerMalloc(std::size_t size) {
    const int n = ++quantizerAllocations;
    return quantizerFailAt > 0 && n >= quantizerFailAt ? nullptr : std::malloc(size);
}

// A quantizer that runs out of memory fails the GIF with the step and the reason, not a bare "could not". The
// first allocations of each step are the ones libimagequant itself checks (a failure further into its
// palette search crashes inside the library).
TEST(GifEncoding, AQuantizerOutOfMemorySaysWhereAndWhy) {
    QImage page(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            page.setPixel(x, y, qRgb(x * 2, y * 3, (x * y) % 256));
    setGifQuantizerMalloc(countedQuantizerMalloc);
    struct Case {
        int failAt;
        const char* step;
    };
    for (const Case c : {Case{1, "setting up"}, Case{2, "reading the picture"}, Case{3, "choosing the palette"}}) {
        SCOPED_TRACE(testing::Message() << "allocation " << c.failAt << " fails");
        quantizerAllocations = 0;
        quantizerFailAt = c.failAt;
        QString error;
        EXPECT_TRUE(encodeGif(page, &error).isEmpty());
        EXPECT_EQ(error.toStdString(), QStringLiteral("the colours could not be reduced to a palette: %1 failed: out of "
                                                      "memory (libimagequant error %2)")
                                           .arg(QLatin1String(c.step))
                                           .arg(int(LIQ_OUT_OF_MEMORY))
                                           .toStdString());
    }
    quantizerFailAt = 0;
    QString error;
    EXPECT_FALSE(encodeGif(page, &error).isEmpty()) << error.toStdString();
    EXPECT_GT(quantizerAllocations, 3);
    setGifQuantizerMalloc(nullptr);
}

}  // namespace
