// JPEG data built in tests and benchmarks with extra COM and APPn marker segments: a small noisy picture
// encoded by Qt (baseline or progressive, its entropy-coded data full of stuffed 0xFF bytes), where its scans
// begin, and the same data with segments put in before any of its scans.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QRandomGenerator>
#include <QSize>

namespace kxtest {

// One marker segment: 0xFF, its code, its length (which counts itself) and its contents.
inline QByteArray jpegSegment(int code, const QByteArray& contents) {
    QByteArray segment(4, '\0');
    segment[0] = char(0xFF);
    segment[1] = char(code);
    segment[2] = char((contents.size() + 2) >> 8);
    segment[3] = char((contents.size() + 2) & 0xFF);
    return segment + contents;
}

// The APP2 segment these files repeat: a hundred bytes that are no colour profile.
inline QByteArray fillerApp2Segment() { return jpegSegment(0xE2, QByteArray(100, 'x')); }

// Where a JPEG's parts lie: the offset of each start-of-scan marker and of the end-of-image marker, and how
// many COM and APPn segments come before the first scan.
struct JpegLayout {
    QList<qsizetype> scans;
    qsizetype end = -1;
    int headerSegments = 0;
};

// The layout of a JPEG without restart markers (as Qt writes them): each scan's entropy-coded data runs to
// the first 0xFF that is not followed by 0x00.
inline JpegLayout jpegLayout(const QByteArray& jpeg) {
    JpegLayout layout;
    const auto byte = [&](qsizetype i) { return i < jpeg.size() ? int(uchar(jpeg[i])) : -1; };
    qsizetype i = 2;
    while (i + 1 < jpeg.size() && byte(i) == 0xFF) {
        const int code = byte(i + 1);
        if (code == 0xD9) {
            layout.end = i;
            break;
        }
        const qsizetype next = i + 2 + (byte(i + 2) << 8 | byte(i + 3));
        if (code == 0xDA) {
            layout.scans << i;
            i = next;
            while (i + 1 < jpeg.size() && !(byte(i) == 0xFF && byte(i + 1) != 0x00))
                ++i;
            continue;
        }
        if (layout.scans.isEmpty() && ((code >= 0xE0 && code <= 0xEF) || code == 0xFE))
            ++layout.headerSegments;
        i = next;
    }
    return layout;
}

// Qt's JPEG of a noisy picture of `size`; a progressive one has several scans. Qt writes one APP0 (JFIF)
// segment before the first scan.
inline QByteArray qtJpeg(const QSize& size, bool progressive = false) {
    QImage picture(size, QImage::Format_RGB32);
    QRandomGenerator noise(11);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, noise.generate() | 0xFF000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(picture);
    return bytes;
}

// The JPEG with `count` copies of `segment` put in at `offset` (2: right after its start-of-image marker; a
// scan's offset: between the scans before it and that scan).
inline QByteArray withSegmentsAt(const QByteArray& jpeg, qsizetype offset, int count,
                                 const QByteArray& segment = fillerApp2Segment()) {
    return jpeg.left(offset) + segment.repeated(count) + jpeg.mid(offset);
}

}  // namespace kxtest
