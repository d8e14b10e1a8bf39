/*
 * Joins the PNG chunk check and the JPEG stream check. The header form stops the JPEG check at its
 * first scan.
 */
#include "platform/gfx/decoder_guards.h"

#include "platform/gfx/jpeg_markers.h"
#include "platform/gfx/png_chunks.h"

namespace kx {

bool fitsDecoderLimits(QIODevice& device) {
    return pngChunksFitInDevice(device) && jpegStreamWithinBounds(device);
}

bool fitsHeaderReaderLimits(QIODevice& device) {
    return pngChunksFitInDevice(device) && jpegStreamWithinBounds(device, JpegMarkerReach::FirstScan);
}

}  // namespace kx
