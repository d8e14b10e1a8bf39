// data: addresses (RFC 2397) in the text of an SVG document, found and read as librsvg finds and reads them, so
// that what it would decode from them can be checked first (svg_embedded_pictures.h). librsvg takes an address
// as the whole value of an attribute that names one (href, xlink:href, an XInclude's or a style sheet
// instruction's href), and in CSS (presentation attributes, "style" attributes, style sheets) from a url() or
// a quoted string, with CSS escapes read; its address reader drops tabs and line breaks anywhere, and spaces
// and control characters around the address. Finding errs on the side of more: every piece of a document's
// text is searched in both ways, and what an address could be read as is what it is taken to be.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace kx {

struct DataAddress {
    // The declared type, lower-case "type/subtype" without its parameters; empty when the address declares
    // none, or one that does not read as a type (readers then look at the bytes themselves).
    QByteArray mediaType;
    QByteArray bytes;
    // The address mentions base64 where readers disagree whether it is: it may hold other bytes than these.
    bool unclear = false;
};

// The data: addresses that a reader may take from `text`: the whole text, every quoted string (with its
// escapes read, and as written where that differs) and the argument of every parenthesis that is no quoted
// string (escapes read), where they start as a data: address. Each is read for the bytes it holds: everything
// after its first comma up to a "#", percent-decoded, and then base64-decoded when its header ends in
// ";base64", characters outside base64's alphabet passed over, so that whatever a stricter reader decodes
// this decodes the same. An address without a comma, which readers refuse, holds nothing.
std::vector<DataAddress> dataAddressesIn(QStringView text);

}  // namespace kx
