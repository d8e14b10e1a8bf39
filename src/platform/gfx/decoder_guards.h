// The checks encoded picture data passes before any decoder reads it: the structure of PNG and JPEG streams,
// whose decoders would otherwise spend memory or time out of all proportion to the data's size (png_chunks.h,
// jpeg_markers.h). Data that fails one is a damaged picture, and every reader treats it as one that cannot be
// read. Each place that hands a file's or memory's bytes to a decoder asks this first.
#pragma once

class QIODevice;

namespace kx {

// True when the data from the device's position passes every check; the device's position is put back.
// Other data (neither PNG nor JPEG) passes: its readers have limits of their own.
bool fitsDecoderLimits(QIODevice& device);
// The same checks for a reader of the header alone (a picture's size and orientation), which reads a JPEG
// stream only to its first scan: what lies beyond is neither read nor counted, so the check costs what the
// header does, however large the file.
bool fitsHeaderReaderLimits(QIODevice& device);

}  // namespace kx
