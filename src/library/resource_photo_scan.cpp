#include "library/resource_photo_scan.h"

#include "images/file_utilities.h"
#include "images/image_file_types.h"
#include "library/resource_browser_item.h"
#include "platform/foundation/thread_handover.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <utility>

struct KXPhotoFolderScan::Shared {
    // Main thread only: the scan that batches are handed to, null once it is gone.
    KXPhotoFolderScan* scan = nullptr;
    // The running walk's stop flag; each walk has its own.
    std::shared_ptr<std::atomic<bool>> stopped;
};

KXPhotoFolderScan::KXPhotoFolderScan(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>()) {
    m_shared->scan = this;
}

KXPhotoFolderScan::~KXPhotoFolderScan() {
    stop();
    // Batches still on their way find no scan.
    m_shared->scan = nullptr;
}

void KXPhotoFolderScan::stop() {
    if (m_shared->stopped)
        m_shared->stopped->store(true);
    m_shared->stopped.reset();
    ++m_generation;
    m_running = false;
}

void KXPhotoFolderScan::start(const QString& folder) {
    stop();
    m_folder = folder;
    m_running = true;
    const std::uint64_t generation = m_generation;
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    m_shared->stopped = stopped;
    std::weak_ptr<Shared> shared = m_shared;
    std::function<void()> walk = [folder, generation, stopped, shared] {
        kx::takePoolHandOver();
        // Each batch goes to the main thread, where the scan (if it still lives) decides whether it is wanted.
        const auto send = [&](KXPhotoBatch&& batch, bool last) {
            kx::announcePoolHandOver();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [shared, generation, batch = std::move(batch), last] {
                    kx::takePoolHandOver();
                    if (const auto box = shared.lock(); box && box->scan)
                        box->scan->batchArrived(generation, batch, last);
                },
                Qt::QueuedConnection);
        };
        KXPhotoBatch batch;
        QElapsedTimer sinceLast;
        sinceLast.start();
        walkFolderByName(folder, [&](const QFileInfo& entry) {
            if (stopped->load(std::memory_order_relaxed))
                return false;
            if (!entry.isDir() && isSupportedImageFile(entry.filePath())) {
                KXImageBrowserItem item;
                item.setPath(entry.filePath());
                batch.paths.append(item.path());
                batch.cells.push_back(item.browserItem());
            }
            const qsizetype found = batch.paths.size();
            if (found >= kBatchSize || (found > 0 && sinceLast.elapsed() >= kBatchInterval.count())) {
                send(std::exchange(batch, {}), false);
                sinceLast.restart();
            }
            return true;
        });
        if (!stopped->load(std::memory_order_relaxed))
            send(std::move(batch), true);
    };
    kx::announcePoolHandOver();
    QThreadPool::globalInstance()->start(std::move(walk));
}

void KXPhotoFolderScan::batchArrived(std::uint64_t generation, const KXPhotoBatch& batch, bool last) {
    if (generation != m_generation)
        return;  // a batch of a walk stopped since
    if (!batch.paths.isEmpty())
        emit photosFound(batch);
    // The receiver may have stopped or restarted the scan meanwhile.
    if (last && generation == m_generation) {
        m_running = false;
        emit finished();
    }
}
