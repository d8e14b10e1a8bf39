// The program reads a drawing process's replies as data from outside: a drawing process runs libraries on hostile
// files and may be made to answer anything. Only what its request allows is read: an image of at most the size
// asked for, of one of the formats on the wire and of exactly its bytes; a finite size; a count; nothing of
// another kind, nothing after its end. The drawing process reads requests as strictly.
#include "images/drawing_protocol.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

using namespace kx::drawing;

// Writes v as four little-endian bytes, the integer layout these tests expect the decoder to read;
// for example, 1 becomes 01 00 00 00.
QByteArray u32(quint32 v) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(v, bytes.data());
    return bytes;
}

// Copies the double's bit pattern into an integer with memcpy rather than converting the value, so
// NaN and infinity reach the decoder as their exact eight bytes.
QByteArray f64(double v) {
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    QByteArray bytes(8, '\0');
    qToLittleEndian(bits, bytes.data());
    return bytes;
}

// Builds the 16-byte head (kind, width, height, format) followed by pixelBytes filler bytes, whose
// value does not matter, only their count. A negative side is cast to quint32, so -4 travels as
// its two's-complement bits. The cases below expect 4 bytes per pixel: 4 × 3 × 4 = 48.
QByteArray imageReply(qint32 w, qint32 h, quint32 format, qint64 pixelBytes) {
    return u32(quint32(ReplyKind::Image)) + u32(quint32(w)) + u32(quint32(h)) + u32(format) +
           QByteArray(qsizetype(pixelBytes), '\x7f');
}

// Admits an image no wider than w and no higher than h; the cases below expect size and count
// replies to be refused under these bounds.
ReplyBounds imageOfAtMost(int w, int h) {
    ReplyBounds bounds;
    bounds.image = true;
    bounds.largestImage = QSize(w, h);
    return bounds;
}

// Admits a size reply; an image reply under these bounds must not be read.
ReplyBounds sizeOnly() {
    ReplyBounds bounds;
    bounds.size = true;
    return bounds;
}

ReplyBounds countOnly() {
    ReplyBounds bounds;
    bounds.count = true;
    return bounds;
}

}  // namespace

