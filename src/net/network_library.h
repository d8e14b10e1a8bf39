// Requests over the network, reached through a table of functions. Qt's network access (and the Kerberos,
// GSSAPI and proxy libraries behind it) lives in a module of its own, "kollage_network", loaded when the
// first request is sent, so that the program maps none of them while it starts and nothing goes out before
// the person asks for it. The module and the code that loads it are built together and share this header:
// the table's version must match exactly.
//
// What callers use is KXNetworkAccess and KXNetReply (net/network_access.h); this header is the boundary.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;

// Which redirects a request follows.
enum class KXRedirectPolicy {
    // From https to https alone; from plain http anywhere (Qt's default).
    NoLessSafe,
    // Only to the same scheme, host and port.
    SameOrigin,
    // None: a redirect is the answer.
    Manual,
};

// One request: what is sent and the bounds the transfer itself keeps.
struct KXNetRequest {
    QUrl url;
    // "GET", "POST" or another verb; a body is sent with any but GET and HEAD.
    QByteArray method = QByteArrayLiteral("GET");
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    KXRedirectPolicy redirects = KXRedirectPolicy::NoLessSafe;
    // At most this many redirects; -1 keeps the transport's own bound.
    int maximumRedirects = -1;
    // A transfer that makes no progress for this long fails as cancelled; 0 for no such bound.
    int transferTimeoutMs = 0;
    // Always asks the server, never a cache.
    bool alwaysNetwork = false;

    void setHeader(const QByteArray& name, const QByteArray& value) { headers.append({name, value}); }
};

// The failures a reply tells apart. The values are the transport's own, so that a failure's number in a
// message stays the one it always was.
namespace KXNetError {
enum : int {
    None = 0,
    ConnectionRefused = 1,
    RemoteHostClosed = 2,
    HostNotFound = 3,
    Timeout = 4,
    OperationCanceled = 5,
    TooManyRedirects = 10,
    InsecureRedirect = 11,
    // The request could not be sent: the program has no network module.
    Unavailable = 98,
    // Failures below this one are failures of the connection itself, not answers of the server.
    FirstProxyError = 101,
};
}

// What the transport tells its reply as the transfer goes; all on the thread that sent the request.
struct KXNetReplyEvents {
    std::function<void()> metaDataChanged;
    std::function<void()> readyRead;
    std::function<void(qint64 received, qint64 total)> progress;
    std::function<void()> finished;
};

struct KXNetworkLibrary {
    static constexpr int kVersion = 1;
    int version;
    // A new network access of the calling thread, a child of `parent`.
    QObject* (*createAccess)(QObject* parent);
    // Sends the request on `access` and returns its transfer, a child of `access`, whose events go to
    // `events` (never from inside this call). Deleting the transfer ends it.
    QObject* (*send)(QObject* access, const KXNetRequest& request, KXNetReplyEvents events);
    // What the transfer holds.
    int (*status)(const QObject* transfer);
    QString (*reasonPhrase)(const QObject* transfer);
    // A header of the answer; empty when there is none.
    QByteArray (*header)(const QObject* transfer, const QByteArray& name);
    // The announced length of the body, -1 when there is none.
    qint64 (*contentLength)(const QObject* transfer);
    int (*error)(const QObject* transfer);
    QString (*errorString)(const QObject* transfer);
    qint64 (*bytesAvailable)(const QObject* transfer);
    QByteArray (*read)(QObject* transfer, qint64 maximumBytes);
    bool (*isRunning)(const QObject* transfer);
    bool (*isFinished)(const QObject* transfer);
    void (*abort)(QObject* transfer);
};

// The symbol the module exports: its table.
inline constexpr char kNetworkLibrarySymbol[] = "kxNetworkLibrary";
