/*
 * Counts held places under one mutex. take() waits on the condition variable until a place is
 * free, while tryTake() returns an empty Place when none is. A Place gives its place back through
 * giveBack() when destroyed or moved onto, and giveBack() wakes one waiter. Working counts threads
 * separately and is never bounded by the number of places. Both counts record their peaks, and
 * resetHighestUse() sets the peaks to the current counts.
 */
#include "images/output_threads.h"

#include <QThread>

#include <algorithm>
#include <utility>

namespace kx {

OutputThreads& OutputThreads::shared() {
    // A machine that reports one core still gets two places.
    static OutputThreads* threads = new OutputThreads(std::max(2, QThread::idealThreadCount()));  // lives for the whole process
    return *threads;
}

// A count below one becomes one, so that take() can never wait on a count with no places.
OutputThreads::OutputThreads(int places) : m_places(std::max(1, places)) {}

OutputThreads::Place::Place(Place&& other) noexcept : m_threads(std::exchange(other.m_threads, nullptr)) {}

OutputThreads::Place& OutputThreads::Place::operator=(Place&& other) noexcept {
    // Without this check, a self-move would give the place back and leave this Place empty.
    if (this != &other) {
        release();
        m_threads = std::exchange(other.m_threads, nullptr);
    }
    return *this;
}

OutputThreads::Place::~Place() { release(); }

void OutputThreads::Place::release() {
    // The pointer is cleared before giveBack(), so a later release or destructor gives back
    // nothing twice.
    if (OutputThreads* threads = std::exchange(m_threads, nullptr))
        threads->giveBack();
}

OutputThreads::Place OutputThreads::take() {
    std::unique_lock lock(m_mutex);
    // The predicate rechecks the count after every wakeup, spurious ones included.
    m_freed.wait(lock, [&] { return m_inUse < m_places; });
    ++m_inUse;
    m_highest = std::max(m_highest, m_inUse);
    return Place(this);
}

OutputThreads::Place OutputThreads::tryTake() {
    std::lock_guard lock(m_mutex);
    if (m_inUse >= m_places)
        return {};
    ++m_inUse;
    m_highest = std::max(m_highest, m_inUse);
    return Place(this);
}

int OutputThreads::inUse() const {
    std::lock_guard lock(m_mutex);
    return m_inUse;
}

int OutputThreads::highestUse() const {
    std::lock_guard lock(m_mutex);
    return m_highest;
}

int OutputThreads::highestWorking() const {
    std::lock_guard lock(m_mutex);
    return m_highestWorking;
}

void OutputThreads::resetHighestUse() {
    std::lock_guard lock(m_mutex);
    // The peaks become the current counts rather than zero, so they never fall below what is held
    // right now.
    m_highest = m_inUse;
    m_highestWorking = m_working;
}

OutputThreads::Working::Working(OutputThreads& threads) : m_threads(threads) {
    std::lock_guard lock(m_threads.m_mutex);
    ++m_threads.m_working;
    // Unlike take(), this neither waits nor checks m_places.
    m_threads.m_highestWorking = std::max(m_threads.m_highestWorking, m_threads.m_working);
}

OutputThreads::Working::~Working() {
    std::lock_guard lock(m_threads.m_mutex);
    --m_threads.m_working;
}

void OutputThreads::giveBack() {
    {
        std::lock_guard lock(m_mutex);
        --m_inUse;
    }
    // The notification comes after unlocking, so the woken waiter does not at once block on the
    // mutex.
    m_freed.notify_one();
}

}  // namespace kx
