// Hostile picture files under 3 MB, made by generators (never stored), each of a kind that once held the program
// for minutes or took gigabytes: drawings whose embedded pictures went round the check in front of librsvg
// (nested in an EBCDIC code page, named by a style sheet holding a control character), a JPNG past the decode
// budget, and icon containers whose picture is far larger than their directory says.
#pragma once

#include "support/blank_png.h"
#include "support/jpeg_marker_bytes.h"
#include "support/jpng_bytes.h"
#include "support/svg_embedded_bytes.h"

#include <QByteArray>
#include <QSize>
#include <QStringEncoder>
#include <QtEndian>

#include <functional>
#include <vector>

namespace kxtest {

// A grey JPEG of 20,000 scans, each a pass over all its blocks (a few hundred kilobytes).
inline QByteArray jpegOfTwentyThousandScans() {
    return progressiveJpegOfScans(QSize(2048, 2048), 20000);
}

// A drawing in the EBCDIC code page 037, declared so, showing the picture at `address`.
inline QByteArray ebcdicDrawing(const QByteArray& address) {
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"IBM037\"?>" + svgDocument(imageElement(address));
    QStringEncoder encoder("IBM037");
    return encoder(QString::fromUtf8(document));
}

inline QByteArray le16Bytes(int v) {
    QByteArray bytes(2, '\0');
    qToLittleEndian<quint16>(quint16(v), bytes.data());
    return bytes;
}

inline QByteArray le32Bytes(qint64 v) {
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(quint32(v), bytes.data());
    return bytes;
}

inline QByteArray be32Bytes(qint64 v) {
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(v), bytes.data());
    return bytes;
}

// An ICO of one picture whose directory lists it as `listed` pixels (256 written as 0).
inline QByteArray icoHolding(const QSize& listed, const QByteArray& picture) {
    const auto side = [](int v) { return QByteArray(1, char(v >= 256 ? 0 : v)); };
    return le16Bytes(0) + le16Bytes(1) + le16Bytes(1) + side(listed.width()) + side(listed.height()) +
           QByteArray(2, '\0') + le16Bytes(1) + le16Bytes(32) + le32Bytes(picture.size()) + le32Bytes(6 + 16) + picture;
}

// An ICNS of the blocks given (type and data).
inline QByteArray icnsHolding(const std::vector<std::pair<QByteArray, QByteArray>>& blocks) {
    QByteArray body;
    for (const auto& [type, data] : blocks)
        body += type + be32Bytes(8 + data.size()) + data;
    return "icns" + be32Bytes(8 + body.size()) + body;
}

struct HostilePicture {
    const char* name;
    const char* fileName;
    std::function<QByteArray()> make;
    bool readable;  // a sound file, to be drawn within the bounds; otherwise refused
};

// The files of the kinds above. Made on demand: some take a second.
inline std::vector<HostilePicture> hostilePictures() {
    return {
        {"a drawing nesting, in EBCDIC, a JPEG of 20,000 scans", "ebcdic scans.svg",
         [] {
             const QByteArray nested = ebcdicDrawing(dataAddress("image/jpeg", jpegOfTwentyThousandScans()));
             return svgDocument(imageElement(dataAddress("image/svg+xml", nested)));
         },
         false},
        {"a drawing nesting, in EBCDIC, a PNG of 20000 x 20000", "ebcdic png.svg",
         [] {
             const QByteArray nested = ebcdicDrawing(dataAddress("image/png", blankPng(QSize(20000, 20000), false)));
             return svgDocument(imageElement(dataAddress("image/svg+xml", nested)));
         },
         false},
        {"a style sheet holding a control character, naming a pattern of a JPEG of 20,000 scans",
         "sheet.svg",
         [] {
             const QByteArray pattern = patternDocument(dataAddress("image/jpeg", jpegOfTwentyThousandScans()));
             const QByteArray sheet =
                 "/* \x01 */ rect.r { fill: url(" + dataAddress("image/svg+xml", pattern) + "#p) }";
             return svgDocument("<style>@import url(\"" + dataAddress("text/css", sheet) +
                                "\");</style><rect class=\"r\" width=\"100\" height=\"100\"/>");
         },
         false},
        {"a JPNG of a 16000 x 16000 grey JPEG and a 1 x 1 opacity PNG", "large.jpng",
         [] {
             return jpngBytes(baselineGreyJpeg(QSize(16000, 16000)),
                              flatPng(QSize(1, 1), qRgb(255, 255, 255), QImage::Format_Grayscale8));
         },
         true},
        {"an ICO listing 256 x 256 around a PNG of 16384 x 16384", "icon.ico",
         [] { return icoHolding(QSize(256, 256), blankPng(QSize(16384, 16384))); }, false},
        {"an ICNS holding a PNG of 16384 x 16384", "icon.icns",
         [] { return icnsHolding({{"ic08", blankPng(QSize(16384, 16384))}}); }, false},
    };
}

}  // namespace kxtest
