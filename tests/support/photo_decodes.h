// Helpers for tests and benchmarks that wait on the photos' background decodes: a gate that holds the decode
// pool so that the decodes asked for meanwhile wait in line, and a wait until every photo of a page shows the
// picture it asked for.
#pragma once

#include "images/image_cache.h"
#include "model/canvas.h"
#include "model/photo.h"
#include "model/shape.h"
#include "platform/foundation/thread_handover.h"

#include <QCoreApplication>

#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace kxtest {

// Holds the decode pool's only thread until released (or destroyed), so that the decodes asked for meanwhile
// wait in line.
class DecodeGate {
public:
    DecodeGate() {
        m_threads = KXCache::decodePool().maxThreadCount();
        KXCache::decodePool().setMaxThreadCount(1);
        std::shared_future<void> open = m_open.get_future().share();
        std::function<void()> hold = [open] {
            kx::takePoolHandOver();
            open.wait();
        };
        kx::announcePoolHandOver();
        KXCache::decodePool().start(std::move(hold));
    }
    ~DecodeGate() {
        release();
        KXCache::decodePool().waitForDone();
        KXCache::decodePool().setMaxThreadCount(m_threads);
    }
    DecodeGate(const DecodeGate&) = delete;
    DecodeGate& operator=(const DecodeGate&) = delete;
    void release() {
        if (!m_released)
            m_open.set_value();
        m_released = true;
    }

private:
    std::promise<void> m_open;
    bool m_released = false;
    int m_threads = 1;
};

// Whether a photo among the graphs, or inside their groups, waits for a decode.
inline bool somePhotoWaits(const std::vector<std::shared_ptr<KXGraph>>& graphs) {
    for (const auto& graph : graphs) {
        if (const auto* shape = dynamic_cast<const KXShape*>(graph.get());
            shape && shape->photo() && shape->photo()->isWaitingForImage())
            return true;
        if (somePhotoWaits(graph->graphs()))
            return true;
    }
    return false;
}

// Lets the application run until every photo of the page (grouped ones too) shows the picture it asked for: no
// photo waits for a decode, the decode pool is idle and the paints its results asked for are done. False when
// that never came.
inline bool waitUntilSharp(const KXCanvas& page, int rounds = 1000000) {
    const auto waiting = [&page] {
        return somePhotoWaits(page.graphs()) || KXCache::decodePool().activeThreadCount() > 0;
    };
    for (int round = 0; round < rounds; ++round) {
        QCoreApplication::processEvents();
        if (!waiting()) {
            QCoreApplication::processEvents();
            if (!waiting())
                return true;
        }
        KXCache::decodePool().waitForDone(1);
    }
    return false;
}

}  // namespace kxtest
