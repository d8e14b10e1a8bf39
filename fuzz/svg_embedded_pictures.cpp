// Feeds SVG documents that embed pictures as data: addresses to the check of what they embed, which runs before
// librsvg reads a document. The first byte says how the rest is read:
// - even: the rest is a whole document. When the check passes it, every JPEG or PNG its attributes and texts
//   hold at a data: address that librsvg would hand to a picture reader (one of a picture type, or of none,
//   which it reads by its bytes) passes the decoders' own checks.
// - odd: the rest is a picture, embedded in one of the ways the tests use (the byte picks it, and the address's
//   form). A JPEG or PNG that fails the decoders' checks makes the document fail, however it is embedded; a
//   document that passes is drawn by librsvg, and must not take long (the fuzzer's time-out).
#include "images/bitmap_headers.h"
#include "images/data_addresses.h"
#include "images/svg_embedded_pictures.h"
#include "images/svg_image.h"
#include "platform/gfx/decoder_guards.h"
#include "support/svg_embedded_bytes.h"

#include "fuzz_support.h"

#include <QBuffer>
#include <QXmlStreamReader>

#include <cstdint>
#include <vector>

namespace {

using kxfuzz::require;

bool startsAsJpegOrPng(const QByteArray& bytes) {
    return bytes.startsWith("\xff\xd8") || kx::startsAsPNG(bytes.left(8));
}

bool passesDecoderChecks(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return kx::fitsDecoderLimits(buffer);
}

// The JPEG and PNG pictures at the data: addresses of the document's own attributes and texts that a picture
// reader would be given.
std::vector<QByteArray> picturesAtAddresses(const QByteArray& document) {
    std::vector<QByteArray> pictures;
    const auto search = [&](QStringView text) {
        for (const kx::DataAddress& address : kx::dataAddressesIn(text)) {
            if (startsAsJpegOrPng(address.bytes) && (address.mediaType.isEmpty() || address.mediaType == "text/plain" ||
                                                     address.mediaType.startsWith("image/")))
                pictures.push_back(address.bytes);
        }
    };
    QXmlStreamReader xml(document);
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            for (const QXmlStreamAttribute& attribute : xml.attributes())
                search(attribute.value());
        } else if (token == QXmlStreamReader::Characters) {
            search(xml.text());
        }
    }
    return pictures;
}

// Pictures that would decode very large only make the run slow; they are not drawn here.
bool claimsLargePicture(const QByteArray& bytes) {
    const QSize size = kx::readBitmapHeaderOfData(bytes).size;
    return size.isValid() && qint64(size.width()) * size.height() > (qint64(1) << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (qInstallMessageHandler(kxfuzz::quiet), true);
    (void)quiet;
    if (size == 0)
        return 0;
    const auto how = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (how % 2 == 0) {
        if (kx::svgEmbeddedPicturesWithinBounds(rest)) {
            for (const QByteArray& picture : picturesAtAddresses(rest))
                require(passesDecoderChecks(picture));
        }
        return 0;
    }
    const std::vector<kxtest::SvgEmbedding> embeddings = kxtest::svgEmbeddings();
    const kxtest::SvgEmbedding& embedding = embeddings[(how >> 1) % embeddings.size()];
    const auto form = how & 0x80 ? kxtest::AddressForm::PercentEncoded : kxtest::AddressForm::Base64;
    const QByteArray type = rest.startsWith("\xff\xd8")         ? "image/jpeg"
                            : kx::startsAsPNG(rest.left(8)) ? "image/png"
                                                            : "";
    const QByteArray document = embedding.document(kxtest::dataAddress(type, rest, form));
    const bool passes = kx::svgEmbeddedPicturesWithinBounds(document);
    if (startsAsJpegOrPng(rest) && !passesDecoderChecks(rest))
        require(!passes);
    if (passes && !claimsLargePicture(rest))
        (void)KXSVGImage::imageWithSVGData(document)->image();
    return 0;
}
