// One memory budget for every picture being decoded at once, whatever the number of threads decoding: a decode
// reserves the memory it will hold at its peak before it starts and gives it back when it ends, and waits while
// the budget cannot hold it beside the decodes under way. Requests are served in the order they came, so a large
// one is never overtaken for ever by small ones. A request larger than the whole budget is cut to the budget:
// it then waits until no other decode runs, and runs alone. Thread-safe.
//
// Work that itself waits for decodes (a page being rendered, whose photos decode while it holds its picture)
// takes its memory from the same budget with reserveBesideDecodes: such reservations never stand in the
// decodes' queue, are served only while no decode waits, and together hold at most three quarters of the
// budget; a decode asks for at most what they leave. So the decodes a page waits for always find room once
// the decodes before them end, and no page's memory can hold them up.
//
// Work that must not wait at all (images made ahead of a render, which that render may itself be waiting for)
// asks with tryReserveBesideDecodes: it gets its memory at once or not at all, and goes without the work when
// it gets none. Memory that is already there is counted with holdBesideDecodes, which never waits either.
#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kx {

class DecodeBudget {
public:
    // The budget the image loaders share: as much as the largest single picture may take (four bytes a pixel at
    // Image::maximumPixelCount).
    static constexpr qint64 kSharedBytes = qint64(1) << 30;
    static DecodeBudget& shared();

    explicit DecodeBudget(qint64 bytes);
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    // Memory taken from the budget; given back when destroyed (or reset by moving from it).
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation();
        qint64 bytes() const { return m_bytes; }
        // Whether the memory was taken (an empty reservation, or one moved from, holds nothing).
        bool isHeld() const { return m_budget != nullptr; }

    private:
        friend class DecodeBudget;
        Reservation(DecodeBudget* budget, qint64 bytes, bool besideDecodes)
            : m_budget(budget), m_bytes(bytes), m_besideDecodes(besideDecodes) {}
        void release();
        DecodeBudget* m_budget = nullptr;
        qint64 m_bytes = 0;
        bool m_besideDecodes = false;
    };

    // Waits until every earlier request is served and `bytes` (at most the whole budget; a negative request
    // counts as none) fit beside the reservations held, then takes them.
    Reservation reserve(qint64 bytes);
    // Waits until no decode waits, and `bytes` (at most besideDecodesLimit()) fit beside the reservations held
    // and beside the other reservations of this kind within besideDecodesLimit(), then takes them. Requests of
    // this kind are served in the order they came too.
    Reservation reserveBesideDecodes(qint64 bytes);
    // Takes `bytes` beside the decodes as reserveBesideDecodes would, but only when that would not wait: no
    // request waits before it, and they fit now. Otherwise (and for more than besideDecodesLimit()) returns an
    // empty reservation at once.
    Reservation tryReserveBesideDecodes(qint64 bytes);
    // Counts memory already taken without a reservation (pictures a page keeps after their decodes ended)
    // beside the decodes, without waiting: as much of `bytes` as besideDecodesLimit() and the budget have room
    // for now, which the reservation returned holds. Memory so counted makes later pages wait for room, as
    // their own would.
    Reservation holdBesideDecodes(qint64 bytes);
    qint64 besideDecodesLimit() const { return m_bytes / 4 * 3; }

    qint64 bytes() const { return m_bytes; }
    qint64 bytesInUse() const;
    // The most that was held at once since the budget was made or since resetHighestUse.
    qint64 highestUse() const;
    void resetHighestUse();
    // Requests waiting for their turn or for room.
    int waitingCount() const;

private:
    void giveBack(qint64 bytes, bool besideDecodes);

    const qint64 m_bytes;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_inUse = 0;
    qint64 m_besideInUse = 0;  // the part of m_inUse held by reservations beside the decodes
    qint64 m_highest = 0;
    std::uint64_t m_nextTicket = 0;     // handed to the next request
    std::uint64_t m_servingTicket = 0;  // the request whose turn it is
    std::uint64_t m_nextBesideTicket = 0;     // the same for the reservations beside the decodes
    std::uint64_t m_servingBesideTicket = 0;
};

}  // namespace kx
