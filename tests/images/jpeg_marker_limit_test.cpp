// A JPEG of more COM and APPn segments, or of more scans, than the bounds is a damaged picture on every road
// that hands a file's or memory's bytes to a JPEG decoder: the loaders of the page, its output, thumbnails and
// shared decorations, the decoding of downloaded, pasted and dropped data, the application's images and the
// JPNG reader; and on the header readers (which the save's content check and the image cache ask) where the
// segments lie in the header they read, before the first scan (scans lie past it). Files within the bounds,
// their segments before the first scan or between the scans of a progressive picture, read as they did, with
// the same pixels.
#include "images/bitmap_headers.h"
#include "images/image_loading.h"
#include "images/png_decoding.h"
#include "platform/gfx/image.h"
#include "platform/gfx/jpeg_markers.h"
#include "platform/gfx/jpng.h"
#include "support/file_bytes.h"
#include "support/jpeg_marker_bytes.h"
#include "support/jpng_bytes.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int kBound = kx::kMaximumJpegMarkerSegments;
constexpr int kScanBound = kx::kMaximumJpegScans;

// A file to read: its path and its bytes.
struct Picture {
    std::string name;
    QString path;
    QByteArray bytes;
    bool isJpng = false;
    bool segmentsPastFirstScan = false;  // all its added segments (or its scans) lie past its first scan
};

// A road a picture's bytes take to a decoder, and whether a picture came out of it.
struct Entry {
    const char* name;
    std::function<bool(const Picture&)> reads;
    bool jpngOnly = false;
    bool headerOnly = false;  // reads a JPEG stream to its first scan only
};

const std::vector<Entry>& roadsToADecoder() {
    static const std::vector<Entry> all = {
        {"readBitmapHeaderOfFile", [](const Picture& p) { return kx::readBitmapHeaderOfFile(p.path).isValid(); },
         false, true},
        {"readBitmapHeader of an open file",
         [](const Picture& p) {
             QFile file(p.path);
             return file.open(QIODevice::ReadOnly) && kx::readBitmapHeader(file).isValid();
         },
         false, true},
        {"readBitmapHeaderOfData", [](const Picture& p) { return kx::readBitmapHeaderOfData(p.bytes).isValid(); },
         false, true},
        {"loadImageFromFile", [](const Picture& p) { return !loadImageFromFile(p.path).isNull(); }},
        {"loadSharedImageFromFile", [](const Picture& p) { return !loadSharedImageFromFile(p.path).isNull(); }},
        {"loadImageThumbnail", [](const Picture& p) { return !loadImageThumbnail(p.path, 8).isNull(); }},
        // Decoded in bands for an output, whatever its size.
        {"loadImageForOutput", [](const Picture& p) { return !loadImageForOutput(p.path, 8).isNull(); }},
        {"decodeBitmapData", [](const Picture& p) { return !decodeBitmapData(p.bytes).isNull(); }},
        {"decodeBitmapData scaled", [](const Picture& p) { return !decodeBitmapData(p.bytes, 8).isNull(); }},
        {"Image::fromData", [](const Picture& p) { return !kx::Image::fromData(p.bytes).isNull(); }},
        {"Image::fromFile", [](const Picture& p) { return !kx::Image::fromFile(p.path).isNull(); }},
        {"loadJPNGImageFromData", [](const Picture& p) { return !kx::loadJPNGImageFromData(p.bytes, true).isNull(); },
         true},
        {"loadJPNGImageFromFile with the opacity decoder",
         [](const Picture& p) { return !kx::loadJPNGImageFromFile(p.path, false, kx::decodePNGData).isNull(); }, true},
    };
    return all;
}

QByteArray opacityPng(const QSize& size) {
    QImage grey(size, QImage::Format_Grayscale8);
    grey.fill(200);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    grey.save(&buffer, "PNG");
    return bytes;
}

