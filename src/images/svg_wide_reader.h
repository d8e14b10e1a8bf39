// Reads SVG files written by other programs: sizes from width and height, colours as keywords, #RGB and
// rgb(), "style" declarations, fill rules, fill and stroke opacity, paint and transforms set on groups,
// transform lists, full path data (repeated arguments, arcs, exact quadratics) and rounded rectangles.
//
// The same pass finds out what the file needs: whether it keeps to the program's own drawing conventions
// (then the program's own reader draws it exactly as always), and whether it uses anything this reader does
// not draw (gradients, text, images, patterns, clipping, masks, style sheets, use, ...), for which the whole
// file goes to librsvg.
#pragma once

#include "images/svg_styled_bezier_path.h"
#include "platform/foundation/geometry.h"

#include <QByteArray>

#include <memory>
#include <vector>

struct SVGWideReading {
    std::vector<std::shared_ptr<KXStyledBezierPath>> paths;
    // The picture's size in pixels: the root's width and height, or its viewBox's size; (0, 0) when neither.
    kx::Size size;
    // The file uses something the program's own reader does not read as other programs do.
    bool beyondOwnReader = false;
    // The file uses something this reader does not draw.
    bool beyondWideReader = false;
    // The document declares entities of its own: it is kept from librsvg, whose XML reader has fewer limits on
    // them than ours.
    bool declaresEntities = false;
    // The XML could not be read to its end.
    bool xmlError = false;
    // The document is beyond the limits of svg_limits.h: it is no picture (no paths, no size), and no other
    // reader is to read it.
    bool refused = false;
};

SVGWideReading readWideSVG(const QByteArray& data);
