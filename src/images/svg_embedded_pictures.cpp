#include "images/svg_embedded_pictures.h"

#include "images/bitmap_headers.h"
#include "images/data_addresses.h"
#include "images/svg_limits.h"
#include "platform/gfx/decoder_guards.h"
#include "platform/gfx/image.h"

#include <QBuffer>
#include <QImageReader>
#include <QString>
#include <QStringConverter>
#include <QXmlStreamReader>

#include <optional>
#include <vector>

namespace kx {

namespace {

bool documentWithinBounds(const QByteArray& document, int depth);

// Whether librsvg may hand these bytes to a picture loader: gdk-pixbuf picks a loader by the declared type,
// which its loaders give as image types (and one animated-cursor type), and looks at the bytes themselves for
// an address that declares no type, or plain text (librsvg's default), or one it cannot read.
bool mayBeTakenForAPicture(const QByteArray& mediaType) {
    return mediaType.isEmpty() || mediaType.startsWith("image/") || mediaType == "text/plain" ||
           mediaType == "application/x-navi-animation";
}

bool isCompressed(const QByteArray& bytes) {
    return bytes.startsWith("\x1f\x8b");
}

// XML, as an XML reader tells it: UTF-16 or UTF-32 by its byte-order mark or its first "<", or "<" first
// after white space (and UTF-8's mark).
bool isMarkup(const QByteArray& bytes) {
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes, u'<');
    if (encoding && *encoding != QStringConverter::Utf8 && *encoding != QStringConverter::Latin1 &&
        *encoding != QStringConverter::System)
        return true;
    qsizetype i = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r'))
        ++i;
    return i < bytes.size() && bytes[i] == '<';
}

// Text: no control character but white space.
bool isText(const QByteArray& bytes) {
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f')
            return false;
    }
    return true;
}

// A picture the program's bitmap readers read: a known format, a sound header, a size within the pixel limit,
// and a structure its decoders read in time.
bool bitmapWithinBounds(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly) || !fitsDecoderLimits(buffer))
        return false;
    const BitmapHeader header = readBitmapHeader(buffer);
    return header.isValid() && !header.size.isEmpty() &&
           qint64(header.size.width()) * header.size.height() <= Image::maximumPixelCount;
}

// Whether the bytes are a picture by their content, as Qt's readers tell formats apart.
bool looksLikeBitmap(const QByteArray& bytes) {
    if (startsAsPNG(bytes.left(8)))
        return true;
    QBuffer buffer;
    buffer.setData(bytes);
    return buffer.open(QIODevice::ReadOnly) && !QImageReader::imageFormat(&buffer).isEmpty();
}

bool textWithinBounds(QStringView text, int depth);

// What an address holds, found at `depth` (1 for an address of the document itself).
bool embeddedWithinBounds(const DataAddress& address, int depth) {
    if (address.unclear || depth > kMaximumSVGEmbeddingDepth)
        return false;
    const QByteArray& bytes = address.bytes;
    if (bytes.isEmpty())
        return true;  // nothing for a reader to read
    if (isCompressed(bytes))
        return false;
    if (isMarkup(bytes))
        return documentWithinBounds(bytes, depth);
    if (mayBeTakenForAPicture(address.mediaType)) {
        if (looksLikeBitmap(bytes))
            return bitmapWithinBounds(bytes);
        if (!isText(bytes))
            return false;
    }
    if (!isText(bytes))
        return true;  // no picture reader takes it
    return textWithinBounds(QString::fromUtf8(bytes), depth);
}

// The addresses in a piece of a document's text at `depth`.
bool textWithinBounds(QStringView text, int depth) {
    for (const DataAddress& address : dataAddressesIn(text)) {
        if (!embeddedWithinBounds(address, depth + 1))
            return false;
    }
    return true;
}

// A document at `depth` (0 for the one read), its attributes, the text of each element (the pieces of text
// among its children together, as a style sheet is read) and its processing instructions searched.
bool documentWithinBounds(const QByteArray& document, int depth) {
    if (!svgDocumentWithinLimits(document))
        return false;
    QXmlStreamReader xml(document);
    xml.setNamespaceProcessing(false);
    limitSVGReader(xml);
    SVGReadingLimits limits;
    std::vector<QString> texts;  // of the elements open
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (!limits.allows(xml))
            return false;
        switch (token) {
        case QXmlStreamReader::DTD:
            if (!xml.entityDeclarations().isEmpty())
                return false;  // librsvg's XML reader would expand them with fewer limits than ours
            break;
        case QXmlStreamReader::StartElement:
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                if (!textWithinBounds(attribute.value(), depth))
                    return false;
            }
            texts.emplace_back();
            break;
        case QXmlStreamReader::Characters:
            if (!texts.empty())
                texts.back() += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (!texts.empty()) {
                if (!textWithinBounds(texts.back(), depth))
                    return false;
                texts.pop_back();
            }
            break;
        case QXmlStreamReader::ProcessingInstruction:
            if (!textWithinBounds(xml.processingInstructionData(), depth))
                return false;
            break;
        default:
            break;
        }
    }
    return !xml.hasError();
}

}  // namespace

bool svgEmbeddedPicturesWithinBounds(const QByteArray& document) {
    return documentWithinBounds(document, 0);
}

}  // namespace kx