class JpegMarkerLimit : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    Picture picture(const std::string& name, const QByteArray& bytes, bool jpng = false, bool pastFirstScan = false) {
        const QString path = dir.filePath(QString::fromStdString(name) + (jpng ? ".jpng" : ".jpg"));
        EXPECT_TRUE(kxtest::writeFile(path, bytes));
        return {name, path, bytes, jpng, pastFirstScan};
    }
    // The same kinds of file, their segments `extra` past the bound (0: at it, -1: one within it).
    std::vector<Picture> pictures(int extra) {
        const QByteArray baseline = kxtest::qtJpeg(QSize(48, 32));
        const QByteArray progressive = kxtest::qtJpeg(QSize(48, 32), true);
        const kxtest::JpegLayout layout = kxtest::jpegLayout(progressive);
        const QByteArray cmyk = kxtest::readFile(QStringLiteral(KX_FIXTURES_DIR "/cmyk_profile.jpg"));
        const int cmykOwn = kxtest::jpegLayout(cmyk).headerSegments;
        const QByteArray comment = kxtest::jpegSegment(0xFE, "between scans");
        EXPECT_EQ(kxtest::jpegLayout(baseline).headerSegments, 1);
        EXPECT_GE(layout.scans.size(), 3);
        EXPECT_EQ(cmykOwn, 2);
        const int total = kBound + extra;
        const QByteArray many = kxtest::withSegmentsAt(baseline, 2, total - 1);
        // Half of them between the first scans of the progressive picture, half between its last ones.
        const int half = (total - 1) / 2;
        const QByteArray spread = kxtest::withSegmentsAt(
            kxtest::withSegmentsAt(progressive, layout.scans.back(), total - 1 - half, comment), layout.scans[1],
            half, comment);
        return {
            picture("baseline, segments after its start", many),
            picture("progressive, segments between its scans", spread, false, true),
            picture("profiled CMYK", kxtest::withSegmentsAt(cmyk, 2, total - cmykOwn)),
            picture("JPNG, segments in its colour stream", kxtest::jpngBytes(many, opacityPng(QSize(48, 32))), true),
        };
    }

    // Progressive pictures of `scans` scans, each its DC scan and end-of-band runs over the whole picture: grey,
    // CMYK with a colour profile (which the program's own decoder reads) and as a JPNG's colour.
    std::vector<Picture> scanPictures(int scans) {
        const QByteArray grey = kxtest::progressiveJpegOfScans(kScanPictureSize, scans - 1);
        const QByteArray cmyk = kxtest::progressiveJpegOfScans(kScanPictureSize, scans - 1, 4, cmykProfileSegments());
        const std::string of = " of " + std::to_string(scans) + " scans";
        return {
            picture("progressive grey" + of, grey, false, true),
            picture("progressive CMYK with a colour profile" + of, cmyk, false, true),
            picture("JPNG" + of + " in its colour stream", kxtest::jpngBytes(grey, opacityPng(kScanPictureSize)), true,
                    true),
        };
    }
    // The Adobe and colour-profile segments of the CMYK file.
    static QByteArray cmykProfileSegments() {
        const QByteArray cmyk = kxtest::readFile(QStringLiteral(KX_FIXTURES_DIR "/cmyk_profile.jpg"));
        qsizetype end = 2;
        while (end + 4 <= cmyk.size() && uchar(cmyk[end + 1]) >= 0xE0 && uchar(cmyk[end + 1]) <= 0xEF)
            end += 2 + (uchar(cmyk[end + 2]) << 8 | uchar(cmyk[end + 3]));
        return cmyk.mid(2, end - 2);
    }

    static constexpr QSize kScanPictureSize{40, 24};
    QTemporaryDir dir;
};

}  // namespace

TEST_F(JpegMarkerLimit, AFileOfTooManySegmentsIsADamagedPictureOnEveryEntry) {
    for (const Picture& p : pictures(1)) {
        QBuffer buffer;
        buffer.setData(p.bytes);
        buffer.open(QIODevice::ReadOnly);
        ASSERT_EQ(kx::jpegStreamCounts(buffer, kx::JpegMarkerReach::WholeStream, {kBound + 10, kScanBound}).segments,
                  kBound + 1)
            << p.name;
        for (const Entry& entry : roadsToADecoder()) {
            // A header reader never reads past the first scan: the segments between the scans cost it nothing.
            if (!entry.jpngOnly || p.isJpng)
                EXPECT_EQ(entry.reads(p), entry.headerOnly && p.segmentsPastFirstScan) << p.name << ": " << entry.name;
        }
    }
}

