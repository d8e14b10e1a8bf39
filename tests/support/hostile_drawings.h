// Drawings built in tests whose reading libraries spend time out of all proportion to their size: each embeds a
// progressive JPEG of many scans, every scan of which makes a decoder pass over all the picture's blocks again
// (a picture of 2000 x 2000 and 20,001 scans, some 330 KB, keeps poppler, Ghostscript or librsvg at work for
// seconds to minutes). A PDF page and an EPS drawing that show it, and SVG documents that carry it where the
// check in front of librsvg did not look: in a drawing nested in EBCDIC, and in a drawing named by an imported
// style sheet that holds a control byte. Each document is 100 x 100 (points or pixels).
#pragma once

#include "images/png_bytes.h"
#include "support/jpeg_marker_bytes.h"
#include "support/pdf_bytes.h"
#include "support/svg_embedded_bytes.h"

#include <QByteArray>
#include <QList>
#include <QSize>

namespace kxtest {

// The picture of the drawings below: grey, `size`, of one DC scan and `acScans` scans of end-of-band runs.
inline QByteArray manyScansJpeg(const QSize& size = QSize(2000, 2000), int acScans = 20000) {
    return progressiveJpegOfScans(size, acScans);
}

// A PDF of one page of 100 x 100 points that shows the grey JPEG of `pixels` stretched over it.
inline QByteArray pdfShowingJpeg(const QByteArray& jpeg, const QSize& pixels) {
    const QByteArray content = "q 100 0 0 100 0 0 cm /Im0 Do Q";
    return pdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << /Im0 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(pixels.width()) + " /Height " +
            QByteArray::number(pixels.height()) +
            " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode /Length " +
            QByteArray::number(jpeg.size()) + " >>\nstream\n" + jpeg + "\nendstream",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    });
}

// An EPS drawing of 100 x 100 points that shows the grey JPEG of `pixels`, decoded by PostScript's DCTDecode
// filter from the file itself.
inline QByteArray epsShowingJpeg(const QByteArray& jpeg, const QSize& pixels) {
    const QByteArray w = QByteArray::number(pixels.width()), h = QByteArray::number(pixels.height());
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n%%EndComments\n/DeviceGray setcolorspace\n"
           "100 100 scale\n<< /ImageType 1 /Width " + w + " /Height " + h +
           " /BitsPerComponent 8 /Decode [0 1] /ImageMatrix [" + w + " 0 0 -" + h + " 0 " + h +
           "] /DataSource currentfile /DCTDecode filter >> image\n" + jpeg + "\nshowpage\n%%EOF\n";
}

// ASCII text in EBCDIC (code page 037): printable characters and line ends.
inline QByteArray inEbcdic(const QByteArray& ascii) {
    static const unsigned char printable[] = {
        0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
        0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
        0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
        0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xBA, 0xE0, 0xBB, 0xB0, 0x6D,
        0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
        0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1};
    QByteArray ebcdic;
    ebcdic.reserve(ascii.size());
    for (char c : ascii)
        ebcdic.append(c == '\n' ? char(0x25) : char(printable[(uchar(c) - 0x20) % sizeof printable]));
    return ebcdic;
}

// A drawing that shows `jpeg` through a drawing nested as an image, written in EBCDIC (it begins 4C 6F A7 94,
// "<?xm") and declaring its code page.
inline QByteArray svgNestingEbcdicDrawing(const QByteArray& jpeg) {
    const QByteArray nested = "<?xml version=\"1.0\" encoding=\"IBM037\"?>\n" +
                              svgDocument(imageElement(dataAddress("image/jpeg", jpeg)));
    return svgDocument(imageElement(dataAddress("image/svg+xml", inEbcdic(nested))));
}

// A drawing whose rectangle is filled with the pattern of a nested drawing that shows `jpeg`, named by a style
// sheet it imports, which holds a control byte in a comment.
inline QByteArray svgImportingSheetWithControlByte(const QByteArray& jpeg) {
    const QByteArray sheet = "/* \x01 */ rect.r { fill: url(" +
                             dataAddress("image/svg+xml", patternDocument(dataAddress("image/jpeg", jpeg))) + "#p) }";
    return svgDocument("<style>@import url(\"" + dataAddress("text/css", sheet) +
                       "\");</style><rect class=\"r\" width=\"100\" height=\"100\"/>");
}

// A plain drawing that shows a picture as an image: the check in front of librsvg refuses it when the picture is
// beyond the program's bounds, so a test that means to keep librsvg at work hands it to a drawing process itself.
inline QByteArray svgShowingPicture(const QByteArray& type, const QByteArray& picture) {
    return svgDocument(imageElement(dataAddress(type, picture)));
}

// A grey PNG of `size`, black all over, in a few megabytes however large: its compressed data repeats one
// back-reference (of 258 bytes, at a distance of 1) in a block of deflate's fixed codes. A decoder that makes the
// whole picture takes width x height bytes, or four times that in colour, whatever the file's size.
inline QByteArray blackPngOfSize(const QSize& size) {
    const quint64 raw = quint64(size.height()) * (quint64(size.width()) + 1);  // a filter byte a row
    QByteArray deflated;
    quint32 bitBuffer = 0;
    int bitCount = 0;
    const auto put = [&](quint32 value, int bits) {  // the low `bits` of value, lowest first
        bitBuffer |= value << bitCount;
        bitCount += bits;
        while (bitCount >= 8) {
            deflated.append(char(bitBuffer & 0xFF));
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    };
    const auto putCode = [&](quint32 code, int bits) {  // a Huffman code, its first bit first
        quint32 reversed = 0;
        for (int i = 0; i < bits; ++i)
            reversed |= ((code >> i) & 1u) << (bits - 1 - i);
        put(reversed, bits);
    };
    put(1, 1);                  // the last block
    put(1, 2);                  // of fixed codes
    putCode(0x30, 8);           // the literal 0
    quint64 left = raw - 1;
    for (; left >= 258; left -= 258) {
        putCode(0xC5, 8);       // length 258 (code 285)
        putCode(0, 5);          // distance 1
    }
    for (; left > 0; --left)
        putCode(0x30, 8);
    putCode(0, 7);              // end of block
    if (bitCount > 0)
        put(0, 8 - bitCount);
    // Adler-32 of zeros: the first sum stays 1, the second adds 1 for each byte.
    const quint32 adler = quint32((raw % 65521) << 16 | 1);
    const QByteArray zlib = QByteArray::fromHex("7801") + deflated + be32(adler);
    const QByteArray header = be32(quint32(size.width())) + be32(quint32(size.height())) + QByteArray::fromHex("0800000000");
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlib) + pngChunk("IEND", {});
}

}  // namespace kxtest
