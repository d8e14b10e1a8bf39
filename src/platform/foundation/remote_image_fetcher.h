// How the image cache and the canvas fetch pictures from the web without linking the network: they ask the
// fetcher installed here, which the network library implements (net/remote_image_fetcher.h) and the
// application installs for its lifetime. Without one, nothing is fetched.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QObject;

namespace kx {

class RemoteImageFetcher {
public:
    // The body, or nothing and a short sentence saying what went wrong (naming neither the address nor
    // anything in it).
    using Done = std::function<void(const std::optional<QByteArray>& body, const QString& failure)>;

    virtual ~RemoteImageFetcher() = default;
    // The whole body of the address, or nothing on any failure: a bad address or scheme, an error status, the
    // time-out reached (it counts the whole fetch), or a body longer than `maximumBytes`. Blocks the calling
    // thread (a worker's) until then.
    virtual std::optional<QByteArray> fetch(const QUrl& url, std::chrono::milliseconds timeout,
                                            qint64 maximumBytes) = 0;
    // The same without waiting: `done` is called on the calling thread's event loop once the fetch has ended,
    // never from inside this call, and not at all once `context` is destroyed.
    virtual void fetchLater(const QUrl& url, std::chrono::milliseconds timeout, qint64 maximumBytes,
                            QObject* context, Done done) = 0;
    // Makes every fetch in progress give up at once (answering nothing), as the application ends.
    virtual void cancelAll() = 0;
};

// The fetcher installed last, or, while none is, one that fetches nothing (and says so, later).
RemoteImageFetcher& remoteImageFetcher();

// Installs a fetcher for the lifetime of this object and puts back the one before when it ends. Installed
// before any image is fetched and ended after the application object; threads read it while it is installed.
class RemoteImageFetcherScope {
public:
    explicit RemoteImageFetcherScope(RemoteImageFetcher& fetcher);
    ~RemoteImageFetcherScope();
    RemoteImageFetcherScope(const RemoteImageFetcherScope&) = delete;
    RemoteImageFetcherScope& operator=(const RemoteImageFetcherScope&) = delete;

private:
    RemoteImageFetcher* m_previous;
};

}  // namespace kx
