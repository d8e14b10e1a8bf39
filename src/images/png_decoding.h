// PNG files decoded with libpng one row at a time, straight into the size and format wanted: a picture shrunk
// while it is read is never held whole, and a whole one is held once, in the format it ends up in.
//
// Grey files of 8 or 16 bits without a transparent colour decode to 8-bit grey (Grayscale8); every other file
// (palettes, fewer bits, transparency, colour, 16-bit colour) to 8-bit colour: ARGB32 at full size,
// ARGB32_Premultiplied when shrunk. 16-bit samples are rounded to 8 bits as they are read. The colour profile
// is read as Qt's own reader reads it (an ICC profile, else the sRGB chunk, else gamma and chromaticities); the
// caller converts. Interlaced files come in seven passes over the whole picture, so they are decoded whole
// first and shrunk afterwards. Any damage gives the null image; nothing is written to the terminal.
#pragma once

#include <QColorSpace>
#include <QImage>
#include <QSize>

#include <memory>

class QIODevice;

namespace kx {

class PNGDecoder {
public:
    // Reads the signature and the chunks before the pixels from the device's current position.
    explicit PNGDecoder(QIODevice* device);
    ~PNGDecoder();
    PNGDecoder(const PNGDecoder&) = delete;
    PNGDecoder& operator=(const PNGDecoder&) = delete;

    // Whether the header was read and describes a picture libpng can decode.
    bool isValid() const;
    QSize size() const;
    bool isInterlaced() const;
    // Whether the picture decodes to Grayscale8.
    bool isGrey() const;
    // Invalid when the file names none.
    QColorSpace colorSpace() const;

    // The most memory decoding to `to` holds at once, the result included.
    qint64 peakBytes(const QSize& to) const;
    // The picture at `to` pixels (no side larger than size(); an invalid size means the whole picture), once;
    // null on any damage.
    QImage decode(const QSize& to);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Whole PNG data decoded like a file (colour profile attached, not converted); null on any damage or beyond
// the pixel limit. The JPNG reader's decoder for files the program did not make.
QImage decodePNGData(const QByteArray& data);

}  // namespace kx
