// JPEG data built in tests and benchmarks with extra COM and APPn marker segments: a small noisy picture
// encoded by Qt (baseline or progressive, its entropy-coded data full of stuffed 0xFF bytes), where its scans
// begin, and the same data with segments put in before any of its scans; and progressive pictures of as many
// scans as asked for, each a few bytes long.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QRandomGenerator>
#include <QSize>

#include <initializer_list>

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

// Entropy-coded data written a Huffman code at a time: 0xFF bytes are stuffed, and the last byte is filled
// with 1 bits.
class JpegBits {
public:
    void put(unsigned value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            m_byte = (m_byte << 1) | ((value >> i) & 1u);
            if (++m_filled == 8)
                flushByte();
        }
    }
    QByteArray finished() {
        while (m_filled != 0)
            put(1, 1);
        return m_bytes;
    }

private:
    void flushByte() {
        m_bytes.append(char(m_byte));
        if (m_byte == 0xFF)
            m_bytes.append('\0');
        m_byte = 0;
        m_filled = 0;
    }
    QByteArray m_bytes;
    unsigned m_byte = 0;
    int m_filled = 0;
};

// A progressive JPEG of `size` in one flat grey, of `components` components (1: grey; 4: CMYK, which libjpeg
// takes four components without an Adobe segment for), with `segments` (whole marker segments) after its start:
// one DC scan of every component, then `acScans` scans of the AC coefficients, one component each in turn,
// each nothing but end-of-band runs over the whole picture, a few bytes long. Every such scan makes a decoder
// pass over all the picture's blocks again, and libjpeg takes them without a warning: each scan's progression
// follows the last one's. `interScan` (whole segments) goes before every AC scan.
inline QByteArray progressiveJpegOfScans(const QSize& size, int acScans, int components = 1,
                                         const QByteArray& segments = {}, const QByteArray& interScan = {}) {
    const auto bytes = [](std::initializer_list<int> values) {
        QByteArray made;
        for (int v : values)
            made.append(char(v));
        return made;
    };
    const int blocks = ((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    QByteArray jpeg = bytes({0xFF, 0xD8}) + segments;
    jpeg += jpegSegment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
    QByteArray frame = bytes({8, size.height() >> 8, size.height() & 0xFF, size.width() >> 8, size.width() & 0xFF,
                              components});
    for (int c = 1; c <= components; ++c)
        frame += bytes({c, 0x11, 0});
    jpeg += jpegSegment(0xC2, frame);
    // Each table holds one code, "0": the DC table the difference category 0, the AC table the run of 2^14
    // to 2^15 - 1 blocks, whose 14 further bits follow.
    const QByteArray oneCode = bytes({1}) + QByteArray(15, '\0');
    jpeg += jpegSegment(0xC4, bytes({0x00}) + oneCode + bytes({0x00}));
    jpeg += jpegSegment(0xC4, bytes({0x10}) + oneCode + bytes({0xE0}));
    QByteArray dcScan = bytes({components});
    for (int c = 1; c <= components; ++c)
        dcScan += bytes({c, 0});
    jpeg += jpegSegment(0xDA, dcScan + bytes({0, 0, 0}));
    JpegBits dc;
    for (int b = 0; b < blocks * components; ++b)
        dc.put(0, 1);
    jpeg += dc.finished();
    for (int s = 0; s < acScans; ++s) {
        jpeg += interScan;
        jpeg += jpegSegment(0xDA, bytes({1, 1 + s % components, 0, 1, 63, 0}));
        JpegBits ac;
        for (int left = blocks; left > 0; left -= 0x7FFF) {
            ac.put(0, 1);
            ac.put(0x3FFF, 14);
        }
        jpeg += ac.finished();
    }
    return jpeg + bytes({0xFF, 0xD9});
}

// The JPEG with `count` copies of `segment` put in at `offset` (2: right after its start-of-image marker; a
// scan's offset: between the scans before it and that scan).
inline QByteArray withSegmentsAt(const QByteArray& jpeg, qsizetype offset, int count,
                                 const QByteArray& segment = fillerApp2Segment()) {
    return jpeg.left(offset) + segment.repeated(count) + jpeg.mid(offset);
}

}  // namespace kxtest
