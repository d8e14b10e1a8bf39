// A count of a JPEG stream's COM and APPn marker segments before the stream reaches a decoder. libjpeg keeps
// the segments it is asked to save (Qt's reader saves COM, APP1 and APP2, the program's own decoders APP2, for
// the colour profile) in a list that it walks to its end for each new one, so a stream of tens of thousands of
// small segments costs time that grows with their square: 20,000 of them (2 MB) hold a reader for seconds,
// 60,000 for a minute. A camera's file holds a handful (EXIF, XMP, a colour profile, which takes at most 255),
// so a stream with more than kMaximumJpegMarkerSegments is damaged: it is refused whole instead.
#pragma once

#include <QtGlobal>

class QIODevice;

namespace kx {

inline constexpr int kMaximumJpegMarkerSegments = 1000;

// How far a reader reads a stream: a decoder through every scan, a header reader (its size, its orientation)
// only to the start of the first scan.
enum class JpegMarkerReach { WholeStream, FirstScan };

// The COM and APPn segments of the JPEG stream at the device's position, wherever they lie (before the first
// scan, between the scans of a progressive picture, after the last), counted as a decoder meets them: the
// entropy-coded data of each scan is passed over as the decoder reads it (stuffed bytes, restart markers),
// and nothing after the end-of-image marker counts; with `reach` FirstScan, nothing from the first scan on.
// Counting stops at `stopAfter` + 1. 0 for data that does not start as a JPEG stream, and for a sequential
// device, which cannot be read without consuming it. Reads the stream once, in pieces, passing over the
// segments' contents; the device's position is put back.
int jpegMarkerSegmentCount(QIODevice& device, int stopAfter = kMaximumJpegMarkerSegments,
                           JpegMarkerReach reach = JpegMarkerReach::WholeStream);

// True unless the device holds a JPEG stream with more than kMaximumJpegMarkerSegments COM and APPn segments
// within what a reader of that reach reads. A header reader stops at the first scan, so its check costs what
// the header does, not the whole file.
bool jpegMarkersWithinBound(QIODevice& device, JpegMarkerReach reach = JpegMarkerReach::WholeStream);

}  // namespace kx