TEST_F(JpegMarkerLimit, FilesWithinTheBoundReadAsBefore) {
    for (const Picture& p : pictures(0)) {
        for (const Entry& entry : roadsToADecoder()) {
            if (!entry.jpngOnly || p.isJpng)
                EXPECT_TRUE(entry.reads(p)) << p.name << ": " << entry.name;
        }
    }
    // The segments change no pixel: each file reads as it does without them.
    const QByteArray plainFiles[] = {kxtest::qtJpeg(QSize(48, 32)), kxtest::qtJpeg(QSize(48, 32), true),
                                     kxtest::readFile(QStringLiteral(KX_FIXTURES_DIR "/cmyk_profile.jpg"))};
    const std::vector<Picture> within = pictures(-1);
    for (std::size_t i = 0; i < std::size(plainFiles); ++i) {
        const Picture plain = picture("plain", plainFiles[i]);
        EXPECT_EQ(loadImageFromFile(within[i].path).qimage(), loadImageFromFile(plain.path).qimage()) << within[i].name;
        EXPECT_EQ(decodeBitmapData(within[i].bytes, 20).qimage(), decodeBitmapData(plain.bytes, 20).qimage())
            << within[i].name;
    }
}

TEST_F(JpegMarkerLimit, AFileOfTooManyScansIsADamagedPictureOnEveryEntry) {
    for (const Picture& p : scanPictures(kScanBound + 1)) {
        for (const Entry& entry : roadsToADecoder()) {
            // The scans lie past the header that a header reader reads.
            if (!entry.jpngOnly || p.isJpng)
                EXPECT_EQ(entry.reads(p), entry.headerOnly) << p.name << ": " << entry.name;
        }
    }
}

TEST_F(JpegMarkerLimit, FilesOfScansWithinTheBoundReadAsBefore) {
    const std::vector<Picture> within = scanPictures(kScanBound);
    const std::vector<Picture> plain = scanPictures(1);
    for (std::size_t i = 0; i < within.size(); ++i) {
        const Picture& p = within[i];
        for (const Entry& entry : roadsToADecoder()) {
            if (!entry.jpngOnly || p.isJpng)
                EXPECT_TRUE(entry.reads(p)) << p.name << ": " << entry.name;
        }
        // The scans change no pixel: each file reads as its DC scan alone does.
        const QImage read = loadImageFromFile(p.path).qimage();
        EXPECT_EQ(read.size(), kScanPictureSize) << p.name;
        EXPECT_EQ(read, loadImageFromFile(plain[i].path).qimage()) << p.name;
    }
}

// Streams made at random around both bounds, their segments before the first scan and between the scans: every
// decoding road reads a stream exactly when both counts are within their bounds, and a header reader when the
// segments before its first scan are.
TEST_F(JpegMarkerLimit, EveryRoadReadsAStreamExactlyWhenItsCountsAreWithinTheBounds) {
    QRandomGenerator random(95);
    const QByteArray comment = kxtest::jpegSegment(0xFE, "a comment");
    for (int round = 0; round < 12; ++round) {
        const int scans = kScanBound - 3 + int(random.bounded(7));
        const int before = int(random.bounded(kBound + 1));
        const int between =
            random.bounded(2) ? std::max(0, kBound - before + 1 - int(random.bounded(3))) : int(random.bounded(5));
        QByteArray bytes = kxtest::progressiveJpegOfScans(kScanPictureSize, scans - 1, 1, comment.repeated(before));
        // The segments between the scans, at scans chosen at random.
        const kxtest::JpegLayout layout = kxtest::jpegLayout(bytes);
        ASSERT_EQ(layout.scans.size(), scans);
        std::vector<int> at(static_cast<std::size_t>(between));
        for (int& scan : at)
            scan = 1 + int(random.bounded(scans - 1));
        std::sort(at.begin(), at.end(), std::greater<int>());
        for (int scan : at)
            bytes = kxtest::withSegmentsAt(bytes, layout.scans[scan], 1, comment);
        const Picture p = picture("generated " + std::to_string(round), bytes, false, true);
        const bool within = before + between <= kBound && scans <= kScanBound;
        SCOPED_TRACE(testing::Message() << scans << " scans, " << before << " + " << between << " segments");
        for (const Entry& entry : roadsToADecoder()) {
            if (!entry.jpngOnly)
                EXPECT_EQ(entry.reads(p), entry.headerOnly ? before <= kBound : within) << entry.name;
        }
    }
}
