#include "platform/gfx/jpeg_markers.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kx {

namespace {

// The stream is read in pieces of this size; the contents of long segments are passed over by seeking.
constexpr qint64 kScanPiece = 256 * 1024;

constexpr int kEndOfImage = 0xD9;
constexpr int kStartOfScan = 0xDA;

bool isCountedMarker(int code) { return (code >= 0xE0 && code <= 0xEF) || code == 0xFE; }

// Markers a decoder reads a length after: the frame, table, scan, restart-interval and number-of-lines
// markers, APPn, COM and the reserved codes from 0xC0 up. TEM, RSTn, SOI and EOI stand alone, and a decoder
// that meets a code below 0xC0 either gives up or, resynchronising inside a scan, discards it and looks for
// the next marker from the byte after it, which is where the count goes on too: it never passes over bytes
// a decoder might read as markers.
bool carriesLength(int code) { return code >= 0xC0 && !(code >= 0xD0 && code <= 0xD9); }

// The counts as a state machine fed the stream piece by piece. Between segments and inside entropy-coded
// data alike, a marker is a 0xFF byte (any number of them) followed by a byte other than 0x00: 0xFF 0x00 is a
// stuffed data byte, and restart markers stand alone, so the same search finds the segments between the scans
// of a progressive picture as those before its first scan.
class MarkerScan {
public:
    MarkerScan(JpegStreamCounts stopAfter, JpegMarkerReach reach) : m_stopAfter(stopAfter), m_reach(reach) {}

    bool isDone() const { return m_done; }
    JpegStreamCounts counts() const { return m_counts; }
    // The bytes of the current segment's contents still to pass over, past what was fed.
    qint64 bytesToPassOver() const { return m_state == State::PassingOver ? m_left : 0; }
    void passedOver() {
        if (m_state == State::PassingOver) {
            m_left = 0;
            m_state = State::Searching;
        }
    }

    void feed(const uchar* p, const uchar* end) {
        while (p < end && !m_done) {
            switch (m_state) {
            case State::Searching: {
                const void* mark = std::memchr(p, 0xFF, std::size_t(end - p));
                if (!mark)
                    return;
                p = static_cast<const uchar*>(mark) + 1;
                m_state = State::AfterMark;
                break;
            }
            case State::AfterMark:
                marker(*p++);
                break;
            case State::LengthHigh:
                m_left = qint64(*p++) << 8;
                m_state = State::LengthLow;
                break;
            case State::LengthLow:
                // The length counts its own two bytes; a shorter one leaves nothing to pass over.
                m_left = std::max<qint64>(0, (m_left | *p++) - 2);
                m_state = m_left > 0 ? State::PassingOver : State::Searching;
                break;
            case State::PassingOver: {
                const qint64 step = std::min<qint64>(m_left, end - p);
                p += step;
                m_left -= step;
                if (m_left == 0)
                    m_state = State::Searching;
                break;
            }
            }
        }
    }

private:
    enum class State { Searching, AfterMark, LengthHigh, LengthLow, PassingOver };

    void marker(int code) {
        if (code == 0xFF)
            return;  // a fill byte: the marker's code is still to come
        if (code == 0x00) {
            m_state = State::Searching;  // a stuffed data byte
        } else if (code == kEndOfImage || (code == kStartOfScan && m_reach == JpegMarkerReach::FirstScan)) {
            m_done = true;  // nothing after the end of the image is read, nor by a header reader past the header
        } else if (isCountedMarker(code) && ++m_counts.segments > m_stopAfter.segments) {
            m_done = true;
        } else if (code == kStartOfScan && ++m_counts.scans > m_stopAfter.scans) {
            m_done = true;
        } else {
            m_state = carriesLength(code) ? State::LengthHigh : State::Searching;
        }
    }

    const JpegStreamCounts m_stopAfter;
    const JpegMarkerReach m_reach;
    State m_state = State::Searching;
    qint64 m_left = 0;
    JpegStreamCounts m_counts;
    bool m_done = false;
};

JpegStreamCounts countFrom(QIODevice& device, qint64 start, JpegStreamCounts stopAfter, JpegMarkerReach reach) {
    const qint64 size = device.size();
    if (size - start < 2 || !device.seek(start))
        return {};
    char soi[2];
    if (device.read(soi, 2) != 2 || uchar(soi[0]) != 0xFF || uchar(soi[1]) != 0xD8)
        return {};  // not a JPEG stream: no decoder reads it as one
    MarkerScan scan(stopAfter, reach);
    std::vector<uchar> piece(std::size_t(std::min(kScanPiece, std::max<qint64>(size - start, 1))));
    qint64 position = start + 2;
    while (!scan.isDone() && position < size) {
        const qint64 got = device.read(reinterpret_cast<char*>(piece.data()), qint64(piece.size()));
        if (got <= 0)
            break;
        position += got;
        scan.feed(piece.data(), piece.data() + got);
        if (const qint64 over = scan.bytesToPassOver(); over > 0) {
            if (over >= size - position)
                break;  // the segment reaches the end of the data
            position += over;
            if (!device.seek(position))
                break;
            scan.passedOver();
        }
    }
    return scan.counts();
}

}  // namespace

JpegStreamCounts jpegStreamCounts(QIODevice& device, JpegMarkerReach reach, JpegStreamCounts stopAfter) {
    if (!device.isOpen() || !device.isReadable() || device.isSequential())
        return {};
    const qint64 start = device.pos();
    const JpegStreamCounts counts = countFrom(device, start, stopAfter, reach);
    device.seek(start);
    return counts;
}

bool jpegStreamWithinBounds(QIODevice& device, JpegMarkerReach reach) {
    const JpegStreamCounts counts = jpegStreamCounts(device, reach);
    return counts.segments <= kMaximumJpegMarkerSegments && counts.scans <= kMaximumJpegScans;
}

}  // namespace kx