// Each reply is decoded under its bounds and must be read exactly when `read` is true. Image
// replies are checked a second time through the head-then-pixels path.
TEST(DrawingProtocol, AReplyIsReadOnlyWithinWhatItsRequestAllows) {
    // f64 writes these raw bits, so the decoder itself has to refuse sizes that are not finite.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        QByteArray reply;
        ReplyBounds bounds;
        // Unreadable and Unavailable carry nothing after their kind, and they are read under image
        // or size bounds alike.
        bool read;
    } cases[] = {
        {"an image of the size asked for", imageReply(4, 3, 1, 48), imageOfAtMost(4, 3), true},
        {"a smaller image", imageReply(3, 3, 3, 36), imageOfAtMost(4, 3), true},
        {"an image wider than asked for", imageReply(5, 3, 1, 60), imageOfAtMost(4, 3), false},
        {"an image higher than asked for", imageReply(4, 4, 1, 64), imageOfAtMost(4, 3), false},
        {"an image of no pixels", imageReply(0, 3, 1, 0), imageOfAtMost(4, 3), false},
        {"an image of a negative side", imageReply(-4, 3, 1, 0), imageOfAtMost(4, 3), false},
        {"an image missing a byte", imageReply(4, 3, 1, 47), imageOfAtMost(4, 3), false},
        {"an image with a byte too many", imageReply(4, 3, 1, 49), imageOfAtMost(4, 3), false},
        {"an image of a format not on the wire", imageReply(4, 3, 9, 48), imageOfAtMost(4, 3), false},
        {"an image where a size was asked for", imageReply(4, 3, 1, 48), sizeOnly(), false},
        {"a size", u32(quint32(ReplyKind::Size)) + f64(40) + f64(30), sizeOnly(), true},
        {"a size of nothing", u32(quint32(ReplyKind::Size)) + f64(0) + f64(0), sizeOnly(), true},
        {"a size that is not a number", u32(quint32(ReplyKind::Size)) + f64(nan) + f64(30), sizeOnly(), false},
        {"an infinite size", u32(quint32(ReplyKind::Size)) + f64(40) + f64(inf), sizeOnly(), false},
        {"a negative size", u32(quint32(ReplyKind::Size)) + f64(-1) + f64(30), sizeOnly(), false},
        {"a size cut short", u32(quint32(ReplyKind::Size)) + f64(40), sizeOnly(), false},
        {"a size with bytes after it", u32(quint32(ReplyKind::Size)) + f64(40) + f64(30) + "x", sizeOnly(), false},
        {"a size where an image was asked for", u32(quint32(ReplyKind::Size)) + f64(40) + f64(30),
         imageOfAtMost(4, 3), false},
        {"a count", u32(quint32(ReplyKind::Count)) + u32(20), countOnly(), true},
        {"a negative count", u32(quint32(ReplyKind::Count)) + u32(quint32(-1)), countOnly(), false},
        {"unreadable", u32(quint32(ReplyKind::Unreadable)), imageOfAtMost(4, 3), true},
        {"unavailable", u32(quint32(ReplyKind::Unavailable)), sizeOnly(), true},
        {"a hello out of turn", u32(quint32(ReplyKind::Hello)) + u32(kProtocolVersion), sizeOnly(), false},
        {"a kind of no reply", u32(77), sizeOnly(), false},
        {"nothing", QByteArray(), countOnly(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole buffer must be consumed: a single trailing byte, as in the "x" case, makes the
        // reply unreadable.
        const std::optional<Reply> reply = decodeReply(c.reply, c.bounds);
        EXPECT_EQ(reply.has_value(), c.read);
        // An image reply read in two steps is bound alike.
        if (c.reply.size() >= kImageHeadBytes && isImageReplyHead(c.reply)) {
            // The head alone must give the image the bounds allow, or a null image. The remaining
            // bytes must then equal imageBytes of it, so the 47- and 49-byte cases fail here even
            // though their heads are valid.
            const QImage head = imageOfReplyHead(c.reply.first(kImageHeadBytes), c.bounds);
            EXPECT_EQ(!head.isNull() && c.reply.size() - kImageHeadBytes == imageBytes(head), c.read);
        }
    }
}

// Each request is encoded, decoded and compared field by field. Fields a request leaves unset are
// compared too, so their defaults must also survive the round trip.
TEST(DrawingProtocol, WhatOneSideWritesTheOtherReadsBack) {
    Request svg;
    svg.kind = RequestKind::DrawSvg;
    svg.timeLimitMs = 2000;
    // 3 << 30 = 3221225472, which is above the largest signed 32-bit value, so the limit must not
    // be carried as a signed 32-bit integer.
    svg.memoryLimitBytes = quint64(3) << 30;
    svg.data = "<svg/>";
    svg.width = 64;
    svg.height = 32;
    Request pdf;
    pdf.kind = RequestKind::OpenPdfPage;
    // The non-ASCII characters check that the path's encoding survives the round trip.
    pdf.path = QStringLiteral("/tmp/Ünïcode.pdf");
    pdf.index = 3;
    Request draw;
    draw.kind = RequestKind::DrawPdfPage;
    draw.xres = 72;
    // A fractional resolution must come back bit-exact, since EXPECT_EQ compares the doubles for
    // equality.
    draw.yres = 144.5;
    for (const Request& request : {svg, pdf, draw}) {
        const std::optional<Request> read = decodeRequest(encodeRequest(request));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->kind, request.kind);
        EXPECT_EQ(read->timeLimitMs, request.timeLimitMs);
        EXPECT_EQ(read->memoryLimitBytes, request.memoryLimitBytes);
        EXPECT_EQ(read->data, request.data);
        EXPECT_EQ(read->path, request.path);
        EXPECT_EQ(read->index, request.index);
        EXPECT_EQ(QSize(read->width, read->height), QSize(request.width, request.height));
        EXPECT_EQ(read->xres, request.xres);
        EXPECT_EQ(read->yres, request.yres);
        // Cut anywhere, it is no request.
        const QByteArray bytes = encodeRequest(request);
        // Every cut from the empty buffer up to one byte short must fail; the cut length is
        // printed with any failure.
        for (qsizetype cut = 0; cut < bytes.size(); ++cut)
            EXPECT_FALSE(decodeRequest(bytes.first(cut))) << cut;
    }
    QImage image(3, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(10, 20, 30, 40));
    // The image's own size is exactly the largest one allowed, so it must be read back and compare
    // equal pixel for pixel.
    const std::optional<Reply> read = decodeReply(encodeReply({ReplyKind::Image, 0, {}, 0, image}), imageOfAtMost(3, 2));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->image, image);
}

// Each request here is well formed on the wire, but a value is out of range; decodeRequest must
// refuse it after encoding.
TEST(DrawingProtocol, RequestsOutsideTheirRangesAreNoRequests) {
    Request svg;
    svg.kind = RequestKind::DrawSvg;
    svg.data = "<svg/>";
    Request page;
    page.kind = RequestKind::OpenPdfPage;
    page.data = "%PDF";
    Request draw;
    draw.kind = RequestKind::DrawPdfPage;
    struct Case {
        const char* name;
        Request request;
    } cases[] = {
        {"an empty drawing", [&] { Request r = svg; r.width = 0; r.height = 10; return r; }()},
        {"a drawing wider than any image", [&] { Request r = svg; r.width = kMaximumImageSide + 1; r.height = 1; return r; }()},
        {"a drawing of more pixels than any image", [&] { Request r = svg; r.width = 20000; r.height = 20000; return r; }()},
        {"a page before the first", [&] { Request r = page; r.index = -1; return r; }()},
        {"a resolution that is not a number",
         [&] { Request r = draw; r.xres = std::numeric_limits<double>::quiet_NaN(); r.yres = 72; return r; }()},
        {"no resolution", [&] { Request r = draw; r.xres = 72; r.yres = 0; return r; }()},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(decodeRequest(encodeRequest(c.request))) << c.name;
    // Sixteen raw bytes whose first field is 99, which names no request kind.
    EXPECT_FALSE(decodeRequest(u32(99) + u32(0) + u32(0) + u32(0))) << "a kind of no request";
}
