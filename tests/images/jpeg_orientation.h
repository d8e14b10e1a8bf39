// JPEG data in tests that asks to be shown turned, through an EXIF orientation of its own.
#pragma once

#include <QByteArray>

namespace kxtest {

// JPEG data that asks to be shown turned (EXIF orientation 6: a quarter turn clockwise).
inline QByteArray withQuarterTurnOrientation(const QByteArray& jpeg) {
    QByteArray tiff("MM\0\x2A\0\0\0\x08", 8);           // big-endian header, first directory at 8
    tiff += QByteArray("\0\x01", 2);                     // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);   // Orientation, SHORT, count 1
    tiff += QByteArray("\0\x06\0\0", 4);                 // value 6
    tiff += QByteArray("\0\0\0\0", 4);                   // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    const quint16 length = quint16(payload.size() + 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

}  // namespace kxtest
