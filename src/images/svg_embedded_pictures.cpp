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

#include <algorithm>
#include <vector>

namespace kx {

namespace {

// How an XML reader takes bytes, by how they start (XML's own detection of an encoding: a byte-order mark, "<"
// or "<?" in a wider encoding, "<?xm" in EBCDIC), or by "<" first after white space.
enum class MarkupForm {
    None,        // no XML reader reads them as a document
    EightBit,    // XML in UTF-8, unless its declaration names another encoding
    SixteenBit,  // XML in UTF-16
    Unreadable,  // XML in an encoding the program does not read (UCS-4, EBCDIC)
};

bool documentWithinBounds(const QByteArray& document, MarkupForm form, int depth);

// Whether librsvg may hand these bytes to a picture loader: gdk-pixbuf picks a loader by the declared type,
// which its loaders give as image types (and one animated-cursor type), and looks at the bytes themselves for
// an address that declares no type, or plain text (librsvg's default), or one it cannot read.
bool mayBeTakenForAPicture(const QByteArray& mediaType) {
    return mediaType.isEmpty() || mediaType.startsWith("image/") || mediaType == "text/plain" ||
           mediaType == "application/x-navi-animation";
}

// A type that names XML (a drawing, an XInclude's document): its reader takes the bytes for XML whatever they
// hold.
bool declaresXml(const QByteArray& mediaType) {
    return mediaType.endsWith("+xml") || mediaType.endsWith("/xml");
}

bool isCompressed(const QByteArray& bytes) {
    return bytes.startsWith("\x1f\x8b");
}

MarkupForm markupForm(const QByteArray& bytes) {
    const auto startsWith = [&](const char* head, qsizetype length) {
        return bytes.startsWith(QByteArrayView(head, length));
    };
    for (const char* wide : {"\xff\xfe\x00\x00", "\x00\x00\xfe\xff", "\x00\x00\x00<", "<\x00\x00\x00", "\x00\x00<\x00",
                             "\x00<\x00\x00", "\x4c\x6f\xa7\x94"}) {
        if (startsWith(wide, 4))
            return MarkupForm::Unreadable;
    }
    for (const char* sixteen : {"\xfe\xff", "\xff\xfe", "\x00<", "<\x00"}) {
        if (startsWith(sixteen, 2))
            return MarkupForm::SixteenBit;
    }
    qsizetype i = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r'))
        ++i;
    return i < bytes.size() && bytes[i] == '<' ? MarkupForm::EightBit : MarkupForm::None;
}

// Whether a document of that form may declare that encoding: UTF-8 and UTF-16, each in its own form, are read
// alike by every reader; in any other encoding the same bytes may hold other characters for librsvg's XML
// reader than for the program's.
bool readableEncoding(MarkupForm form, QStringView declared) {
    if (declared.isEmpty())
        return true;
    if (form == MarkupForm::EightBit)
        return declared.compare(u"UTF-8", Qt::CaseInsensitive) == 0;
    return form == MarkupForm::SixteenBit && (declared.compare(u"UTF-16", Qt::CaseInsensitive) == 0 ||
                                              declared.compare(u"UTF-16LE", Qt::CaseInsensitive) == 0 ||
                                              declared.compare(u"UTF-16BE", Qt::CaseInsensitive) == 0);
}

bool isUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(bytes);
    return !decoder.hasError();
}

// Control characters other than white space.
bool holdsControlBytes(const QByteArray& bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f';
    });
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

// What an address holds, found at `depth` (1 for an address of the document itself), classified as librsvg's
// readers could take it: XML by how it starts (whatever its type says), a picture by its content where its type
// lets a picture loader look at it, text; what cannot be told apart with certainty is refused.
bool embeddedWithinBounds(const DataAddress& address, int depth) {
    if (address.unclear || depth > kMaximumSVGEmbeddingDepth)
        return false;
    const QByteArray& bytes = address.bytes;
    if (bytes.isEmpty())
        return true;  // nothing for a reader to read
    if (isCompressed(bytes))
        return false;
    if (const MarkupForm form = markupForm(bytes); form != MarkupForm::None)
        return documentWithinBounds(bytes, form, depth);
    if (declaresXml(address.mediaType))
        return false;  // a document that does not read as XML
    const bool utf8 = isUtf8(bytes);
    const bool text = utf8 && !holdsControlBytes(bytes);
    if (mayBeTakenForAPicture(address.mediaType)) {
        if (looksLikeBitmap(bytes))
            return bitmapWithinBounds(bytes);
        if (!text)
            return false;  // bytes none of the program's readers can tell from a picture
    } else if (address.mediaType.startsWith("text/") && !text) {
        return false;  // text whose control characters or encoding its readers may read otherwise than the search
    }
    if (!utf8)
        return true;  // no reader takes it for text, nor for a picture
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
// among its children together, as a style sheet is read) and its processing instructions searched. It must
// be in a form and an encoding every reader reads alike, and so must the text an XInclude takes in.
bool documentWithinBounds(const QByteArray& document, MarkupForm form, int depth) {
    if (form == MarkupForm::None || form == MarkupForm::Unreadable || !svgDocumentWithinLimits(document))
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
        case QXmlStreamReader::StartDocument:
            if (!readableEncoding(form, xml.documentEncoding()))
                return false;
            break;
        case QXmlStreamReader::DTD:
            if (!xml.entityDeclarations().isEmpty())
                return false;  // librsvg's XML reader would expand them with fewer limits than ours
            break;
        case QXmlStreamReader::StartElement:
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                if (!textWithinBounds(attribute.value(), depth))
                    return false;
                // An XInclude's text in another encoding than UTF-8, which librsvg decodes before it reads it.
                if (attribute.qualifiedName() == u"encoding" && attribute.value().compare(u"UTF-8", Qt::CaseInsensitive) != 0)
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
    return documentWithinBounds(document, markupForm(document), 0);
}

}  // namespace kx
