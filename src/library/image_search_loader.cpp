/*
 * start queues jobs, pump sends queued jobs while fewer than concurrentRequests replies are open,
 * and finished frees a place and pumps again; a failed job returns to the queue through retryLater
 * after a pause. m_replies maps each open reply to its job, and m_run numbers the runs so that
 * stop strands earlier timers without tracking them.
 */
#include "library/image_search_loader.h"

#include "images/app_info.h"
#include "images/bitmap_headers.h"
#include "images/image_loading.h"
#include "images/image_search_record.h"
#include "net/reply_bounds.h"

#include <QTimer>

KXImageSearchThumbnailLoader::KXImageSearchThumbnailLoader(QObject* parent) : QObject(parent) {}

KXImageSearchThumbnailLoader::~KXImageSearchThumbnailLoader() {
    stop();
}

void KXImageSearchThumbnailLoader::start(const std::vector<std::pair<int, QUrl>>& thumbnails) {
    // Starting over first strands the earlier run, so slots of an older result list get no
    // signals.
    stop();
    for (const auto& [slot, url] : thumbnails)
        if (isWebImageAddress(url.toString()))
            m_queue.push_back({slot, url, 0});
    pump();
}

void KXImageSearchThumbnailLoader::stop() {
    // A retry timer armed before this point carries the old run number and returns without
    // touching the queue.
    ++m_run;
    m_queue.clear();
    m_waitingRetries = 0;
    m_sent = 0;
    const QList<KXNetReply*> replies = m_replies.keys();
    m_replies.clear();
    for (KXNetReply* reply : replies) {
        // Deleting the reply ends its transfer. It is not aborted first: an abort racing with an answer the
        // network thread has already handed over makes Qt report the reply's end twice.
        reply->disconnect(this);
        reply->deleteLater();
    }
}

void KXImageSearchThumbnailLoader::pump() {
    while (!m_queue.empty() && m_replies.size() < m_limits.concurrentRequests) {
        Job job = m_queue.front();
        m_queue.pop_front();
        KXNetRequest request;
        request.url = job.url;
        request.setHeader(QByteArrayLiteral("User-Agent"), programUserAgent());
        request.transferTimeoutMs = int(m_limits.timeout.count());
        request.maximumRedirects = 5;
        KXNetReply* reply = m_network.send(request);
        kx::setReplyDeadline(reply, m_limits.deadline);
        ++m_sent;
        m_replies.insert(reply, job);
        // A body that announces or reaches more than the limit is given up at once.
        kx::limitReplySize(reply, m_limits.maximumBytes);
        connect(reply, &KXNetReply::finished, this, [this, reply] { finished(reply); });
    }
}

void KXImageSearchThumbnailLoader::finished(KXNetReply* reply) {
    // The reply goes in every case; one no longer in m_replies was dropped by stop and is ignored.
    reply->deleteLater();
    const auto it = m_replies.find(reply);
    if (it == m_replies.end())
        return;
    const Job job = it.value();
    m_replies.erase(it);
    kx::Image image;
    if (reply->error() == KXNetError::None) {
        // Reading one byte past the limit tells a body of exactly maximumBytes from a larger one,
        // which is refused.
        const QByteArray bytes = reply->read(m_limits.maximumBytes + 1);
        if (bytes.size() <= m_limits.maximumBytes) {
            // Only the header is read first, so an image stating more than maximumSide on a side
            // is never decoded.
            const QSize size = kx::readBitmapHeaderOfData(bytes).size;
            if (size.isValid() && size.width() <= m_limits.maximumSide && size.height() <= m_limits.maximumSide)
                image = decodeBitmapData(bytes);
        }
    }
    if (!image.isNull())
        emit thumbnailLoaded(job.slot, image);
    else
        retryLater(job);
    pump();
}

void KXImageSearchThumbnailLoader::retryLater(Job job) {
    if (++job.attempt >= m_limits.attempts) {
        emit thumbnailFailed(job.slot);
        return;
    }
    // attempt counts failures so far: with the defaults the pauses are 500, 1000 and 2000 ms, and
    // the fourth failure emits thumbnailFailed.
    const auto delay = m_limits.firstRetryDelay * (1 << std::min(job.attempt - 1, 10));
    ++m_waitingRetries;
    QTimer::singleShot(delay, this, [this, job, run = m_run] {
        if (run != m_run)
            return;  // stopped since
        --m_waitingRetries;
        m_queue.push_back(job);
        pump();
    });
}
