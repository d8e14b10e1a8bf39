// The fetcher of web pictures (platform/foundation/remote_image_fetcher.h) over the bounded fetches: the same
// schemes, time-out and size bounds. Installs itself for its lifetime; the application holds one from before
// its application object to after it.
#pragma once

#include "platform/foundation/remote_image_fetcher.h"

namespace kx {

class NetRemoteImageFetcher final : public RemoteImageFetcher {
public:
    NetRemoteImageFetcher() = default;
    NetRemoteImageFetcher(const NetRemoteImageFetcher&) = delete;
    NetRemoteImageFetcher& operator=(const NetRemoteImageFetcher&) = delete;

    std::optional<QByteArray> fetch(const QUrl& url, std::chrono::milliseconds timeout, qint64 maximumBytes) override;
    void fetchLater(const QUrl& url, std::chrono::milliseconds timeout, qint64 maximumBytes, QObject* context,
                    Done done) override;
    void cancelAll() override;

private:
    RemoteImageFetcherScope m_scope{*this};
};

}  // namespace kx
