// SVG documents beyond the program's own readers and PDF (and AI) pages are read and drawn by librsvg and
// poppler in drawing processes ("kollage_drawing", images/drawing_child/), never in the program's own: neither
// library can be told to give up a drawing or to keep within some memory, and the picture loaders under librsvg
// know no bound at all, so a hostile file could otherwise hold the program for minutes or take gigabytes of it.
//
// The drawing processes stay: one is started for the first drawing, more while several threads draw at once
// (at most one a core, and never fewer than two), and each is kept warm for the next drawing; a stopped or
// ended one is replaced at the next drawing. Every request a drawing process serves has a limit on the processor
// time the drawing process spends on it (timeLimitMs: what a drawing of that many pixels may take; a busy machine
// stretches the wall clock, not the work), on its wall-clock time (wallClockLimitMs, for a drawing process that
// waits rather than works), and on the resident memory the drawing process adds meanwhile (memoryLimitBytes),
// which the thread that waits for the reply watches; past any, the drawing process is killed. The drawing process also holds itself to the request's processor time, and,
// where the build allows it (not under the sanitizers, which reserve terabytes), to the address space it may
// add. A drawing that was stopped, or whose drawing process ended under it, is a damaged picture: it gives no
// image, a warning says what was stopped and why ("Stopped drawing ...: ..."), and its document (the same
// bytes, or the same file unchanged) is refused from then on with that reason, without a drawing process spent
// on it again. Drawings of one document (of one page of a PDF) take turns; other drawings never wait on each
// other beyond the number of drawing processes.
//
// Every function may be called from any thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <memory>

namespace kx::drawing {

struct Request;

// The time a drawing of `pixels` pixels (0 for a request that draws nothing: reading a document, counting
// pages) may take: a second, and a quarter of a second more for each million pixels beyond four million (in
// whole tenths of a second), at most thirty seconds.
int timeLimitMs(qint64 pixels);
// The resident memory a drawing process may add on such a request: 768 MiB, and four times the drawing's own
// bytes more.
qint64 memoryLimitBytes(qint64 pixels);
// The wall-clock time a drawing held to `timeLimitMs` of processor time may take.
int wallClockLimitMs(int timeLimitMs);
// The processor time (user and system, every thread) process `pid` has spent, in milliseconds; -1 when it
// cannot be read.
qint64 processorMs(qint64 pid);
// The reason a drawing stopped at that time limit gives: "it took longer than 1 s".
QString timeLimitReason(int ms);

enum class Failure {
    None,
    Unavailable,  // no drawing process could be started, or it could not load the library's module
    Unreadable,   // the library could not read or draw it
    Stopped,      // stopped: past its time or memory, or its drawing process ended under it
    Refused,      // not tried: a drawing of the same document was stopped before
};

struct Outcome {
    Failure failure = Failure::None;
    QString reason;  // for Stopped and Refused: what stopped it, in words ("it took longer than 1 s")
};

// What identifies a document to its turns and to the memory of stopped drawings: its bytes' digest, or a
// file's path with its device, inode, size and times (a file written again is another document).
QByteArray dataKey(const QByteArray& data);
QByteArray fileKey(const QString& path);

// A turn at drawing one document, or one part of it (a page): made, it waits while another thread draws the
// same part of the same document. refusal() is Refused, with the earlier reason, when a drawing of any part of
// the document was stopped before; stopped() records that this one was. A turn for a drawing made elsewhere
// (Ghostscript's) takes part in the same turns and memory.
class Turn {
public:
    // `what` names the document in warnings: a file's name, or "an SVG document".
    Turn(QByteArray key, QString what, const QByteArray& part = {});
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    const Outcome& refusal() const { return m_refusal; }
    // Records that the drawing was stopped, warns once with the reason, and makes the outcome Stopped.
    Outcome stopped(const QString& reason);
    const QString& what() const { return m_what; }
    const QByteArray& key() const { return m_key; }

private:
    QByteArray m_key;
    QString m_what;
    Outcome m_refusal;
    QByteArray m_drawn;  // the part of the document whose turn this is; empty when it took none
};

struct SvgOpening {
    Outcome outcome;
    QSizeF size;  // the document's own size in pixels; empty when it has none
};
struct Drawing {
    Outcome outcome;
    QImage image;
};

// An SVG document read (its size) and drawn stretched over width x height pixels, on a transparent background.
SvgOpening openSvg(const QByteArray& data, const QByteArray& key);
Drawing drawSvg(const QByteArray& data, const QByteArray& key, const QSize& pixels);

// A PDF page held open in a drawing process between reading its size and drawing it (both within one turn of
// its document).
class PdfPage {
public:
    // Page `index` (from 0) of the file, or the first page of the data; its outcome tells why there is none.
    static std::unique_ptr<PdfPage> ofFile(const QString& path, int index);
    static std::unique_ptr<PdfPage> ofData(const QByteArray& data);
    ~PdfPage();
    PdfPage(const PdfPage&) = delete;
    PdfPage& operator=(const PdfPage&) = delete;

    const Outcome& outcome() const { return m_outcome; }
    bool isOpen() const { return m_outcome.failure == Failure::None; }
    // The page's size in points, its rotation applied.
    QSizeF size() const { return m_size; }
    // The page drawn at the resolutions given (pixels per inch), on a transparent background, closing it. The
    // drawing is refused when it would be larger than `largest` in a side, the size the resolutions make the page
    // (poppler rounds its own way).
    Drawing draw(double xres, double yres, const QSize& largest);

    class Private;

private:
    explicit PdfPage(std::unique_ptr<Private> open);
    static std::unique_ptr<PdfPage> opened(const QByteArray& key, const QString& what, const Request& request);
    std::unique_ptr<Private> d;
    Outcome m_outcome;
    QSizeF m_size;
};

// The number of pages of a PDF file; 0 when it cannot be opened.
int pdfPageCount(const QString& path);

// While alive, timeLimitMs and memoryLimitBytes give these limits, whatever a drawing's size: for the tests of
// the stops themselves, which would otherwise wait for the real limits (a machine whose memory is slow to hand
// out may take longer than a second to give a drawing process 768 MiB); nothing else may use it. Scopes nest.
class LimitsScope {
public:
    LimitsScope(int timeLimitMs, qint64 memoryLimitBytes);
    ~LimitsScope();
    LimitsScope(const LimitsScope&) = delete;
    LimitsScope& operator=(const LimitsScope&) = delete;

private:
    int m_timeLimitMs;
    qint64 m_memoryLimitBytes;
};

// While alive, drawings are made in this process, as the program made them before drawing processes: the
// modules loaded here, one drawing at a time, with no limit, by the code a drawing process runs. For the
// benchmarks that time the two side by side, and for the fuzz targets, which must see what the libraries reach
// and every fault they meet; nothing else may use it. Scopes nest.
class InProcessScope {
public:
    InProcessScope();
    ~InProcessScope();
    InProcessScope(const InProcessScope&) = delete;
    InProcessScope& operator=(const InProcessScope&) = delete;
};

}  // namespace kx::drawing
