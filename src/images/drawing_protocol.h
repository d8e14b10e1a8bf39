// The messages between the program and its drawing process (drawing_processes.h), which reads and draws SVG
// documents with librsvg and PDF pages with poppler outside the program. The program asks; the drawing process
// answers each request with one reply, in order, over a stream socket.
//
// Each message is a frame: its length in bytes (32 bits, little-endian) and that many bytes, which begin with
// the message's kind. Numbers are little-endian; a byte string is its length (32 bits) and its bytes.
//
// Both sides read what the other wrote as data from outside: the drawing process runs libraries on hostile
// files, and may be made to write anything. A reply is read only within the bounds its request sets (an image
// of at most the size asked for, a size that is finite); anything else is no reply, and the drawing process is
// given up.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

namespace kx::drawing {

// Told by the drawing process when it starts; a drawing process of another version is not used.
inline constexpr quint32 kProtocolVersion = 1;

// The longest frame the drawing process reads: the largest document it is given (a PDF of 1 GiB) and the
// request around it.
inline constexpr qint64 kMaximumRequestBytes = (qint64(1) << 30) + 4096;
inline constexpr qint64 kMaximumDocumentBytes = qint64(1) << 30;
// The largest side and pixel count of an image either side sends.
inline constexpr int kMaximumImageSide = 32768;
inline constexpr qint64 kMaximumImagePixels = qint64(1) << 28;
// The bytes of a frame's length, and of the start of an image reply (kind, width, height, format) that tells
// how long the rest is.
inline constexpr int kLengthBytes = 4;
inline constexpr int kImageHeadBytes = 16;

enum class RequestKind : quint32 {
    OpenSvg = 1,       // data: an SVG document; answered by Size (its own size), or Unreadable
    DrawSvg = 2,       // data, width, height: the document stretched over width x height; Image or Unreadable
    OpenPdfPage = 3,   // path and index, or data (its first page): the page, kept open for DrawPdfPage; Size
                       // (in points, its rotation applied) or Unreadable
    DrawPdfPage = 4,   // xres, yres: the page kept open, drawn and closed; Image or Unreadable
    PdfPageCount = 5,  // path: Count (0 for a file poppler cannot open)
};

struct Request {
    RequestKind kind = RequestKind::OpenSvg;
    // What the drawing process may spend on the request, which it holds itself to where it can: processor
    // time, and the address space it may add (not under the sanitizers, whose reservations are vast).
    quint32 timeLimitMs = 0;
    quint64 memoryLimitBytes = 0;
    QByteArray data;       // OpenSvg, DrawSvg; OpenPdfPage when `path` is empty
    QString path;          // OpenPdfPage, PdfPageCount: a PDF file
    qint32 index = 0;      // OpenPdfPage
    qint32 width = 0;      // DrawSvg
    qint32 height = 0;     // DrawSvg
    double xres = 0;       // DrawPdfPage, pixels per inch
    double yres = 0;       // DrawPdfPage
};

enum class ReplyKind : quint32 {
    Hello = 1,       // version: sent once when the drawing process starts
    Size = 2,        // width, height
    Image = 3,       // width, height, format, then the rows (4 bytes a pixel, no padding)
    Count = 4,       // count
    Unreadable = 5,  // the library could not read or draw it
    Unavailable = 6, // the library's module could not be loaded
};

struct Reply {
    ReplyKind kind = ReplyKind::Unreadable;
    quint32 version = 0;
    QSizeF size;
    qint32 count = 0;
    QImage image;  // ARGB32_Premultiplied, ARGB32 or RGB32
};

// What a reply to one request may be: its kinds and the largest image.
struct ReplyBounds {
    bool size = false;
    bool image = false;
    bool count = false;
    bool hello = false;
    QSize largestImage;
};
ReplyBounds replyBoundsFor(const Request& request, const QSize& largestImage = {});

// A message framed: its length, then its bytes.
QByteArray framed(const QByteArray& message);
// The length a frame's first kLengthBytes bytes give.
quint32 frameLength(const char* head);

QByteArray encodeRequest(const Request& request);
std::optional<Request> decodeRequest(QByteArrayView message);

QByteArray encodeReply(const Reply& reply);
// For an image reply written in two steps (its pixels straight from the image): the image as it goes on the
// wire (converted when its format is none of the three), and the reply's first kImageHeadBytes bytes for it;
// its rows then follow, imageBytes(image) bytes, as constBits() holds them.
QImage wireImage(const QImage& image);
QByteArray imageReplyHead(const QImage& wire);
// The reply, when it is one that the bounds allow; nullopt otherwise.
std::optional<Reply> decodeReply(QByteArrayView message, const ReplyBounds& bounds);

// For an image reply read in two steps (its pixels straight into the image): the image its first
// kImageHeadBytes bytes announce, allocated, when the bounds allow it; a null image otherwise. Its rows then
// take the frame's remaining imageBytes(image) bytes.
QImage imageOfReplyHead(QByteArrayView head, const ReplyBounds& bounds);
qint64 imageBytes(const QImage& image);
// Whether a message is an image reply (read it with imageOfReplyHead).
bool isImageReplyHead(QByteArrayView head);

}  // namespace kx::drawing
