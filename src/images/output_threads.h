// The threads that render pages for output and the threads that make those pages' photo images ahead of their
// drawing share one count of places, one a core: a page render holds a place while it draws, and the work
// ahead of a page takes only the places free when it starts. So however many pages render at once, no more
// threads work for them than there are cores, and the work ahead never waits for a place (a page render
// draws whatever its work ahead did not take up itself). A large photo's decode cuts itself into bands only
// for the places free when it starts (jpeg_bands.h), so that bands never compete with pages for the cores.
// Thread-safe.
#pragma once

#include <condition_variable>
#include <mutex>

namespace kx {

class OutputThreads {
public:
    // One place a core this process may use, and never fewer than two.
    static OutputThreads& shared();

    explicit OutputThreads(int places);
    OutputThreads(const OutputThreads&) = delete;
    OutputThreads& operator=(const OutputThreads&) = delete;

    // A place held; given back when destroyed (or emptied by moving from it).
    class Place {
    public:
        Place() = default;
        Place(Place&& other) noexcept;
        Place& operator=(Place&& other) noexcept;
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        ~Place();
        bool isHeld() const { return m_threads != nullptr; }

    private:
        friend class OutputThreads;
        explicit Place(OutputThreads* threads) : m_threads(threads) {}
        void release();
        OutputThreads* m_threads = nullptr;
    };

    // Counts the calling thread as working for an output while it lives, place or not (see highestWorking).
    class Working {
    public:
        explicit Working(OutputThreads& threads);
        Working(const Working&) = delete;
        Working& operator=(const Working&) = delete;
        ~Working();

    private:
        OutputThreads& m_threads;
    };

    // Waits for a free place and takes it.
    Place take();
    // Takes a place if one is free now; an empty Place otherwise.
    Place tryTake();

    int places() const { return m_places; }
    int inUse() const;
    // The most places held at once since the count was made or since resetHighestUse.
    int highestUse() const;
    // The most threads counted as working at once since the count was made or since resetHighestUse.
    int highestWorking() const;
    void resetHighestUse();

private:
    void giveBack();

    const int m_places;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    int m_inUse = 0;
    int m_highest = 0;
    int m_working = 0;
    int m_highestWorking = 0;
};

}  // namespace kx
