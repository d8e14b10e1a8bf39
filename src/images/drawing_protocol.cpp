/*
 * Encodes and decodes the messages of the drawing protocol, field by field and little-endian,
 * through a Writer that appends to one byte array and a Reader whose first failure makes every
 * later read fail. encodeRequest and decodeRequest, and encodeReply and decodeReply, write and
 * read the same fields in the same order for each kind. Decoding refuses unknown kinds,
 * out-of-range values, short messages and trailing bytes. Replies are accepted only within the
 * ReplyBounds that replyBoundsFor derives from their request. An image reply can also go in two
 * steps, the head through imageReplyHead or imageOfReplyHead and the rows as raw bytes, so its
 * pixels need not be copied into one message.
 */
#include "images/drawing_protocol.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace kx::drawing {

namespace {

// The formats an image reply may carry, by their codes on the wire.
struct WireFormat {
    quint32 code;
    QImage::Format format;
};
// Code 0 is none of these, so a head carrying it, or any other unlisted code, gives
// imageOfReplyHead a null image.
constexpr WireFormat kWireFormats[] = {
    {1, QImage::Format_ARGB32_Premultiplied},
    {2, QImage::Format_ARGB32},
    {3, QImage::Format_RGB32},
};

// result() returns the bytes by reference, which lets encodeReply replace what was written with an
// image head.
class Writer {
public:
    void u32(quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        m_bytes.append(bytes, 4);
    }
    void i32(qint32 value) { u32(quint32(value)); }
    void u64(quint64 value) {
        char bytes[8];
        qToLittleEndian(value, bytes);
        m_bytes.append(bytes, 8);
    }
    // Sends the double's bits unchanged, so NaN and infinities pass through; the readers check
    // them (isFiniteSize, isPositiveResolution).
    void f64(double value) {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        u64(bits);
    }
    // A byte string is its 32-bit length and then its bytes: "abc" becomes 03 00 00 00 61 62 63.
    void bytes(const QByteArray& value) {
        u32(quint32(value.size()));
        m_bytes.append(value);
    }
    QByteArray& result() { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Reads from a message; any read past its end, or a byte string longer than the rest, makes it fail, and
// every read after a failure gives zero.
class Reader {
public:
    explicit Reader(QByteArrayView message) : m_message(message) {}
    quint32 u32() {
        if (!take(4))
            return 0;
        // take has already moved m_at past the field, so the field starts 4 bytes back.
        return qFromLittleEndian<quint32>(m_message.data() + m_at - 4);
    }
    qint32 i32() { return qint32(u32()); }
    quint64 u64() {
        if (!take(8))
            return 0;
        return qFromLittleEndian<quint64>(m_message.data() + m_at - 8);
    }
    double f64() {
        const quint64 bits = u64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // The size is checked against `most` before any data is taken: a string announcing 2 GiB is
    // refused at once, and one announcing 10 bytes with 6 left fails in take.
    QByteArray bytes(qint64 most) {
        const quint32 size = u32();
        if (m_failed || qint64(size) > most || !take(size))
            return fail();
        return m_message.sliced(m_at - size, size).toByteArray();
    }
    bool failed() const { return m_failed; }
    // Decoders use this to refuse a message that failed or that has bytes left over.
    bool atEnd() const { return !m_failed && m_at == m_message.size(); }
    qsizetype position() const { return m_at; }

private:
    // Comparing count with the bytes left, rather than adding it to m_at, cannot overflow. A
    // failure sticks, so every later take fails too.
    bool take(qint64 count) {
        if (m_failed || count > m_message.size() - m_at) {
            m_failed = true;
            return false;
        }
        m_at += count;
        return true;
    }
    QByteArray fail() {
        m_failed = true;
        return {};
    }
    QByteArrayView m_message;
    qsizetype m_at = 0;
    bool m_failed = false;
};

// Zero is allowed, for a document without a size of its own.
bool isFiniteSize(double w, double h) { return std::isfinite(w) && std::isfinite(h) && w >= 0 && h >= 0; }

bool isPositiveResolution(double r) { return std::isfinite(r) && r > 0 && r <= 1e6; }

// Each side is at most 32768, so the product cannot overflow qint64. For example, 16384 x 16384 =
// 2^28 passes, but 32768 x 32768 = 2^30 is refused.
bool isImageSize(qint64 w, qint64 h) {
    return w > 0 && h > 0 && w <= kMaximumImageSide && h <= kMaximumImageSide && w * h <= kMaximumImagePixels;
}

// The longest path of a PDF file a request names, in UTF-8 bytes.
constexpr qint64 kMaximumPathBytes = 64 * 1024;

}  // namespace

// Unreadable and Unavailable are always accepted by decodeReply, and hello is never set here.
// DrawSvg's largest image is the size it asked for; DrawPdfPage carries only resolutions, so the
// caller supplies its largest image.
ReplyBounds replyBoundsFor(const Request& request, const QSize& largestImage) {
    ReplyBounds bounds;
    switch (request.kind) {
    case RequestKind::OpenSvg:
    case RequestKind::OpenPdfPage:
        bounds.size = true;
        break;
    case RequestKind::DrawSvg:
        bounds.image = true;
        bounds.largestImage = QSize(request.width, request.height);
        break;
    case RequestKind::DrawPdfPage:
        bounds.image = true;
        bounds.largestImage = largestImage;
        break;
    case RequestKind::PdfPageCount:
        bounds.count = true;
        break;
    }
    return bounds;
}

// The length counts only the message, not its own 4 bytes: an 8-byte message becomes 12 bytes
// beginning 08 00 00 00.
QByteArray framed(const QByteArray& message) {
    char length[kLengthBytes];
    qToLittleEndian(quint32(message.size()), length);
    return QByteArray(length, kLengthBytes) + message;
}

// `head` must hold at least kLengthBytes bytes.
quint32 frameLength(const char* head) { return qFromLittleEndian<quint32>(head); }

// Every request opens with kind, time limit and memory limit (16 bytes), then the kind's own
// fields. DrawPdfPage carries no document, because it draws the page kept open by the previous
// OpenPdfPage.
QByteArray encodeRequest(const Request& request) {
    Writer w;
    w.u32(quint32(request.kind));
    w.u32(request.timeLimitMs);
    w.u64(request.memoryLimitBytes);
    switch (request.kind) {
    case RequestKind::OpenSvg:
        w.bytes(request.data);
        break;
    case RequestKind::DrawSvg:
        w.bytes(request.data);
        w.i32(request.width);
        w.i32(request.height);
        break;
    case RequestKind::OpenPdfPage:
        w.bytes(request.path.toUtf8());
        w.bytes(request.data);
        w.i32(request.index);
        break;
    case RequestKind::DrawPdfPage:
        w.f64(request.xres);
        w.f64(request.yres);
        break;
    case RequestKind::PdfPageCount:
        w.bytes(request.path.toUtf8());
        break;
    }
    return w.result();
}

// The common fields are read before the kind is known to be valid. A read past the end leaves
// zeros and is caught by atEnd below, unless a field check refuses the request first.
std::optional<Request> decodeRequest(QByteArrayView message) {
    Reader r(message);
    Request request;
    const quint32 kind = r.u32();
    request.timeLimitMs = r.u32();
    request.memoryLimitBytes = r.u64();
    const auto pathOf = [](const QByteArray& utf8) { return QString::fromUtf8(utf8); };
    switch (kind) {
    case quint32(RequestKind::OpenSvg):
        request.data = r.bytes(kMaximumDocumentBytes);
        break;
    case quint32(RequestKind::DrawSvg):
        request.data = r.bytes(kMaximumDocumentBytes);
        request.width = r.i32();
        request.height = r.i32();
        // For example, a width of 0, or a size of 20000 x 20000 (over 2^28 pixels), is refused.
        if (!isImageSize(request.width, request.height))
            return std::nullopt;
        break;
    case quint32(RequestKind::OpenPdfPage):
        request.path = pathOf(r.bytes(kMaximumPathBytes));
        request.data = r.bytes(kMaximumDocumentBytes);
        request.index = r.i32();
        if (request.index < 0)
            return std::nullopt;
        break;
    case quint32(RequestKind::DrawPdfPage):
        request.xres = r.f64();
        request.yres = r.f64();
        if (!isPositiveResolution(request.xres) || !isPositiveResolution(request.yres))
            return std::nullopt;
        break;
    case quint32(RequestKind::PdfPageCount):
        request.path = pathOf(r.bytes(kMaximumPathBytes));
        break;
    default:
        return std::nullopt;
    }
    // This catches both a message that was too short, because a failed Reader is never at its end,
    // and one that carries trailing bytes.
    if (!r.atEnd())
        return std::nullopt;
    // The kind is set only once the whole message has been checked.
    request.kind = RequestKind(kind);
    return request;
}

// Each wire format has 4 bytes a pixel with no row padding: a 100 x 50 image is 20000 bytes.
qint64 imageBytes(const QImage& image) { return qint64(image.width()) * image.height() * 4; }

// Each kind writes the fields decodeReply reads, after the kind.
QByteArray encodeReply(const Reply& reply) {
    Writer w;
    w.u32(quint32(reply.kind));
    switch (reply.kind) {
    case ReplyKind::Hello:
        w.u32(reply.version);
        break;
    case ReplyKind::Size:
        w.f64(reply.size.width());
        w.f64(reply.size.height());
        break;
    case ReplyKind::Image: {
        const QImage image = wireImage(reply.image);
        QByteArray& bytes = w.result();
        // This replaces the kind written above with the whole 16-byte head, which begins with that
        // kind itself.
        bytes = imageReplyHead(image);
        bytes.append(reinterpret_cast<const char*>(image.constBits()), imageBytes(image));
        break;
    }
    case ReplyKind::Count:
        w.i32(reply.count);
        break;
    case ReplyKind::Unreadable:
    case ReplyKind::Unavailable:
        break;
    }
    return w.result();
}

// An image already in a wire format whose rows are exactly width x 4 bytes is returned as it is.
// copy() gives an image of its own, whose 32-bit rows are width x 4 bytes. Any other format is
// converted to the first wire format.
QImage wireImage(const QImage& image) {
    for (const WireFormat& f : kWireFormats) {
        if (f.format != image.format())
            continue;
        // Rows go on the wire one after another, without the padding of an image made over foreign memory.
        return image.bytesPerLine() == qsizetype(image.width()) * 4 ? image : image.copy();
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The loop keeps the code of the matching format, or 0 when none matches. Kind, width, height and
// code make kImageHeadBytes (16) bytes.
QByteArray imageReplyHead(const QImage& wire) {
    quint32 code = 0;
    for (const WireFormat& f : kWireFormats)
        code = f.format == wire.format() ? f.code : code;
    Writer w;
    w.u32(quint32(ReplyKind::Image));
    w.i32(wire.width());
    w.i32(wire.height());
    w.u32(code);
    return w.result();
}

// Only the kind is looked at, so a reader can pick the two-step path from the first 4 bytes of a
// frame.
bool isImageReplyHead(QByteArrayView head) {
    return head.size() >= 4 && qFromLittleEndian<quint32>(head.data()) == quint32(ReplyKind::Image);
}

// The head must be an image head, its request must allow an image, and it must fit both the
// absolute maxima and the request's largest image. For a DrawSvg of 200 x 100, a 200 x 101 reply
// is refused. The QImage is allocated here, and its caller checks isNull.
QImage imageOfReplyHead(QByteArrayView head, const ReplyBounds& bounds) {
    Reader r(head);
    if (r.u32() != quint32(ReplyKind::Image) || !bounds.image)
        return {};
    const qint32 w = r.i32();
    const qint32 h = r.i32();
    const quint32 code = r.u32();
    if (r.failed() || !isImageSize(w, h) || w > bounds.largestImage.width() || h > bounds.largestImage.height())
        return {};
    for (const WireFormat& f : kWireFormats) {
        if (f.code == code)
            return QImage(w, h, f.format);
    }
    return {};
}

// Each kind is accepted only where the bounds allow it, except Unreadable and Unavailable.
std::optional<Reply> decodeReply(QByteArrayView message, const ReplyBounds& bounds) {
    Reader r(message);
    Reply reply;
    const quint32 kind = r.u32();
    switch (kind) {
    case quint32(ReplyKind::Hello):
        if (!bounds.hello)
            return std::nullopt;
        reply.version = r.u32();
        break;
    case quint32(ReplyKind::Size): {
        if (!bounds.size)
            return std::nullopt;
        const double w = r.f64(), h = r.f64();
        if (!isFiniteSize(w, h))
            return std::nullopt;
        reply.size = QSizeF(w, h);
        break;
    }
    case quint32(ReplyKind::Image): {
        if (message.size() < kImageHeadBytes)
            return std::nullopt;
        QImage image = imageOfReplyHead(message.first(kImageHeadBytes), bounds);
        // The message must be exactly 16 + width x height x 4 bytes, so the image case can return
        // without the atEnd check below.
        if (image.isNull() || message.size() - kImageHeadBytes != imageBytes(image))
            return std::nullopt;
        // Rows are copied into each scanLine, following the image's own row layout.
        const qsizetype row = qsizetype(image.width()) * 4;
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(image.scanLine(y), message.data() + kImageHeadBytes + y * row, size_t(row));
        reply.kind = ReplyKind::Image;
        reply.image = image;
        return reply;
    }
    case quint32(ReplyKind::Count):
        if (!bounds.count)
            return std::nullopt;
        reply.count = r.i32();
        // A negative count is no reply.
        if (reply.count < 0)
            return std::nullopt;
        break;
    case quint32(ReplyKind::Unreadable):
    case quint32(ReplyKind::Unavailable):
        break;
    default:
        return std::nullopt;
    }
    if (!r.atEnd())
        return std::nullopt;
    reply.kind = ReplyKind(kind);
    return reply;
}

}  // namespace kx::drawing
