// The drawing process, "kollage_drawing": reads and draws SVG documents (librsvg) and PDF pages (poppler) for
// the program that started it (drawing_processes.h), which keeps what those libraries do to a hostile file out
// of its own process and stops this one when a request outlasts its time or memory. It talks over the socket
// it finds as file descriptor 3 (drawing_protocol.h): it says hello, then answers requests one at a time until
// the program closes the socket. The modules that link the libraries lie beside it, and are loaded on first
// use.
#include "images/drawing_protocol.h"
#include "images/drawing_server.h"
#include "images/pdf_pages.h"
#include "images/svg_rendering.h"

#include <QByteArray>
#include <QFileInfo>
#include <QLibrary>
#include <QString>
#include <QtEndian>
#include <QtGlobal>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

// AddressSanitizer and ThreadSanitizer reserve terabytes of address space up front, which a limit on it would
// refuse; built with them, the program's watch on this process's resident memory is the only bound.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KX_DRAWING_RESERVES_ADDRESS_SPACE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KX_DRAWING_RESERVES_ADDRESS_SPACE 1
#endif
#endif

namespace {

constexpr int kSocket = 3;

// The libraries report every oddity of a damaged file; the program learns what failed from the replies.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// The module's table, from the module of that name beside this program; null when it cannot be loaded or is of
// another version.
template <class Table>
const Table* moduleTable(const char* name, const char* symbol) {
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    QLibrary module(folder + QStringLiteral("/libkollage_%1.so").arg(QLatin1String(name)));
    using Entry = const Table* (*)();
    const auto entry = reinterpret_cast<Entry>(module.resolve(symbol));
    const Table* table = entry ? entry() : nullptr;
    return table && table->version == Table::kVersion ? table : nullptr;
}

const KXSvgRendering* svgTable() {
    static const KXSvgRendering* const table = moduleTable<KXSvgRendering>("svg", kSvgRenderingSymbol);
    return table;
}

const KXPdfPages* pdfTable() {
    static const KXPdfPages* const table = moduleTable<KXPdfPages>("pdf", kPdfPagesSymbol);
    return table;
}

bool readAll(char* into, qint64 size) {
    while (size > 0) {
        const ssize_t got = ::read(kSocket, into, size_t(std::min<qint64>(size, qint64(1) << 30)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        size -= got;
    }
    return true;
}

bool writeAll(const char* from, qint64 size) {
    while (size > 0) {
        const ssize_t sent = ::send(kSocket, from, size_t(std::min<qint64>(size, qint64(1) << 30)), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        from += sent;
        size -= sent;
    }
    return true;
}

std::optional<QByteArray> readMessage() {
    char head[kx::drawing::kLengthBytes];
    if (!readAll(head, sizeof head))
        return std::nullopt;
    const quint32 length = kx::drawing::frameLength(head);
    if (length > kx::drawing::kMaximumRequestBytes)
        return std::nullopt;
    QByteArray message(qsizetype(length), Qt::Uninitialized);
    if (!readAll(message.data(), length))
        return std::nullopt;
    return message;
}

bool writeAll(const QByteArray& bytes) { return writeAll(bytes.constData(), bytes.size()); }

bool writeReply(const kx::drawing::Reply& reply) {
    if (reply.kind != kx::drawing::ReplyKind::Image)
        return writeAll(kx::drawing::framed(kx::drawing::encodeReply(reply)));
    // An image goes from its own memory: no copy of it is made on the way.
    const QImage image = kx::drawing::wireImage(reply.image);
    const QByteArray head = kx::drawing::imageReplyHead(image);
    const qint64 pixels = kx::drawing::imageBytes(image);
    char length[kx::drawing::kLengthBytes];
    qToLittleEndian(quint32(head.size() + pixels), length);
    return writeAll(length, sizeof length) && writeAll(head.constData(), head.size()) &&
           writeAll(reinterpret_cast<const char*>(image.constBits()), pixels);
}

// Holds the request to what it may spend, where the process can: its processor time (the signal that ends a
// process past its limit ends this one even when the program that would stop it is gone), and, outside the
// sanitizers, the address space it may add.
void limitRequest(const kx::drawing::Request& request) {
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    const double spent = double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                         double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    rlimit cpu{};
    getrlimit(RLIMIT_CPU, &cpu);
    cpu.rlim_cur = rlim_t(std::ceil(spent + request.timeLimitMs / 1000.0)) + 1;
    if (cpu.rlim_max != RLIM_INFINITY && cpu.rlim_cur > cpu.rlim_max)
        cpu.rlim_cur = cpu.rlim_max;
    setrlimit(RLIMIT_CPU, &cpu);
#ifndef KX_DRAWING_RESERVES_ADDRESS_SPACE
    if (request.memoryLimitBytes == 0)
        return;
    unsigned long long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    rlimit space{};
    getrlimit(RLIMIT_AS, &space);
    space.rlim_cur = rlim_t(pages * quint64(sysconf(_SC_PAGESIZE)) + request.memoryLimitBytes);
    if (space.rlim_max != RLIM_INFINITY && space.rlim_cur > space.rlim_max)
        space.rlim_cur = space.rlim_max;
    setrlimit(RLIMIT_AS, &space);
#endif
}

}  // namespace

int main() {
    qInstallMessageHandler(quiet);
    // Every request allocates and frees pictures of megabytes (the drawing, the surfaces under it). Kept in the
    // heap once freed, they serve the next request; given back and taken anew, each of their pages would be
    // faulted in again every time, which costs more than a small drawing itself.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    kx::drawing::Reply hello;
    hello.kind = kx::drawing::ReplyKind::Hello;
    hello.version = kx::drawing::kProtocolVersion;
    if (!writeReply(hello))
        return 1;
    // The server lives in main's scope, so that the documents it keeps are given back before the process ends.
    kx::drawing::Server server(kx::drawing::Libraries{svgTable, pdfTable});
    while (const std::optional<QByteArray> message = readMessage()) {
        const std::optional<kx::drawing::Request> request = kx::drawing::decodeRequest(*message);
        // A request it cannot read means the two sides disagree: end, and the program starts another.
        if (!request)
            return 2;
        limitRequest(*request);
        if (!writeReply(server.serve(*request)))
            return 1;
    }
    return 0;
}
