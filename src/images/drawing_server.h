// What the drawing process (drawing_processes.h) does with each request of drawing_protocol.h: SVG documents
// read and drawn by librsvg, PDF pages by poppler, through the tables of their modules (svg_rendering.h,
// pdf_pages.h), each loaded when first needed. A server answers one request at a time, on one thread.
#pragma once

#include "images/drawing_protocol.h"

#include <QByteArray>

#include <list>
#include <utility>

struct KXSvgRendering;
struct KXPdfPages;

namespace kx::drawing {

// Where a server finds the modules' tables: each function gives its table, or null when the module cannot
// be loaded.
struct Libraries {
    const KXSvgRendering* (*svg)();
    const KXPdfPages* (*pdf)();
};

class Server {
public:
    explicit Server(Libraries libraries) : m_libraries(libraries) {}
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    Reply serve(const Request& request);

private:
    Reply openSvg(const QByteArray& data);
    Reply drawSvg(const QByteArray& data, int width, int height);
    Reply openPdfPage(const Request& request);
    Reply drawPdfPage(const Request& request);
    Reply pdfPageCount(const Request& request);
    // The document librsvg read from the data: kept from an earlier request, or read now and kept; null when
    // librsvg cannot read it.
    void* svgDocument(const KXSvgRendering& svg, const QByteArray& data);
    void closePdfPage();

    Libraries m_libraries;
    // The documents read lately, the latest first, with the bytes they were read from: the program asks for
    // a document's size and then for its drawings, each with the same bytes.
    std::list<std::pair<QByteArray, void*>> m_svgDocuments;
    qint64 m_svgDocumentBytes = 0;
    void* m_pdfPage = nullptr;
};

}  // namespace kx::drawing
