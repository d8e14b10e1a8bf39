// What a bitmap file's header says, read without decoding a pixel: its stored size and whether it is shown
// turned by a quarter. PNG data is read by the program's own libpng reader with its chunk limits (see
// png_decoding.h), never by Qt's, so that a damaged file of a few hundred bytes cannot hold the caller;
// other formats by Qt's readers, of the formats the program knows only. Data a header reader would spend out
// of all proportion on (decoder_guards.h: a PNG whose chunks reach past its end, a JPEG with thousands of
// marker segments before its first scan) has no header. The check reads no further than the header does, so
// asking costs the same for a small file and a large one; the decoders check the whole stream. Every question
// the program asks about the size of a picture it did not make goes through here.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

class QIODevice;

namespace kx {

struct BitmapHeader {
    QSize size;                  // invalid when the data is no bitmap the program reads
    bool quarterTurned = false;  // shown turned by a quarter: its upright size is size.transposed()

    bool isValid() const { return size.isValid() && !size.isEmpty(); }
    // The size the picture is shown at, its turn applied.
    QSize uprightSize() const { return quarterTurned ? size.transposed() : size; }
};

// The header of the data from the device's current position, where the device is left again.
BitmapHeader readBitmapHeader(QIODevice& device);
BitmapHeader readBitmapHeaderOfData(const QByteArray& data);
// Nothing for a path that is not a regular file.
BitmapHeader readBitmapHeaderOfFile(const QString& path);

// Whether the data starts with the PNG signature.
bool startsAsPNG(const QByteArray& head);

// True for the formats of bitmap files the application knows (Qt's names for them). Qt's plugins read more
// than that (MNG animations among them), by content whatever a file is called, and those decoders were not
// made for untrusted data: an MNG of a few hundred bytes keeps its decoder copying frames for seconds.
bool isKnownBitmapFormat(const QByteArray& format);

}  // namespace kx
