/*
 * Forwards each RemoteImageFetcher call unchanged to the bounded fetch functions: a blocking
 * fetch, a fetch that later calls back with a context object, and cancellation of every pending
 * one.
 */
#include "net/remote_image_fetcher.h"

#include "net/bounded_fetch.h"

namespace kx {

std::optional<QByteArray> NetRemoteImageFetcher::fetch(const QUrl& url, std::chrono::milliseconds timeout,
                                                       qint64 maximumBytes) {
    return fetchBounded(url, timeout, maximumBytes);
}

void NetRemoteImageFetcher::fetchLater(const QUrl& url, std::chrono::milliseconds timeout, qint64 maximumBytes,
                                       QObject* context, Done done) {
    fetchBoundedLater(url, timeout, maximumBytes, context, std::move(done));
}

void NetRemoteImageFetcher::cancelAll() {
    cancelBoundedFetches();
}

}  // namespace kx
