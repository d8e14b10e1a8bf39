// Large JPEG files are decoded by several threads, each its own band of rows: the picture must be the one a
// decode from top to bottom gives, scaled, turned and colour-converted the same way.
#include "images/decode_budget.h"
#include "images/image_loading.h"
#include "images/jpeg_bands.h"
#include "images/output_threads.h"
#include "jpeg_orientation.h"

#include "platform/gfx/pixel_memory.h"
#include "support/qt_message_check.h"

#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

namespace {

// A picture with detail everywhere (gradients, edges and a fine pattern), so that a band decoded from the
// wrong rows, or a seam between bands, changes pixels.
QImage bandTestPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb((x * 255) / width, (y * 255) / height, ((x / 7 + y / 5) % 2) * 180 + (x * y) % 60);
    }
    QPainter painter(&image);
    for (int i = 0; i < 40; ++i)
        painter.fillRect(QRect((i * 97) % width, (i * 61) % height, width / 9, height / 13),
                         QColor::fromHsv((i * 37) % 360, 220, 230));
    return image;
}

// The largest difference of any colour component between two pictures of the same size.
int largestBandDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column)
            largest = std::max({largest, std::abs(qRed(p[column]) - qRed(q[column])),
                                std::abs(qGreen(p[column]) - qGreen(q[column])),
                                std::abs(qBlue(p[column]) - qBlue(q[column]))});
    }
    return largest;
}

struct BandCase {
    const char* name;
    int width, height;
    int maximumPixelSize;  // 0: the whole picture
    QImageIOHandler::Transformations orientation;
    bool widerGamut;  // tagged with a profile other than sRGB
    int tolerance;    // largest component difference allowed against one decode by Qt's reader
};

TEST(JpegBandsTest, LargePicturesAreThePicturesOneDecodeGives) {
    const BandCase cases[] = {
        {"whole picture", 2400, 1600, 0, QImageIOHandler::TransformationNone, false, 0},
        {"scaled by eighths only", 2400, 1600, 1200, QImageIOHandler::TransformationNone, false, 2},
        {"scaled between eighths", 3000, 2000, 2160, QImageIOHandler::TransformationNone, false, 3},
        {"turned a quarter", 1800, 1200, 0, QImageIOHandler::TransformationRotate90, false, 0},
        {"tagged with a wider gamut", 2000, 1500, 0, QImageIOHandler::TransformationNone, true, 1},
        {"too small for bands", 600, 400, 0, QImageIOHandler::TransformationNone, false, 0},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture = bandTestPicture(c.width, c.height);
        if (c.widerGamut)
            picture.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".jpg"));
        QImageWriter writer(path, "jpeg");
        writer.setQuality(92);
        writer.setTransformation(c.orientation);
        ASSERT_TRUE(writer.write(picture));

        QImageReader reader(path);
        reader.setAutoTransform(true);
        if (c.maximumPixelSize > 0) {
            const QSize stored = reader.size();
            reader.setScaledSize(reducedSize(stored, c.maximumPixelSize));
        }
        QImage expected = reader.read();
        ASSERT_FALSE(expected.isNull());
        if (c.widerGamut)
            expected.convertToColorSpace(QColorSpace::SRgb);

        const kx::Image decoded = c.maximumPixelSize > 0 ? loadImageThumbnail(path, c.maximumPixelSize)
                                                         : loadImageFromFile(path);
        ASSERT_FALSE(decoded.isNull());
        ASSERT_EQ(decoded.qimage().size(), expected.size());
        EXPECT_LE(largestBandDifference(decoded.qimage(), expected), c.tolerance);
    }
}

// A file cut short is read as far as it goes, as the reader reads it, also where bands would start past its end.
TEST(JpegBandsTest, AFileCutShortGivesWhatItHolds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString whole = dir.filePath(QStringLiteral("whole.jpg"));
    ASSERT_TRUE(bandTestPicture(2400, 1600).save(whole, "jpeg", 90));
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString cut = dir.filePath(QStringLiteral("cut.jpg"));
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() / 2));
    out.close();
    // The reader says the data ended early (for the reference; the decode may say so too).
    const kxtest::ExpectedQtWarning early(QStringLiteral("premature end of data"), 1);
    const QImage expected = QImageReader(cut).read();
    const kx::Image decoded = loadImageFromFile(cut);
    ASSERT_EQ(decoded.isNull(), expected.isNull());
    if (!expected.isNull()) {
        ASSERT_EQ(decoded.qimage().size(), expected.size());
        EXPECT_EQ(largestBandDifference(decoded.qimage(), expected), 0);
    }
}

// A large photo is cut into bands only for the cores the output threads leave idle: while every place is
// taken (the pages of an export rendering on all cores) it is decoded in one band, which passes over no rows
// twice. The pixels are the same however many bands there are.
TEST(JpegBandsTest, BandsTakeOnlyTheCoresThatWouldIdle) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(bandTestPicture(2400, 1600).save(path, "jpeg", 90));
    kx::OutputThreads& threads = kx::OutputThreads::shared();
    const int most = jpegBandCount(1600, QThread::idealThreadCount());
    ASSERT_GE(most, 2) << "a machine of one core cuts no picture into bands";

    const struct {
        const char* name;
        int held;  // places of the output threads taken while the photo is decoded
    } cases[] = {
        {"every core idle", 0},
        {"one core idle", threads.places() - 1},
        {"every core working", threads.places()},
    };
    QImage first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<kx::OutputThreads::Place> held;
        for (int i = 0; i < c.held; ++i)
            held.push_back(threads.take());
        const qint64 before = jpegBandsDecoded();
        const kx::Image decoded = loadImageFromFile(path);
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(jpegBandsDecoded() - before, std::min(most, 1 + threads.places() - c.held));
        EXPECT_EQ(threads.inUse(), c.held) << "the decode kept a place";
        if (first.isNull())
            first = decoded.qimage();
        else
            EXPECT_EQ(largestBandDifference(decoded.qimage(), first), 0);
    }
}

