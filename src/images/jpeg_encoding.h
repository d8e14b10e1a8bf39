// JPEG files of opaque pictures encoded straight from their rows. libjpeg reads the rows of the 32-bit
// formats as they lie in memory, the fourth byte of each pixel passed over, so a picture as large as a page
// printed at twice its size is encoded without a converted copy of any of its rows.
#pragma once

#include <QByteArray>
#include <QImage>

namespace kx {

// Whether encodeOpaqueJpeg takes pictures of the format: Format_RGB32, Format_ARGB32(_Premultiplied),
// Format_RGBX8888 and Format_RGBA8888(_Premultiplied).
bool encodesOpaqueJpegFrom(QImage::Format format);

// The baseline JPEG file of the picture at `quality` (0-100, as QImageWriter takes it), with the settings
// Qt's JPEG writer uses: 4:2:0 YCbCr, the standard tables scaled to the quality, no optimised Huffman
// tables, a JFIF header with the picture's resolution in dots per inch and its colour profile when it has
// one. The same file as QImageWriter writes for the picture made opaque. The fourth byte of each pixel is
// never read: the caller makes sure the picture is opaque. Empty when the format is not one of
// encodesOpaqueJpegFrom's, the picture is empty or libjpeg fails (out of memory).
QByteArray encodeOpaqueJpeg(const QImage& picture, int quality);

}  // namespace kx
