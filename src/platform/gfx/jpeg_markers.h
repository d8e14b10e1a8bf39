// A count of a JPEG stream's COM and APPn marker segments, and of its scans, before the stream reaches a
// decoder. Both cost a decoder time out of all proportion to the stream's size:
// - libjpeg keeps the segments it is asked to save (Qt's reader saves COM, APP1 and APP2, the program's own
//   decoders APP2, for the colour profile) in a list that it walks to its end for each new one, so a stream of
//   tens of thousands of small segments costs time that grows with their square: 20,000 of them (2 MB) hold a
//   reader for seconds, 60,000 for a minute. A camera's file holds a handful (EXIF, XMP, a colour profile,
//   which takes at most 255): a stream with more than kMaximumJpegMarkerSegments is damaged.
// - A decoder reads every block of the picture again for each scan of a progressive picture, so a scan of a
//   few bytes (an end-of-band run over the whole picture) costs what a pass over all its blocks does: a
//   2000 x 2000 picture of 20,000 such scans (328 KB) holds a reader for seconds, and 16000 x 16000 in 3,000
//   scans for minutes. A camera writes one scan, an editor's progressive file about ten (libjpeg's own
//   progression: 10 for colour, 6 for grey, 18 for CMYK); kMaximumJpegScans leaves more than five times that,
//   and holds the cost of a picture to that of about ten ordinary decodes of it: a stream with more scans is
//   damaged.
// Such a stream is refused whole.
#pragma once

#include <QtGlobal>

class QIODevice;

namespace kx {

inline constexpr int kMaximumJpegMarkerSegments = 1000;
inline constexpr int kMaximumJpegScans = 100;

// How far a reader reads a stream: a decoder through every scan, a header reader (its size, its orientation)
// only to the start of the first scan.
enum class JpegMarkerReach { WholeStream, FirstScan };

struct JpegStreamCounts {
    int segments = 0;  // COM and APPn
    int scans = 0;     // start-of-scan markers
};

// The COM and APPn segments and the scans of the JPEG stream at the device's position, wherever the segments
// lie (before the first scan, between the scans of a progressive picture, after the last), counted as a
// decoder meets them: the entropy-coded data of each scan is passed over as the decoder reads it (stuffed
// bytes, restart markers), and nothing after the end-of-image marker counts; with `reach` FirstScan, nothing
// from the first scan on (so no scan). Counting stops once either count reaches its number in `stopAfter`
// plus one. Nothing for data that does not start as a JPEG stream, and for a sequential device, which cannot
// be read without consuming it. Reads the stream once, in pieces, passing over the segments' contents; the
// device's position is put back.
JpegStreamCounts jpegStreamCounts(QIODevice& device, JpegMarkerReach reach = JpegMarkerReach::WholeStream,
                                  JpegStreamCounts stopAfter = {kMaximumJpegMarkerSegments, kMaximumJpegScans});

// True unless the device holds a JPEG stream with more than kMaximumJpegMarkerSegments COM and APPn segments,
// or more than kMaximumJpegScans scans, within what a reader of that reach reads. A header reader stops at
// the first scan, so its check costs what the header does, not the whole file.
bool jpegStreamWithinBounds(QIODevice& device, JpegMarkerReach reach = JpegMarkerReach::WholeStream);

}  // namespace kx
