#include "platform/foundation/release_elsewhere.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace kx {

namespace {

// One thread takes the values in the order they came and frees them; it is started with the first value and
// ends, after freeing what is left, when the program's statics are destroyed.
class Releaser {
public:
    ~Releaser() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void add(Value value) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
            m_queue.push_back(std::move(value));
            ++m_added;
        }
        m_wake.notify_all();
    }

    void wait() {
        std::unique_lock lock(m_mutex);
        const std::uint64_t target = m_added;
        m_done.wait(lock, [&] { return m_freed >= target; });
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            Value value = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            value = Value();
            lock.lock();
            ++m_freed;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Value> m_queue;
    std::uint64_t m_added = 0;
    std::uint64_t m_freed = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

Releaser& releaser() {
    static Releaser instance;
    return instance;
}

}  // namespace

void releaseElsewhere(Value value) {
    releaser().add(std::move(value));
}

void waitForReleases() {
    releaser().wait();
}

}  // namespace kx
