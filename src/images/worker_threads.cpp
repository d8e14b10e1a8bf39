/*
 * Sizes background work and splits one job into bands: runInBands gives bands 1 to count−1 to a
 * shared pool, runs band 0 itself, then waits on one promise per band.
 */
#include "images/worker_threads.h"

#include "platform/foundation/thread_handover.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <future>
#include <memory>
#include <vector>

int backgroundThreadCount() {
    // Eight cores give 7; one or two cores give 2.
    return std::max(2, QThread::idealThreadCount() - 1);
}

namespace {

QThreadPool& bandPool() {
    static QThreadPool pool;
    static const bool sized = (pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount())), true);
    (void)sized;
    return pool;
}

}  // namespace

void runInBands(int count, const std::function<void(int)>& band) {
    std::vector<std::future<void>> others;
    for (int i = 1; i < count; ++i) {
        auto done = std::make_shared<std::promise<void>>();
        others.push_back(done->get_future());
        // band is captured by reference, which lasts because the waits below end only after every
        // job has run.
        std::function<void()> job = [&band, i, done] {
            kx::takePoolHandOver();
            band(i);
            done->set_value();
        };
        // Announced once the job and its captured values are made.
        kx::announcePoolHandOver();
        bandPool().start(std::move(job));
    }
    if (count > 0)
        band(0);
    for (std::future<void>& other : others)
        other.get();
}
