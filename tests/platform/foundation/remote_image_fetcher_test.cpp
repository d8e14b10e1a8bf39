/*
 * Checks the process-wide image fetcher. With none installed, `fetch` returns nothing, and
 * `fetchLater` reports a non-empty failure reason through the event loop rather than inside the
 * call. A `RemoteImageFetcherScope` routes calls to a given fetcher until the scope ends.
 */
#include "platform/foundation/remote_image_fetcher.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Without a fetcher installed nothing is fetched, and a later fetch says so on the event loop, never inside
// the call; an installed one is asked until its scope ends.
TEST(RemoteImageFetcher, NoneInstalledFetchesNothingAndAnswersLater) {
    EXPECT_FALSE(kx::remoteImageFetcher().fetch(QUrl("http://127.0.0.1:1/a.png"), std::chrono::seconds(1), 10));
    QObject context;
    std::optional<QString> failure;
    kx::remoteImageFetcher().fetchLater(QUrl("http://127.0.0.1:1/a.png"), std::chrono::seconds(1), 10, &context,
                                        [&](const std::optional<QByteArray>& body, const QString& why) {
                                            EXPECT_FALSE(body);
                                            failure = why;
                                        });
    // The callback must not have run yet, because the failure arrives later.
    EXPECT_FALSE(failure);
    for (int i = 0; i < 5 && !failure; ++i)
        QCoreApplication::processEvents();
    // Five event-loop passes are allowed for the queued failure to arrive.
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->isEmpty());

    struct Recording final : kx::RemoteImageFetcher {
        // Counts calls to both fetch methods, so the final count shows which calls reached this
        // fetcher.
        int asked = 0;
        std::optional<QByteArray> fetch(const QUrl&, std::chrono::milliseconds, qint64) override {
            ++asked;
            return QByteArray("picture");
        }
        void fetchLater(const QUrl&, std::chrono::milliseconds, qint64, QObject*, Done) override { ++asked; }
        void cancelAll() override {}
    } recording;
    {
        kx::RemoteImageFetcherScope scope(recording);
        EXPECT_EQ(kx::remoteImageFetcher().fetch(QUrl("http://127.0.0.1:1/a.png"), std::chrono::seconds(1), 10),
                  QByteArray("picture"));
    }
    EXPECT_FALSE(kx::remoteImageFetcher().fetch(QUrl("http://127.0.0.1:1/a.png"), std::chrono::seconds(1), 10));
    // Only the fetch made inside the scope reached the recording fetcher, and the one after the
    // scope did not.
    EXPECT_EQ(recording.asked, 1);
}

}  // namespace
