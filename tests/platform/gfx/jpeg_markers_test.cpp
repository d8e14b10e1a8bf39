// The counts of a JPEG stream's COM and APPn segments and of its scans that refuse streams of thousands of
// them: segments and scans are found wherever a decoder meets them, and nothing else is taken for one.
#include "platform/gfx/jpeg_markers.h"
#include "support/jpeg_marker_bytes.h"

#include <QBuffer>

#include <limits>

#include <gtest/gtest.h>

namespace {

using kxtest::jpegSegment;

const QByteArray kStart("\xFF\xD8", 2);
const QByteArray kEnd("\xFF\xD9", 2);

// A scan's header (one component) followed by its entropy-coded data.
QByteArray scanWithData(const QByteArray& entropyCoded) {
    return jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6)) + entropyCoded;
}

constexpr int kEvery = std::numeric_limits<int>::max() - 1;

// The stream starts five bytes into the device, where the caller's position is; the position is kept.
kx::JpegStreamCounts countsIn(const QByteArray& bytes, kx::JpegStreamCounts stopAfter = {kEvery, kEvery},
                              kx::JpegMarkerReach reach = kx::JpegMarkerReach::WholeStream) {
    QBuffer buffer;
    buffer.setData(QByteArray("junk!") + bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(5);
    const kx::JpegStreamCounts counted = kx::jpegStreamCounts(buffer, reach, stopAfter);
    EXPECT_EQ(buffer.pos(), 5);
    return counted;
}

int segmentsIn(const QByteArray& bytes, int stopAfter = kEvery,
               kx::JpegMarkerReach reach = kx::JpegMarkerReach::WholeStream) {
    return countsIn(bytes, {stopAfter, kEvery}, reach).segments;
}

constexpr qint64 kPiece = 256 * 1024;  // what the count reads at a time

}  // namespace

TEST(JpegMarkers, SegmentsAndScansAreCountedWhereADecoderMeetsThem) {
    const QByteArray baseline = kxtest::qtJpeg(QSize(40, 30));
    const QByteArray progressive = kxtest::qtJpeg(QSize(40, 30), true);
    const kxtest::JpegLayout scans = kxtest::jpegLayout(progressive);
    ASSERT_GE(scans.scans.size(), 3);
    const int progressiveScans = int(scans.scans.size());
    ASSERT_EQ(kxtest::jpegLayout(baseline).headerSegments, 1);
    const QByteArray comment = jpegSegment(0xFE, "a comment");
    const QByteArray app1 = jpegSegment(0xE1, "Exif");
    // Bytes that would be segments, or scans, if they were not inside other data.
    const QByteArray lookalikes = QByteArray("\xFF\xE2\x00\x02\xFF\xFE\x00\x02\xFF\xDA", 10).repeated(5);
    const QByteArray fewScans = kxtest::progressiveJpegOfScans(QSize(16, 16), 2);
    struct Case {
        const char* name;
        QByteArray bytes;
        int segments;
        int scans;
    } cases[] = {
        {"not a JPEG", QByteArray("\x89PNG\r\n\x1a\n", 8) + app1, 0, 0},
        {"empty", QByteArray(), 0, 0},
        {"the start-of-image marker alone", kStart, 0, 0},
        {"Qt's baseline file (its JFIF segment)", baseline, 1, 1},
        {"APP2 segments after the start", kxtest::withSegmentsAt(baseline, 2, 3), 4, 1},
        {"comments between the scans of a progressive file",
         kxtest::withSegmentsAt(progressive, scans.scans[2], 5, comment), 6, progressiveScans},
        {"segments after the end of the image are never read", baseline + app1.repeated(10), 1, 1},
        {"stuffed bytes and restart markers in entropy-coded data",
         kStart +
             scanWithData(
                 QByteArray("\x12\xFF\x00\xE2\x00\x04xx\xFF\xD0\xFE\x00\x02\xFF\xD7\xE1\x00\x02\xFF\x00\xDA", 21)) +
             comment + kEnd,
         1, 1},
        {"fill bytes before a marker", kStart + QByteArray("\xFF\xFF\xFF\xE1\x00\x02", 6) + kEnd, 1, 0},
        {"garbage between segments", kStart + "junk" + app1 + "more junk" + comment + kEnd, 2, 0},
        {"a segment's contents are passed over", kStart + jpegSegment(0xE1, lookalikes) + kEnd, 1, 0},
        {"a scan's header is passed over", kStart + jpegSegment(0xDA, lookalikes) + kEnd, 0, 1},
        // A decoder resynchronising inside a scan discards such a code and looks on from the byte after it.
        {"a code below the frame markers stands alone", kStart + QByteArray("\xFF\x05\xFF\xE2\x00\x02", 6) + kEnd,
         1, 0},
        {"a length shorter than its own bytes", kStart + QByteArray("\xFF\xE1\x00\x00\xFF\xFE\x00\x02", 8) + kEnd, 2,
         0},
        {"a segment reaching past the end", kStart + jpegSegment(0xE1, lookalikes).left(20), 1, 0},
        {"a segment longer than a piece read", kStart + jpegSegment(0xE1, QByteArray(60000, '\xFF')).repeated(6) +
                                                   comment + kEnd,
         7, 0},
        {"a marker across two pieces read",
         kStart + scanWithData(QByteArray(kPiece - 12, '\x01')) + QByteArray("\xFF\xFF\xE2\x00\x02", 5) + kEnd, 1, 1},
        {"scans of a few bytes each", kxtest::progressiveJpegOfScans(QSize(16, 16), 150), 0, 151},
        {"scans after the end of the image are never read", fewScans + fewScans, 0, 3},
    };
    for (const Case& c : cases) {
        const kx::JpegStreamCounts counted = countsIn(c.bytes);
        EXPECT_EQ(counted.segments, c.segments) << c.name;
        EXPECT_EQ(counted.scans, c.scans) << c.name;
    }
    // The marker across pieces: its 0xFF bytes end the first piece read (which starts after the start-of-image
    // marker), its code begins the second.
    EXPECT_EQ(cases[16].bytes.indexOf("\xFF\xFF\xE2") + 2, kPiece + 2);
}

