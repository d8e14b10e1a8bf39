/*
 * Shares a blur's chunks between the calling thread and a Qt thread pool of its own, created on
 * first use and sized to the machine. runBlurChunks deals out chunk numbers through one atomic
 * counter. It starts one pool job for each extra worker and drains chunks on the caller too. It
 * then waits on a count under a mutex until every job has finished.
 */
#include "platform/gfx/blur_workers.h"

#include "platform/foundation/thread_handover.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace kx {

namespace {

QThreadPool& blurPool() {
    static QThreadPool* const pool = [] {
        static QThreadPool threads;
        threads.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        threads.setExpiryTimeout(1000);
        return &threads;
    }();
    return *pool;
}

}  // namespace

int blurThreadCount(int threads, qint64 pixels, qint64 pixelsPerThread) {
    if (threads > 0)
        return threads;
    // For example, 100000 pixels at 32768 a thread gives 3 threads, then capped by
    // idealThreadCount.
    const qint64 byWork = std::max<qint64>(1, pixels / std::max<qint64>(1, pixelsPerThread));
    return int(std::min<qint64>(std::max(1, QThread::idealThreadCount()), byWork));
}

void runBlurChunks(int workers, int chunks, const std::function<void(int worker, int chunk)>& work) {
    std::atomic<int> next{0};
    auto drain = [&](int worker) {
        for (int chunk = next.fetch_add(1); chunk < chunks; chunk = next.fetch_add(1))
            work(worker, chunk);
    };
    // There are no more workers than chunks, so no worker starts with nothing to take. Zero chunks
    // still gives one worker, which takes none.
    workers = std::clamp(workers, 1, std::max(chunks, 1));
    if (workers == 1) {
        drain(0);
        return;
    }
    std::mutex lock;
    std::condition_variable finished;
    int running = workers - 1;
    for (int worker = 1; worker < workers; ++worker) {
        std::function<void()> job = [&, worker] {
            takePoolHandOver();
            drain(worker);
            const std::lock_guard<std::mutex> guard(lock);
            if (--running == 0)
                finished.notify_one();
        };
        // Announced once the job is made.
        announcePoolHandOver();
        blurPool().start(std::move(job));
    }
    drain(0);
    std::unique_lock<std::mutex> guard(lock);
    // running reaches 0 only after every job has left drain, so the locals the jobs capture by
    // reference outlive them.
    finished.wait(guard, [&] { return running == 0; });
}

}  // namespace kx
