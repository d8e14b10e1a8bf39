// A write that a save prepares on the window's thread and a worker thread finishes.
//
// The window's thread takes everything it needs from the model (the archive, which files go where) and hands
// the file work over; the worker touches no model object. The window's thread learns the outcome through
// wait(), which runs the write's own completion there, so whatever the write changes in the model changes
// on the thread that owns it.
#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kx {

class BackgroundWrite {
public:
    // Starts `work` on a thread of its own. `completion` runs on the waiting thread, in wait(), with the
    // work's outcome.
    BackgroundWrite(std::function<bool(QString* error)> work, std::function<void(bool ok)> completion);
    // Waits for the worker; the completion does not run.
    ~BackgroundWrite();
    BackgroundWrite(const BackgroundWrite&) = delete;
    BackgroundWrite& operator=(const BackgroundWrite&) = delete;

    // Called (on the worker's thread, or at once when the work is already over) once the work is done;
    // it must only post to the window's thread.
    void whenDone(std::function<void()> notify);
    bool isDone() const;
    // Waits for the work, runs the completion once and answers the outcome (with *error when it failed).
    bool wait(QString* error);

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable doneChanged;
        bool done = false;
        bool ok = false;
        QString error;
        std::function<void()> notify;
    };
    std::shared_ptr<State> m_state;
    std::function<void(bool)> m_completion;
    std::thread m_thread;
    bool m_completed = false;
};

// While it lives, a save on this thread that can finish its writing in the background hands it to the scope
// (take) instead of writing it before it returns. Scopes nest; the innermost one takes.
class BackgroundWriteScope {
public:
    BackgroundWriteScope();
    ~BackgroundWriteScope();
    BackgroundWriteScope(const BackgroundWriteScope&) = delete;
    BackgroundWriteScope& operator=(const BackgroundWriteScope&) = delete;

    // The innermost scope of this thread; null when none.
    static BackgroundWriteScope* current();
    void take(std::unique_ptr<BackgroundWrite> write) { m_write = std::move(write); }
    std::unique_ptr<BackgroundWrite> release() { return std::move(m_write); }

private:
    BackgroundWriteScope* m_outer;
    std::unique_ptr<BackgroundWrite> m_write;
};

}  // namespace kx
