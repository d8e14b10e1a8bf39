// Feeds arbitrary bytes to both ends of the messages between the program and its drawing processes. The first
// byte says which end reads the rest:
// - even: the program, reading the rest as a drawing process's reply to each kind of request. A reply it reads
//   keeps within what the request allows (an image no larger than asked for, a finite size, a count that is
//   not negative), reads the same in two steps (an image's head, then its rows) as whole, and reads back the
//   same once written again.
// - odd: a drawing process, reading the rest as the frames of its socket. Every request it reads reads back the
//   same once written again; served (by a server over the modules in this process, for documents in memory
//   and drawings of at most 64 x 64 pixels, SVG documents only when they pass the program's own checks, as the
//   program hands them on), its reply is always one the program reads for that request.
#include "images/drawing_protocol.h"
#include "images/drawing_server.h"
#include "images/pdf_pages.h"
#include "images/svg_embedded_pictures.h"
#include "images/svg_rendering.h"
#include "images/svg_wide_reader.h"

#include "fuzz_support.h"

#include <QByteArray>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <optional>

namespace {

using namespace kx::drawing;
using kxfuzz::require;

constexpr int kLargestServedSide = 64;

void requireSameReply(const Reply& a, const Reply& b) {
    require(a.kind == b.kind && a.version == b.version && a.count == b.count && a.image == b.image);
    require(a.size == b.size);
}

void readAsReply(const QByteArray& bytes) {
    ReplyBounds size, count, image, tiny, hello;
    size.size = true;
    count.count = true;
    image.image = true;
    image.largestImage = QSize(64, 48);
    tiny.image = true;
    tiny.largestImage = QSize(1, 1);
    hello.hello = true;
    for (const ReplyBounds& bounds : {size, count, image, tiny, hello}) {
        const std::optional<Reply> reply = decodeReply(bytes, bounds);
        if (bytes.size() >= kImageHeadBytes && isImageReplyHead(bytes)) {
            const QImage head = imageOfReplyHead(bytes.first(kImageHeadBytes), bounds);
            require((!head.isNull() && bytes.size() - kImageHeadBytes == imageBytes(head)) == reply.has_value());
        }
        if (!reply)
            continue;
        switch (reply->kind) {
        case ReplyKind::Size:
            require(bounds.size && std::isfinite(reply->size.width()) && std::isfinite(reply->size.height()) &&
                    reply->size.width() >= 0 && reply->size.height() >= 0);
            break;
        case ReplyKind::Image:
            require(bounds.image && !reply->image.isNull() &&
                    reply->image.width() <= bounds.largestImage.width() &&
                    reply->image.height() <= bounds.largestImage.height());
            break;
        case ReplyKind::Count:
            require(bounds.count && reply->count >= 0);
            break;
        case ReplyKind::Hello:
            require(bounds.hello);
            break;
        case ReplyKind::Unreadable:
        case ReplyKind::Unavailable:
            break;
        }
        const std::optional<Reply> again = decodeReply(encodeReply(*reply), bounds);
        require(again.has_value());
        requireSameReply(*reply, *again);
    }
}

// Whether the program would hand the document to librsvg (svg_image.cpp): read to its end, beyond both of the
// program's own readers, declaring no entities, embedding nothing beyond the program's bounds.
bool programHandsOn(const QByteArray& svg) {
    const SVGWideReading wide = readWideSVG(svg);
    return !wide.refused && wide.beyondOwnReader && !wide.xmlError && wide.beyondWideReader &&
           !wide.declaresEntities && kx::svgEmbeddedPicturesWithinBounds(svg);
}

// Whether a fuzzing server may serve the request: what the program sends (documents it checked), small.
bool mayServe(const Request& request, const QSizeF& openPage) {
    switch (request.kind) {
    case RequestKind::OpenSvg:
        return programHandsOn(request.data);
    case RequestKind::DrawSvg:
        return request.width <= kLargestServedSide && request.height <= kLargestServedSide &&
               programHandsOn(request.data);
    case RequestKind::OpenPdfPage:
        return request.path.isEmpty();
    case RequestKind::DrawPdfPage:
        return openPage.width() * request.xres / 72 <= kLargestServedSide &&
               openPage.height() * request.yres / 72 <= kLargestServedSide;
    case RequestKind::PdfPageCount:
        return false;
    }
    return false;
}

void readAsRequests(const QByteArray& bytes, Server& server) {
    QSizeF openPage(0, 0);
    qsizetype at = 0;
    while (bytes.size() - at >= kLengthBytes) {
        const quint32 length = frameLength(bytes.constData() + at);
        at += kLengthBytes;
        if (length > quint32(bytes.size() - at))
            return;
        const std::optional<Request> request = decodeRequest(QByteArrayView(bytes).sliced(at, length));
        at += length;
        if (!request)
            continue;
        const std::optional<Request> again = decodeRequest(encodeRequest(*request));
        require(again.has_value() && again->kind == request->kind && again->data == request->data &&
                again->path == request->path && again->index == request->index && again->width == request->width &&
                again->height == request->height && again->timeLimitMs == request->timeLimitMs &&
                again->memoryLimitBytes == request->memoryLimitBytes);
        require(std::isnan(request->xres) ? std::isnan(again->xres) : again->xres == request->xres);
        if (!mayServe(*request, openPage))
            continue;
        // The drawing process's own deadline for poppler: a second, as a fuzzer's input may not take long.
        Request served = *request;
        served.timeLimitMs = 1000;
        QSize largest;
        if (request->kind == RequestKind::DrawPdfPage)
            largest = QSize(int(std::ceil(openPage.width() * request->xres / 72)) + 2,
                            int(std::ceil(openPage.height() * request->yres / 72)) + 2);
        const Reply reply = server.serve(served);
        const ReplyBounds bounds = replyBoundsFor(served, largest);
        const std::optional<Reply> read = decodeReply(encodeReply(reply), bounds);
        require(read.has_value());
        if (request->kind == RequestKind::OpenPdfPage)
            openPage = read->kind == ReplyKind::Size ? read->size : QSizeF(0, 0);
        if (request->kind == RequestKind::DrawPdfPage)
            openPage = QSizeF(0, 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = (qInstallMessageHandler(kxfuzz::quiet), true);
    (void)ready;
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        readAsReply(rest);
    } else {
        // A server of its own for each input, as each drawing process starts with none of the documents kept.
        Server server(Libraries{svgRendering, pdfPages});
        readAsRequests(rest, server);
    }
    return 0;
}
