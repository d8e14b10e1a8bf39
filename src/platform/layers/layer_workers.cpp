/*
 * Shares indexed work among a pool of Qt threads, built on first use and capped at the machine's
 * thread count, while the caller blocks until every helper has finished. Helpers claim indices
 * from one atomic counter, so each index runs exactly once but on no fixed thread. A thread-local
 * flag makes calls made from inside a job run inline, so nested work never waits on the pool it is
 * already occupying.
 */
#include "platform/layers/layer_workers.h"

#include "platform/foundation/thread_handover.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kx {

namespace {

QThreadPool& layerJobPool() {
    static QThreadPool* const pool = [] {
        static QThreadPool threads;
        threads.setMaxThreadCount(layerJobThreads());
        threads.setExpiryTimeout(2000);
        return &threads;
    }();
    return *pool;
}

// Whether this thread is one of the pool's, running a job: work it asks for runs on it, never waits for the
// pool's other threads.
thread_local bool t_inLayerJob = false;

}  // namespace

int layerJobThreads() {
    return std::max(1, QThread::idealThreadCount());
}

void runLayerJobs(int count, int threads, const std::function<void(int index)>& work) {
    if (count <= 0)
        return;
    std::atomic<int> next{0};
    const auto drain = [&] {
        for (int index = next.fetch_add(1); index < count; index = next.fetch_add(1))
            work(index);
    };
    if (t_inLayerJob) {
        drain();
        return;
    }
    // E.g. threads 8 on a 4-thread machine with count 3: min gives 4, the clamp gives 3 helpers,
    // one per index; threads 0 still gives 1 helper.
    const int helpers = std::clamp(std::min(threads, layerJobThreads()), 1, count);
    std::mutex lock;
    std::condition_variable finished;
    int running = helpers;
    for (int helper = 0; helper < helpers; ++helper) {
        std::function<void()> job = [&] {
            // Pairs with the announcePoolHandOver made just before this job is started.
            takePoolHandOver();
            t_inLayerJob = true;
            drain();
            t_inLayerJob = false;
            const std::lock_guard<std::mutex> guard(lock);
            if (--running == 0)
                finished.notify_one();
        };
        announcePoolHandOver();
        layerJobPool().start(std::move(job));
    }
    std::unique_lock<std::mutex> guard(lock);
    // The locals that the jobs capture by reference stay alive until this wait returns, and it
    // returns only after every helper has decremented running under the lock.
    finished.wait(guard, [&] { return running == 0; });
}

}  // namespace kx