// A photo decoded for a page being output is decoded at the cheapest of the decoder's scales that covers the
// size asked for (the whole, a half, a quarter or an eighth: its other scales cost more than the next larger
// of those), and keeps that size while it is less than twice the size asked for, in each side; beyond that it
// is shrunk to the size asked for. The budget every decode shares is asked for what the decode holds at its
// peak. Decoded in bands on idle cores or in one band while every core works, the pixels are the same.
TEST(JpegBandsTest, DecodesForOutputTakeTheCheapestScaleThatCovers) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage picture = bandTestPicture(3000, 2000);
    const QString plain = dir.filePath(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(picture.save(plain, "jpeg", 90));
    const QString turned = dir.filePath(QStringLiteral("turned.jpg"));
    {
        QFile plainFile(plain);
        ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
        QFile turnedFile(turned);
        ASSERT_TRUE(turnedFile.open(QIODevice::WriteOnly));
        ASSERT_GT(turnedFile.write(kxtest::withQuarterTurnOrientation(plainFile.readAll())), 0);
    }
    const struct {
        double fraction;  // of the stored size, asked for
        bool turned;
        QSize decoded;  // by the decoder, before the picture is shrunk or turned
        QSize result;
    } cases[] = {
        {0.3, false, {1500, 1000}, {1500, 1000}},  // a half: three eighths cost more
        {0.45, false, {1500, 1000}, {1500, 1000}},
        {0.55, false, {3000, 2000}, {3000, 2000}},  // the whole: five to seven eighths cost more
        {0.7, false, {3000, 2000}, {3000, 2000}},
        {0.9, false, {3000, 2000}, {3000, 2000}},
        {0.1, false, {375, 250}, {375, 250}},     // an eighth, a quarter above
        {0.05, false, {375, 250}, {150, 100}},    // an eighth is more than twice the size: shrunk
        {0.3, true, {1500, 1000}, {1000, 1500}},  // turned upright after the decode
        {0.05, true, {375, 250}, {100, 150}},     // shrunk, then turned
    };
    kx::OutputThreads& threads = kx::OutputThreads::shared();
    kx::DecodeBudget& budget = kx::DecodeBudget::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fraction << (c.turned ? " turned" : ""));
        const int side = int(std::lround(3000 * c.fraction));
        const QString path = c.turned ? turned : plain;

        budget.resetHighestUse();
        const qint64 bandsBefore = jpegBandsDecoded();
        const kx::Image banded = loadImageForOutput(path, side);
        const qint64 bandsUsed = jpegBandsDecoded() - bandsBefore;
        ASSERT_FALSE(banded.isNull());
        EXPECT_EQ(banded.qimage().size(), c.result);
        // The decoded picture, with the picture it is shrunk or turned into beside it.
        const qint64 decodedBytes = qint64(c.decoded.width()) * c.decoded.height() * 4;
        const qint64 extraBytes = c.decoded != c.result ? qint64(c.result.width()) * c.result.height() * 4 : 0;
        EXPECT_EQ(budget.highestUse(), decodedBytes + extraBytes);
        if (c.decoded.height() >= kJpegBandMinimumRows)
            EXPECT_GT(bandsUsed, 1) << "decoded in one band on idle cores";

        std::vector<kx::OutputThreads::Place> held;
        for (int i = 0; i < threads.places(); ++i)
            held.push_back(threads.take());
        const qint64 before = jpegBandsDecoded();
        const kx::Image oneBand = loadImageForOutput(path, side);
        EXPECT_EQ(jpegBandsDecoded() - before, 1);
        ASSERT_EQ(oneBand.qimage().size(), c.result);
        EXPECT_EQ(largestBandDifference(oneBand.qimage(), banded.qimage()), 0);
    }
}

// The page faults of the whole process so far: each is a page of memory the system hands over (cleared) as it
// is first touched.
long pageFaultsSoFar() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// A photo decoded between two eighths of its size is shrunk into pixel memory that earlier pictures gave back,
// as an export's many photos are, not into memory fresh from the system, which the system clears a page at a
// time as it is first written. The second decode of the same size then touches few fresh pages.
TEST(JpegBandsTest, PicturesShrunkAfterTheDecodeLieInReusedMemory) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A smooth picture: a small file, so that reading it takes little fresh memory of its own.
    QImage picture(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = qRgb(x * 255 / picture.width(), y * 255 / picture.height(), 128);
    }
    const QString path = dir.filePath(QStringLiteral("smooth.jpg"));
    ASSERT_TRUE(picture.save(path, "jpeg", 80));
    picture = QImage();
    // Decoded at six eighths (2250 x 1500), then shrunk to 2160 x 1440.
    const QSize wanted(2160, 1440);
    const long shrunkPages = long(wanted.width()) * wanted.height() * 4 / 4096;

    const kx::KeptPixelMemory kept(std::size_t(256) << 20);
    ASSERT_EQ(loadImageThumbnail(path, wanted.width()).qimage().size(), wanted);
    const long before = pageFaultsSoFar();
    const kx::Image again = loadImageThumbnail(path, wanted.width());
    const long faults = pageFaultsSoFar() - before;
    ASSERT_EQ(again.qimage().size(), wanted);
    EXPECT_LT(faults, shrunkPages / 2) << "the shrunk picture (" << shrunkPages << " pages) took fresh memory";
}

}  // namespace