TEST(JpegMarkers, StreamsOfMoreThanTheBoundAreRefused) {
    const QByteArray jpeg = kxtest::qtJpeg(QSize(16, 16));  // one segment of its own
    const QByteArray atBound = kxtest::withSegmentsAt(jpeg, 2, kx::kMaximumJpegMarkerSegments - 1);
    const QByteArray pastBound = kxtest::withSegmentsAt(jpeg, 2, kx::kMaximumJpegMarkerSegments);
    for (const auto& [bytes, within] : {std::pair{atBound, true}, std::pair{pastBound, false},
                                        std::pair{kxtest::withSegmentsAt(jpeg, 2, 60000), false}}) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(kx::jpegStreamWithinBounds(buffer), within) << bytes.size();
        EXPECT_EQ(buffer.pos(), 0);
    }
    // Counting stops once past what the caller asks about.
    EXPECT_EQ(segmentsIn(kxtest::withSegmentsAt(jpeg, 2, 5000), 10), 11);
}

TEST(JpegMarkers, StreamsOfMoreScansThanTheBoundAreRefused) {
    const QSize size(16, 16);
    for (const auto& [scans, within] : {std::pair{kx::kMaximumJpegScans, true},
                                        std::pair{kx::kMaximumJpegScans + 1, false}, std::pair{20000, false}}) {
        QBuffer buffer;
        buffer.setData(kxtest::progressiveJpegOfScans(size, scans - 1));
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(kx::jpegStreamWithinBounds(buffer), within) << scans;
        EXPECT_EQ(buffer.pos(), 0);
        // A header reader reads to the first scan only, whatever follows.
        EXPECT_TRUE(kx::jpegStreamWithinBounds(buffer, kx::JpegMarkerReach::FirstScan)) << scans;
    }
    // Counting stops once past what the caller asks about, whichever count gets there first.
    const QByteArray both = kxtest::progressiveJpegOfScans(size, 499, 1, {}, jpegSegment(0xFE, "between"));
    EXPECT_EQ(countsIn(both, {kEvery, 10}).scans, 11);
    EXPECT_EQ(countsIn(both, {10, kEvery}).segments, 11);
    const kx::JpegStreamCounts all = countsIn(both);
    EXPECT_EQ(all.scans, 500);
    EXPECT_EQ(all.segments, 499);
}

// A header reader reads to the first scan: the segments before it count for it, those between the scans of a
// progressive picture (which only a decoder reads) do not.
TEST(JpegMarkers, AHeaderReaderCountsTheSegmentsBeforeTheFirstScan) {
    const QByteArray progressive = kxtest::qtJpeg(QSize(40, 30), true);
    const kxtest::JpegLayout layout = kxtest::jpegLayout(progressive);
    ASSERT_GE(layout.scans.size(), 3);
    const QByteArray comment = jpegSegment(0xFE, "a comment");
    const QByteArray both =
        kxtest::withSegmentsAt(kxtest::withSegmentsAt(progressive, layout.scans[2], 7, comment), 2, 3);
    EXPECT_EQ(segmentsIn(both), 1 + 3 + 7);
    EXPECT_EQ(segmentsIn(both, kx::kMaximumJpegMarkerSegments, kx::JpegMarkerReach::FirstScan), 1 + 3);
}
