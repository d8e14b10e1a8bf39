/*
 * Runs one blocking GET on a manager local to the call and spins a nested event loop until the
 * reply finishes. A 50 ms timer aborts the reply on time-out or cancellation. The announced length
 * and each chunk read abort it when the body would pass the limit. The abort makes the reply
 * finish, which quits the loop. Cancellation is a global counter that each fetch compares with the
 * value it saw at its start.
 */
#include "graphics/bounded_fetch.h"

#include "graphics/app_info.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace {

// Raised by each cancellation: a fetch gives up when it differs from the value it started with.
std::atomic<std::uint64_t> g_cancellations{0};
// How often a waiting fetch looks for a cancellation and at its time-out.
constexpr int kCheckMs = 50;

std::chrono::milliseconds steadyNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

bool isFetchableScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file");
}

std::optional<QByteArray> fetchBounded(const QUrl& url, std::chrono::milliseconds timeout, qint64 maximumBytes,
                                       const FetchClock& clock) {
    if (!QCoreApplication::instance() || !url.isValid() || !isFetchableScheme(url.scheme()))
        return std::nullopt;
    const FetchClock now = clock ? clock : FetchClock(steadyNow);
    const std::chrono::milliseconds started = now();
    // Taken before the request starts, so only cancellations from now on stop this fetch.
    const std::uint64_t cancellations = g_cancellations.load();
    // A negative limit becomes 0, which accepts only an empty body.
    maximumBytes = std::max<qint64>(0, maximumBytes);
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, programUserAgent());
    QNetworkReply* reply = manager.get(request);

    QByteArray body;
    bool refused = false;
    QEventLoop loop;
    auto refuse = [&] {
        refused = true;
        reply->abort();
    };
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!refused && (g_cancellations.load() != cancellations || now() - started >= timeout))
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maximumBytes)
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (refused)
            return;
        // Reads at most one byte past the limit, enough to detect overflow without buffering more;
        // with a limit of 100 and 60 bytes held, up to 41 are read.
        body += reply->read(maximumBytes + 1 - body.size());
        if (body.size() > maximumBytes)
            refuse();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    check.start(kCheckMs);
    // A reply already finished would never send finished again, so the loop would never quit.
    if (!reply->isFinished())
        loop.exec();
    check.stop();

    // Picks up data left unread when the loop ended.
    if (!refused) {
        body += reply->read(maximumBytes + 1 - body.size());
        refused = body.size() > maximumBytes;
    }
    const bool failed = refused || reply->error() != QNetworkReply::NoError;
    delete reply;
    if (failed)
        return std::nullopt;
    return body;
}

void cancelBoundedFetches() {
    ++g_cancellations;
}
