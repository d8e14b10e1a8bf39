// The librsvg side of SVG drawing, as a table of functions. Files that use more of SVG than the program's
// own reader draws (text, patterns, embedded images, clipping, style sheets, ...) are drawn by librsvg, the
// SVG renderer of the Linux desktop. It lives with the libraries it pulls in (cairo, pango, glib) in a
// module of its own, "kollage_svg", loaded the first time such a file is drawn. The module and the code that
// loads it are built together and share this header: the table's version must match exactly.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

struct KXSvgRendering {
    static constexpr int kVersion = 1;
    int version;
    // The document read from the data, or null when librsvg cannot read it. External files the document
    // names are never loaded: librsvg reads only its data: addresses. Only documents that the program's own
    // readers read within the limits of svg_limits.h, that declare no entities, and whose data: addresses hold
    // nothing beyond the program's bounds (svg_embedded_pictures.h) are given to it. The handle is given back
    // with closeDocument. Every function may be called from any thread: the module runs them one at a time.
    void* (*openDocument)(const QByteArray& data);
    // The document's own size in pixels (from its width and height, or its viewBox); empty when it has none.
    QSizeF (*documentSize)(void* document);
    // The document at its own size stretched over an image of width x height pixels, on a transparent
    // background; null when drawing fails.
    QImage (*renderDocument)(void* document, int width, int height);
    void (*closeDocument)(void* document);
};

// The symbol the module exports: its table.
inline constexpr char kSvgRenderingSymbol[] = "kxSvgRendering";

// The table of the module, loaded on the first call (once per process; thread-safe); null when the module
// cannot be found or loaded, and such files are then drawn by the program's own reader as far as it can.
const KXSvgRendering* svgRendering();
