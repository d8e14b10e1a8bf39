/*
 * Keeps one process-wide atomic pointer to the installed fetcher. remoteImageFetcher reads that
 * pointer and falls back to a static fetcher that fails every request. Each scope swaps its
 * fetcher in and restores the previous one when it ends, so scopes must end in the reverse order
 * they began.
 */
#include "platform/foundation/remote_image_fetcher.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <atomic>

namespace kx {

namespace {

// Where no network is installed: every fetch fails, the later ones on the event loop as a real one would.
class NoRemoteImages final : public RemoteImageFetcher {
public:
    std::optional<QByteArray> fetch(const QUrl&, std::chrono::milliseconds, qint64) override { return {}; }
    void fetchLater(const QUrl&, std::chrono::milliseconds, qint64, QObject* context, Done done) override {
        // With no context, done is dropped and never called.
        if (!context)
            return;
        // A zero-delay timer owned by context defers the answer to the event loop and drops it if
        // context dies first.
        QTimer::singleShot(0, context, [done = std::move(done)] {
            done(std::nullopt, QCoreApplication::translate("RemoteImageFetcher", "Pictures cannot be fetched from the web."));
        });
    }
    void cancelAll() override {}
};

std::atomic<RemoteImageFetcher*>& installedFetcher() {
    static std::atomic<RemoteImageFetcher*> fetcher{nullptr};
    return fetcher;
}

}  // namespace

RemoteImageFetcher& remoteImageFetcher() {
    static NoRemoteImages none;
    // Acquire pairs with the scope's release, so a fetcher's construction is visible before it is
    // used.
    RemoteImageFetcher* current = installedFetcher().load(std::memory_order_acquire);
    return current ? *current : none;
}

RemoteImageFetcherScope::RemoteImageFetcherScope(RemoteImageFetcher& fetcher)
    : m_previous(installedFetcher().exchange(&fetcher, std::memory_order_acq_rel)) {}

RemoteImageFetcherScope::~RemoteImageFetcherScope() {
    installedFetcher().store(m_previous, std::memory_order_release);
}

}  // namespace kx
