/*
 * Runs one piece of work on a thread of its own, started by the constructor, and shares its result
 * with the owner through state kept under a mutex. wait joins the thread, reads the result and
 * runs the completion on its first call only. Scopes form a stack per thread.
 */
#include "document/background_write.h"

#include <utility>

namespace kx {

namespace {

thread_local BackgroundWriteScope* t_innermostScope = nullptr;

}  // namespace

BackgroundWrite::BackgroundWrite(std::function<bool(QString*)> work, std::function<void(bool)> completion)
    : m_state(std::make_shared<State>()), m_completion(std::move(completion)) {
    m_thread = std::thread([state = m_state, work = std::move(work)]() mutable {
        QString error;
        const bool ok = work(&error);
        work = nullptr;  // what the work held goes on this thread too
        std::function<void()> notify;
        {
            const std::lock_guard lock(state->mutex);
            state->done = true;
            state->ok = ok;
            state->error = error;
            // notify is taken under the lock but called after the lock is released, so it may call
            // isDone without blocking on the mutex.
            notify = std::move(state->notify);
        }
        state->doneChanged.notify_all();
        if (notify)
            notify();
    });
}

BackgroundWrite::~BackgroundWrite() {
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundWrite::whenDone(std::function<void()> notify) {
    {
        const std::lock_guard lock(m_state->mutex);
        if (!m_state->done) {
            // Kept for the worker thread to run at the end; only one is kept, and a later call
            // before the end replaces it.
            m_state->notify = std::move(notify);
            return;
        }
    }
    if (notify)
        notify();
}

bool BackgroundWrite::isDone() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->done;
}

bool BackgroundWrite::wait(QString* error) {
    if (m_thread.joinable())
        m_thread.join();
    bool ok;
    {
        const std::lock_guard lock(m_state->mutex);
        ok = m_state->ok;
        if (!ok && error)
            *error = m_state->error;
    }
    if (!m_completed) {
        m_completed = true;
        if (m_completion)
            m_completion(ok);
    }
    return ok;
}

// Scopes nest per thread: each remembers the one it hides and restores it when destroyed, so they
// must end in the reverse order of their making.
BackgroundWriteScope::BackgroundWriteScope() : m_outer(t_innermostScope) {
    t_innermostScope = this;
}

BackgroundWriteScope::~BackgroundWriteScope() {
    t_innermostScope = m_outer;
}

BackgroundWriteScope* BackgroundWriteScope::current() {
    return t_innermostScope;
}

}  // namespace kx
