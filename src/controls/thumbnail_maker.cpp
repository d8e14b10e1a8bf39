#include "controls/thumbnail_maker.h"

#include "images/image_file_types.h"
#include "images/image_loading.h"
#include "images/worker_threads.h"
#include "platform/foundation/thread_handover.h"

#include <QMetaObject>
#include <QRunnable>
#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace kx {

namespace {

Image scaledToFit(const Image& image, int maximumPixelSize) {
    if (image.isNull() || maximumPixelSize <= 0)
        return image;
    const int longer = std::max(image.width(), image.height());
    if (longer <= maximumPixelSize)
        return image;
    return Image(image.qimage().scaled(maximumPixelSize, maximumPixelSize, Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation));
}

Image thumbnailOfFile(const QString& path, int pdfPage, int maximumPixelSize) {
    const double side = maximumPixelSize > 0 ? maximumPixelSize : kVectorRasterLimit;
    if (isPDFFile(path))
        return rasterizePDFPage(path, pdfPage, side, side);
    if (isAIFile(path))
        return rasterizeAIFile(path, side, side);
    if (isEPSFile(path))
        return rasterizeEPSFile(path, side, side);
    if (isSVGFile(path))
        return rasterizeSVGFile(path, side, side);
    // Bitmaps (and JPNG) are decoded straight to the wanted size where the format allows it.
    return scaledToFit(loadImageThumbnail(path, maximumPixelSize), maximumPixelSize);
}

// The threads every browser's thumbnails are made on: apart from the pool page drawing shares, so that many
// slow files never keep a page from drawing. Two lanes, so that cells on screen never wait behind thumbnails
// asked for in the background; each lane has at least two threads, so that one slow or stuck file never holds
// up the others. The lanes follow the cores the process may use at each request.
QThreadPool& thumbnailLane(bool urgent);

// Run while the application object is being destroyed: thumbnails not yet begun are dropped and those under
// way are waited for, so that no decode still runs (and paints through Qt) while the process exits.
void endThumbnailLanes() {
    for (const bool urgent : {true, false}) {
        QThreadPool& lane = thumbnailLane(urgent);
        lane.clear();
        lane.waitForDone();
    }
}

QThreadPool& thumbnailLane(bool urgent) {
    static QThreadPool* const urgentLane = new QThreadPool;
    static QThreadPool* const backgroundLane = new QThreadPool;
    static const bool ended = (qAddPostRoutine(endThumbnailLanes), true);
    (void)ended;
    QThreadPool& lane = urgent ? *urgentLane : *backgroundLane;
    const int threads = backgroundThreadCount();
    if (lane.maxThreadCount() != threads)
        lane.setMaxThreadCount(threads);
    return lane;
}

}  // namespace

int thumbnailThreadCount() { return thumbnailLane(false).maxThreadCount(); }

Image makeThumbnail(const ImageBrowserItem& item, int maximumPixelSize) {
    if (!item.image.isNull())
        return scaledToFit(item.image, maximumPixelSize);
    if (item.renderer)
        return scaledToFit(item.renderer(maximumPixelSize), maximumPixelSize);
    if (!item.path.isEmpty())
        return thumbnailOfFile(item.path, item.pdfPage, maximumPixelSize);
    return {};
}

struct ThumbnailQueue::Shared {
    std::mutex lock;  // guards the fields below
    std::condition_variable finished;
    ThumbnailQueue* queue = nullptr;
    int running = 0;  // tasks started and not yet finished
};

ThumbnailQueue::ThumbnailQueue(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>()) {
    m_shared->queue = this;
}

ThumbnailQueue::~ThumbnailQueue() {
    cancelAll();
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->queue = nullptr;
}

void ThumbnailQueue::request(const ImageBrowserItem& item, int maximumPixelSize, bool urgent) {
    auto found = m_pending.find(item.uid);
    if (found != m_pending.end()) {
        const Pending& pending = found->second;
        if (pending.version == item.version && pending.maximumPixelSize == maximumPixelSize &&
            (pending.urgent || !urgent))
            return;
        // Asked for again, changed or now urgent (scrolled into view): the earlier request is withdrawn and
        // this one takes its place, at its own priority.
        pending.wanted->store(false);
    }
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    m_pending[item.uid] = Pending{item.version, maximumPixelSize, urgent, wanted};

    // The task holds its own copy of the item: the browser's list may change while it runs.
    std::shared_ptr<Shared> shared = m_shared;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        ++shared->running;
    }
    std::function<void()> job = [item, maximumPixelSize, wanted, shared] {
        takePoolHandOver();
        const Image image = wanted->load() ? makeThumbnail(item, maximumPixelSize) : Image();
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            ThumbnailQueue* queue = shared->queue;
            if (queue && wanted->load()) {
                QMetaObject::invokeMethod(
                    queue,
                    [queue, uid = item.uid, version = item.version, wanted, image] {
                        queue->deliver(uid, version, wanted, image);
                    },
                    Qt::QueuedConnection);
            }
            --shared->running;
        }
        shared->finished.notify_all();
    };
    // Everything the job holds is made before the hand-over is announced.
    announcePoolHandOver();
    thumbnailLane(urgent).start(std::move(job));
}

void ThumbnailQueue::deliver(const QString& uid, quint64 version, const std::shared_ptr<std::atomic<bool>>& wanted,
                             const Image& image) {
    auto found = m_pending.find(uid);
    // Withdrawn, or overtaken by a newer request for the same uid: the receiver never sees it.
    if (found == m_pending.end() || found->second.wanted != wanted)
        return;
    m_pending.erase(found);
    emit thumbnailMade(uid, version, image);
}

void ThumbnailQueue::cancel(const QString& uid) {
    auto found = m_pending.find(uid);
    if (found == m_pending.end())
        return;
    found->second.wanted->store(false);
    m_pending.erase(found);
}

void ThumbnailQueue::cancelAll() {
    for (auto& [uid, pending] : m_pending)
        pending.wanted->store(false);
    m_pending.clear();
}

bool ThumbnailQueue::isPending(const QString& uid) const { return m_pending.count(uid) != 0; }

void ThumbnailQueue::waitForDone() {
    std::unique_lock<std::mutex> guard(m_shared->lock);
    m_shared->finished.wait(guard, [this] { return m_shared->running == 0; });
}

}  // namespace kx
