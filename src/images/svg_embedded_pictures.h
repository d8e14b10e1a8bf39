// The pictures an SVG document embeds as data: addresses, checked before librsvg reads the document. librsvg
// decodes them itself (through gdk-pixbuf, or as SVG documents of their own), out of reach of the bounds
// the program's readers keep, and under the one lock every librsvg call takes (svg_rendering.h): a JPEG of
// tens of thousands of scans or segments inside an SVG would hold every other SVG drawing of the program for
// minutes. So every data: address in the document (where librsvg looks for one, and wherever else it could
// be: data_addresses.h) is read, and what it holds must pass what the program would ask of the same bytes in
// a file of their own:
// - a picture must be one the program's bitmap readers read within their limits (decoder_guards.h: PNG chunks,
//   JPEG segments and scans; bitmap_headers.h: a known format, a size of at most kx::Image::maximumPixelCount);
// - an SVG (or any XML, which an XInclude takes in) must keep to svg_limits.h, declare no entities and read
//   without an XML error, and what it embeds is checked in turn, to a depth of kMaximumSVGEmbeddingDepth;
// - text (a style sheet, an XInclude's text) is searched for addresses in turn;
// - compressed data (which librsvg unpacks for an SVG) and bytes none of the program's readers can tell from
//   a picture, where librsvg would look for one, fail.
// Bytes that no picture reader takes for one (a font of a style sheet) pass. A document whose embedded data
// fails is a damaged picture. Documents that name pictures by path or by any other scheme need no check:
// librsvg is given no base address, and loads nothing but data: addresses.
#pragma once

#include <QByteArray>

namespace kx {

// How deep data may lie inside data: addresses (a drawing's picture is 1 deep, a picture of a drawing embedded
// in it 2). Drawing programs embed pictures in a drawing and, now and then, a drawing that holds pictures of
// its own: two levels; this leaves twice that. Each level holds no more than the text around it, and is read
// at most twice for each level above it (found in that level's text as written, and again inside what it
// decodes to), so the bound keeps the check within a fixed multiple of a reading of the document.
inline constexpr int kMaximumSVGEmbeddingDepth = 4;

// Whether every data: address of the SVG document holds what the program's own readers read within their
// bounds, as above. The document itself must keep to svg_limits.h and read without an XML error too.
bool svgEmbeddedPicturesWithinBounds(const QByteArray& document);

}  // namespace kx
