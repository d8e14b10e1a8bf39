// SVG documents built in tests, benchmarks and fuzz seeds that embed a picture as a data: address, in each of
// the places where librsvg decodes one: an image's href or xlink:href, a filter's feImage, a drawing nested in
// the document (as an image, a paint server named by a fill, from a style sheet, through an imported style
// sheet) and an XInclude. Each document is 100 x 100 and shows the picture stretched over all of it.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>
#include <vector>

namespace kxtest {

enum class AddressForm { Base64, PercentEncoded };

inline QByteArray dataAddress(const QByteArray& type, const QByteArray& bytes,
                              AddressForm form = AddressForm::Base64) {
    if (form == AddressForm::Base64)
        return "data:" + type + ";base64," + bytes.toBase64();
    return "data:" + type + "," + bytes.toPercentEncoding();
}

inline QByteArray svgDocument(const QByteArray& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "xmlns:xi=\"http://www.w3.org/2001/XInclude\" width=\"100\" height=\"100\">" +
           body + "</svg>";
}

// The picture at `address` over the whole document, named by `attribute`.
inline QByteArray imageElement(const QByteArray& address, const QByteArray& attribute = "href") {
    return "<image width=\"100\" height=\"100\" preserveAspectRatio=\"none\" " + attribute + "=\"" + address +
           "\"/>";
}

// A document whose pattern "p" is the picture at `address` over 100 x 100.
inline QByteArray patternDocument(const QByteArray& address) {
    return svgDocument("<defs><pattern id=\"p\" patternUnits=\"userSpaceOnUse\" width=\"100\" height=\"100\">" +
                       imageElement(address) + "</pattern></defs>");
}

// A document that shows the picture at `address`, embedded one way, `depth` data: addresses deep (what the
// document holds at its own addresses is 1 deep; a drawing or style sheet held there, and what it holds, go
// deeper).
struct SvgEmbedding {
    const char* name;
    std::function<QByteArray(const QByteArray& address)> document;
    int depth;
};

inline std::vector<SvgEmbedding> svgEmbeddings() {
    const QByteArray svg = "image/svg+xml";
    return {
        {"an image's href", [](const QByteArray& a) { return svgDocument(imageElement(a)); }, 1},
        {"an image's xlink:href", [](const QByteArray& a) { return svgDocument(imageElement(a, "xlink:href")); }, 1},
        {"an image's href with a tab as a reference and the scheme in capitals",
         [](const QByteArray& a) {
             return svgDocument(imageElement("&#9; DA&#9;TA:" + a.mid(5)));
         },
         1},
        {"a filter's feImage",
         [](const QByteArray& a) {
             return svgDocument("<filter id=\"f\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"><feImage width=\"100\" "
                                "height=\"100\" preserveAspectRatio=\"none\" href=\"" +
                                a + "\"/></filter><rect width=\"100\" height=\"100\" filter=\"url(#f)\"/>");
         },
         1},
        {"a drawing nested as an image",
         [svg](const QByteArray& a) {
             return svgDocument(imageElement(dataAddress(svg, svgDocument(imageElement(a)))));
         },
         2},
        {"a drawing nested as an image, percent-encoded",
         [svg](const QByteArray& a) {
             return svgDocument(
                 imageElement(dataAddress(svg, svgDocument(imageElement(a)), AddressForm::PercentEncoded)));
         },
         2},
        {"a nested drawing's pattern as a fill",
         [svg](const QByteArray& a) {
             return svgDocument("<rect width=\"100\" height=\"100\" fill=\"url(" +
                                dataAddress(svg, patternDocument(a)) + "#p)\"/>");
         },
         2},
        {"a nested drawing's pattern from a style sheet, the scheme escaped",
         [svg](const QByteArray& a) {
             return svgDocument("<style>rect { fill: url(\"\\64 ata" + dataAddress(svg, patternDocument(a)).mid(4) +
                                "#p\") }</style><rect width=\"100\" height=\"100\"/>");
         },
         2},
        {"a nested drawing's pattern from an imported style sheet",
         [svg](const QByteArray& a) {
             const QByteArray sheet = "rect { fill: url(" + dataAddress(svg, patternDocument(a)) + "#p) }";
             return svgDocument("<style>@import url(\"" + dataAddress("text/css", sheet, AddressForm::PercentEncoded) +
                                "\");</style><rect width=\"100\" height=\"100\"/>");
         },
         3},
        {"an XInclude",
         [](const QByteArray& a) {
             const QByteArray included = "<image xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" "
                                         "preserveAspectRatio=\"none\" href=\"" +
                                         a + "\"/>";
             // The style sheet sends the document to librsvg: the program's own readers skip XIncludes.
             return svgDocument("<style/><xi:include parse=\"xml\" href=\"" +
                                dataAddress("text/xml", included, AddressForm::PercentEncoded) + "\"/>");
         },
         2},
    };
}

// A PNG of one colour.
inline QByteArray flatPng(const QSize& size, QRgb colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace kxtest
