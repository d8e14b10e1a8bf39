/*
 * Answers decoded requests inside a drawing process by calling the SVG and PDF modules that
 * m_libraries gives, turning each result into one reply. Recently read SVG documents stay open,
 * keyed by their bytes, so an OpenSvg followed by a DrawSvg of the same data reads it once. At
 * most one PDF page stays open, from OpenPdfPage to the DrawPdfPage that closes it, the next
 * OpenPdfPage, or destruction. A module that is not loaded gives Unavailable; a library failure
 * gives Unreadable.
 */
#include "images/drawing_server.h"

#include "images/pdf_pages.h"
#include "images/svg_rendering.h"

#include <QDeadlineTimer>

#include <cmath>

namespace kx::drawing {

namespace {

// The documents a server keeps read: a few, of at most this many bytes together (the largest document the
// program reads is kept alone).
constexpr std::size_t kKeptSvgDocuments = 4;
// Eviction never removes the last document left, so one document larger than this stays open
// alone.
constexpr qint64 kKeptSvgDocumentBytes = qint64(64) << 20;

Reply unreadable() { return Reply{ReplyKind::Unreadable, 0, {}, 0, {}}; }
Reply unavailable() { return Reply{ReplyKind::Unavailable, 0, {}, 0, {}}; }

// A size that is not finite, or less than nothing, is no size: (0, 0).
Reply sizeReply(const QSizeF& size) {
    Reply reply{ReplyKind::Size, 0, size, 0, {}};
    if (!(std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() >= 0 && size.height() >= 0))
        reply.size = QSizeF(0, 0);
    return reply;
}

}  // namespace

// Handles exist only when the SVG module was loaded, so svg() is asked for only then.
Server::~Server() {
    closePdfPage();
    if (!m_svgDocuments.empty()) {
        const KXSvgRendering* svg = m_libraries.svg();
        for (const auto& [bytes, handle] : m_svgDocuments)
            svg->closeDocument(handle);
    }
}

Reply Server::serve(const Request& request) {
    switch (request.kind) {
    case RequestKind::OpenSvg:
        return openSvg(request.data);
    case RequestKind::DrawSvg:
        return drawSvg(request.data, request.width, request.height);
    case RequestKind::OpenPdfPage:
        return openPdfPage(request);
    case RequestKind::DrawPdfPage:
        return drawPdfPage(request);
    case RequestKind::PdfPageCount:
        return pdfPageCount(request);
    }
    // Reached only by a kind outside the enumeration.
    return unreadable();
}

// A hit is found by comparing all of the bytes and is moved to the front as the most recent. A
// miss opens the document. Failed opens are not kept, so unreadable data is tried again on every
// request. Documents are closed from the back while more than 4 are kept, or more than 64 MiB, but
// never the one just added. With five 1 MiB documents, the fifth closes the oldest.
void* Server::svgDocument(const KXSvgRendering& svg, const QByteArray& data) {
    for (auto it = m_svgDocuments.begin(); it != m_svgDocuments.end(); ++it) {
        if (it->first == data) {
            m_svgDocuments.splice(m_svgDocuments.begin(), m_svgDocuments, it);
            return it->second;
        }
    }
    void* handle = svg.openDocument(data);
    if (!handle)
        return nullptr;
    m_svgDocuments.emplace_front(data, handle);
    m_svgDocumentBytes += data.size();
    while (m_svgDocuments.size() > 1 &&
           (m_svgDocuments.size() > kKeptSvgDocuments || m_svgDocumentBytes > kKeptSvgDocumentBytes)) {
        svg.closeDocument(m_svgDocuments.back().second);
        m_svgDocumentBytes -= m_svgDocuments.back().first.size();
        m_svgDocuments.pop_back();
    }
    return handle;
}

Reply Server::openSvg(const QByteArray& data) {
    const KXSvgRendering* svg = m_libraries.svg();
    if (!svg)
        return unavailable();
    void* document = svgDocument(*svg, data);
    return document ? sizeReply(svg->documentSize(document)) : unreadable();
}

Reply Server::drawSvg(const QByteArray& data, int width, int height) {
    const KXSvgRendering* svg = m_libraries.svg();
    if (!svg)
        return unavailable();
    void* document = svgDocument(*svg, data);
    if (!document)
        return unreadable();
    const QImage drawn = svg->renderDocument(document, width, height);
    // An image of any other size than the one asked for is answered as Unreadable.
    if (drawn.isNull() || drawn.size() != QSize(width, height))
        return unreadable();
    return Reply{ReplyKind::Image, 0, {}, 0, drawn};
}

void Server::closePdfPage() {
    if (m_pdfPage)
        m_libraries.pdf()->closePage(m_pdfPage);
    m_pdfPage = nullptr;
}

Reply Server::openPdfPage(const Request& request) {
    closePdfPage();
    const KXPdfPages* pdf = m_libraries.pdf();
    if (!pdf)
        return unavailable();
    // Data opens only its first page, so any other index without a path is Unreadable.
    if (request.path.isEmpty() && request.index != 0)
        return unreadable();
    m_pdfPage = request.path.isEmpty() ? pdf->openFirstPageOfData(request.data)
                                       : pdf->openPageOfFile(request.path, request.index);
    return m_pdfPage ? sizeReply(pdf->pageSize(m_pdfPage)) : unreadable();
}

// The page is closed whatever the drawing gives, so a second DrawPdfPage without a new OpenPdfPage
// is Unreadable.
Reply Server::drawPdfPage(const Request& request) {
    if (!m_pdfPage)
        return unreadable();
    // Poppler gives up at its own checks past the time the request may take; the program stops the drawing
    // process at that time anyway.
    const qint64 deadline = QDeadlineTimer(qint64(request.timeLimitMs)).deadline();
    const QImage drawn = m_libraries.pdf()->renderPage(m_pdfPage, request.xres, request.yres, deadline);
    closePdfPage();
    // An image that arrives after the deadline is answered as Unreadable, as is no image.
    if (drawn.isNull() || QDeadlineTimer(deadline).hasExpired())
        return unreadable();
    return Reply{ReplyKind::Image, 0, {}, 0, drawn};
}

Reply Server::pdfPageCount(const Request& request) {
    const KXPdfPages* pdf = m_libraries.pdf();
    if (!pdf)
        return unavailable();
    // A negative page count from the module is answered as 0.
    return Reply{ReplyKind::Count, 0, {}, std::max(0, pdf->pageCountOfFile(request.path)), {}};
}

}  // namespace kx::drawing
