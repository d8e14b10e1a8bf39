/*
 * Fetches a web or file address while limiting how long it may take and how many bytes it may
 * bring. A BoundedFetch sends the request on its own network access and appends the body as it
 * arrives. An oversized announced or read body, a time-out or a cancellation sets a failure and
 * aborts the transfer, and the reply's end then gives the single answer. A 50 ms timer checks the
 * time-out and a shared counter that cancelBoundedFetches raises. fetchBounded waits for the
 * answer in a local event loop; fetchBoundedLater leaves the object under its asker and answers
 * through a callback.
 */
#include "net/bounded_fetch.h"

#include "net/network_access.h"
#include "platform/foundation/bundle_info.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace {

// Raised by each cancellation: a fetch gives up when it differs from the value it started with.
std::atomic<std::uint64_t> g_cancellations{0};
// How often a waiting fetch looks for a cancellation and at its time-out.
constexpr int kCheckMs = 50;

std::chrono::milliseconds steadyNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

QString fetchFailureText(const char* sentence) {
    return QCoreApplication::translate("BoundedFetch", sentence);
}

// One fetch, from the request to its answer, which it gives once. Its network access is its own, so that it
// may run on any thread.
class BoundedFetch : public QObject {
public:
    BoundedFetch(const QUrl& url, std::chrono::milliseconds timeout, qint64 maximumBytes, const FetchClock& clock,
                 BoundedFetchDone done)
        : m_maximumBytes(std::max<qint64>(0, maximumBytes)), m_done(std::move(done)) {
        if (!url.isValid() || !isFetchableScheme(url.scheme())) {
            // Posted to the event loop so that the answer never comes from inside the constructor,
            // before the caller has finished setting up.
            QTimer::singleShot(0, this, [this] { answer(std::nullopt, fetchFailureText("It is not a web address.")); });
            return;
        }
        KXNetRequest request;
        request.url = url;
        request.setHeader(QByteArrayLiteral("User-Agent"), programUserAgent());
        m_reply = m_access.send(request);
        connect(m_reply, &KXNetReply::metaDataChanged, this, [this] {
            // An announced length above the limit ends the transfer before any body is read.
            if (m_reply->contentLength() > m_maximumBytes)
                refuse(tooLarge());
        });
        connect(m_reply, &KXNetReply::readyRead, this, [this] {
            if (!m_failure.isEmpty())
                return;
            // Reads at most one byte beyond the limit, which is enough to tell that a body is too
            // large: with a limit of 100 and 60 bytes held, up to 41 are read, and 101 bytes
            // refuse the fetch.
            m_body += m_reply->read(m_maximumBytes + 1 - m_body.size());
            if (m_body.size() > m_maximumBytes)
                refuse(tooLarge());
        });
        connect(m_reply, &KXNetReply::finished, this, &BoundedFetch::ended);
        const FetchClock now = clock ? clock : FetchClock(steadyNow);
        connect(&m_check, &QTimer::timeout, this,
                [this, now, timeout, started = now(), cancellations = g_cancellations.load()] {
                    if (g_cancellations.load() != cancellations)
                        refuse(fetchFailureText("The program is ending."));
                    else if (now() - started >= timeout)
                        refuse(fetchFailureText("It did not arrive in time."));
                });
        m_check.start(kCheckMs);
    }

    ~BoundedFetch() override {
        // Deleting a reply ends its transfer; nothing of it may reach this half-destroyed object.
        if (m_reply) {
            m_reply->disconnect(this);
            delete m_reply;
        }
    }

private:
    QString tooLarge() const { return fetchFailureText("It is larger than the %1 bytes allowed.").arg(m_maximumBytes); }

    void refuse(const QString& failure) {
        // Only the first failure counts; aborting makes the reply finish, and ended then answers
        // with that failure.
        if (!m_failure.isEmpty() || !m_reply)
            return;
        m_failure = failure;
        m_reply->abort();
    }

    void ended() {
        m_check.stop();
        if (m_failure.isEmpty()) {
            m_body += m_reply->read(m_maximumBytes + 1 - m_body.size());
            if (m_body.size() > m_maximumBytes)
                m_failure = tooLarge();
        }
        const int status = m_reply->status();
        // A status of 0 is not judged; any other status outside 200 to 299 fails the fetch.
        if (m_failure.isEmpty() && status != 0 && (status < 200 || status >= 300))
            m_failure = fetchFailureText("The server answered %1.").arg(status);
        // The reply's own text names the address; the caller knows it and says it where that is safe.
        if (m_failure.isEmpty() && m_reply->error() != KXNetError::None)
            m_failure = fetchFailureText("It could not be fetched (network error %1).").arg(m_reply->error());
        if (m_failure.isEmpty())
            answer(std::move(m_body), {});
        else
            answer(std::nullopt, m_failure);
    }

    void answer(const std::optional<QByteArray>& body, const QString& failure) {
        // Taking the callback out first means the fetch answers at most once.
        if (const BoundedFetchDone done = std::exchange(m_done, {}))
            done(body, failure);
    }

    KXNetworkAccess m_access;
    KXNetReply* m_reply = nullptr;
    qint64 m_maximumBytes;
    BoundedFetchDone m_done;
    QByteArray m_body;
    QString m_failure;
    QTimer m_check;
};

}  // namespace

bool isFetchableScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file");
}

std::optional<QByteArray> fetchBounded(const QUrl& url, std::chrono::milliseconds timeout, qint64 maximumBytes,
                                       const FetchClock& clock) {
    if (!QCoreApplication::instance() || !url.isValid() || !isFetchableScheme(url.scheme()))
        return std::nullopt;
    QEventLoop loop;
    // The outer optional records whether the callback ran at all, since the inner one is empty for
    // a failed fetch.
    std::optional<std::optional<QByteArray>> result;
    BoundedFetch fetch(url, timeout, maximumBytes, clock, [&](const std::optional<QByteArray>& body, const QString&) {
        result = body;
        loop.quit();
    });
    if (!result)
        loop.exec();
    // The fetch lives in this stack frame, so returning destroys it and, with it, the reply.
    return *result;
}

void fetchBoundedLater(const QUrl& url, std::chrono::milliseconds timeout, qint64 maximumBytes, QObject* context,
                       BoundedFetchDone done) {
    if (!QCoreApplication::instance() || !context)
        return;
    // The callback needs the object it belongs to, so a shared QPointer is filled in after
    // construction; after answering, the callback schedules that object's deletion.
    auto fetch = std::make_shared<QPointer<BoundedFetch>>();
    *fetch = new BoundedFetch(url, timeout, maximumBytes, {},
                              [fetch, done = std::move(done)](const std::optional<QByteArray>& body, const QString& failure) {
                                  (*fetch)->deleteLater();
                                  if (done)
                                      done(body, failure);
                              });
    // A child of its asker: it ends with it, and answers nothing after.
    (*fetch)->setParent(context);
}

void cancelBoundedFetches() {
    // Running fetches see the new count at their next check, within about 50 ms, and abort.
    ++g_cancellations;
}
