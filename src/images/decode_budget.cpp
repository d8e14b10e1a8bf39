/*
 * Implements the shared budget as two ticket queues, one for decodes and one for work beside them,
 * guarded by one mutex and woken by one condition variable. reserve and reserveBesideDecodes block
 * until their ticket is served and the bytes fit. tryReserveBesideDecodes and holdBesideDecodes
 * never block. Each Reservation hands its bytes back through giveBack, which wakes every waiter to
 * re-check its turn and room.
 */
#include "images/decode_budget.h"

#include <algorithm>
#include <utility>

namespace kx {

DecodeBudget& DecodeBudget::shared() {
    static DecodeBudget* budget = new DecodeBudget(kSharedBytes);  // lives for the whole process
    return *budget;
}

DecodeBudget::DecodeBudget(qint64 bytes) : m_bytes(std::max<qint64>(0, bytes)) {}

DecodeBudget::Reservation DecodeBudget::reserve(qint64 bytes) {
    const qint64 asked = std::max<qint64>(bytes, 0);
    std::unique_lock lock(m_mutex);
    const std::uint64_t ticket = m_nextTicket++;
    qint64 wanted = 0;
    // The predicate runs again on each wake, so the cut is recomputed as beside reservations come
    // and go. With a 1024 MiB budget and 768 MiB held beside, a 1024 MiB decode is cut to 256 MiB.
    m_changed.wait(lock, [&] {
        // Cut to what the work beside the decodes leaves, which that work gives back without waiting for
        // anything but decodes served before this one.
        wanted = std::min(asked, m_bytes - m_besideInUse);
        return ticket == m_servingTicket && m_inUse + wanted <= m_bytes;
    });
    m_inUse += wanted;
    m_highest = std::max(m_highest, m_inUse);
    // Advancing the serving ticket before notifying lets the next decode in line pass its
    // predicate.
    ++m_servingTicket;
    lock.unlock();
    // The next in line may fit as well.
    m_changed.notify_all();
    return Reservation(this, wanted, false);
}

DecodeBudget::Reservation DecodeBudget::reserveBesideDecodes(qint64 bytes) {
    const qint64 limit = besideDecodesLimit();
    // Clamped to the three-quarter limit so that it can ever fit: 768 MiB of a 1024 MiB budget.
    const qint64 wanted = std::clamp<qint64>(bytes, 0, limit);
    std::unique_lock lock(m_mutex);
    const std::uint64_t ticket = m_nextBesideTicket++;
    m_changed.wait(lock, [&] {
        // Equal decode tickets mean no decode is waiting, so this kind yields to every queued
        // decode.
        return ticket == m_servingBesideTicket && m_nextTicket == m_servingTicket && m_besideInUse + wanted <= limit &&
               m_inUse + wanted <= m_bytes;
    });
    m_inUse += wanted;
    m_besideInUse += wanted;
    m_highest = std::max(m_highest, m_inUse);
    ++m_servingBesideTicket;
    lock.unlock();
    m_changed.notify_all();
    return Reservation(this, wanted, true);
}

DecodeBudget::Reservation DecodeBudget::tryReserveBesideDecodes(qint64 bytes) {
    // Not clamped, so a request above the limit fails the check below at once.
    const qint64 wanted = std::max<qint64>(bytes, 0);
    const qint64 limit = besideDecodesLimit();
    {
        std::lock_guard lock(m_mutex);
        // A request waiting for its turn goes first: taking memory past it could hold it up without end.
        if (m_nextTicket != m_servingTicket || m_nextBesideTicket != m_servingBesideTicket ||
            m_besideInUse + wanted > limit || m_inUse + wanted > m_bytes)
            return {};
        m_inUse += wanted;
        m_besideInUse += wanted;
        m_highest = std::max(m_highest, m_inUse);
    }
    return Reservation(this, wanted, true);
}

DecodeBudget::Reservation DecodeBudget::holdBesideDecodes(qint64 bytes) {
    qint64 held = 0;
    {
        std::lock_guard lock(m_mutex);
        // May hold less than asked, down to zero. With 1000 MiB in use of 1024 MiB, a hold of 100
        // MiB counts only 24 MiB.
        held = std::max<qint64>(0, std::min({bytes, besideDecodesLimit() - m_besideInUse, m_bytes - m_inUse}));
        m_inUse += held;
        m_besideInUse += held;
        m_highest = std::max(m_highest, m_inUse);
    }
    return Reservation(this, held, true);
}

void DecodeBudget::giveBack(qint64 bytes, bool besideDecodes) {
    {
        std::lock_guard lock(m_mutex);
        m_inUse -= bytes;
        if (besideDecodes)
            m_besideInUse -= bytes;
    }
    m_changed.notify_all();
}

qint64 DecodeBudget::bytesInUse() const {
    std::lock_guard lock(m_mutex);
    return m_inUse;
}

qint64 DecodeBudget::highestUse() const {
    std::lock_guard lock(m_mutex);
    return m_highest;
}

void DecodeBudget::resetHighestUse() {
    std::lock_guard lock(m_mutex);
    // Reset to what is held now, not zero, since those reservations are still out.
    m_highest = m_inUse;
}

int DecodeBudget::waitingCount() const {
    std::lock_guard lock(m_mutex);
    // Counts only blocking requests, because try and hold requests take no ticket.
    return int(m_nextTicket - m_servingTicket + m_nextBesideTicket - m_servingBesideTicket);
}

DecodeBudget::Reservation::Reservation(Reservation&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(std::exchange(other.m_bytes, 0)),
      m_besideDecodes(std::exchange(other.m_besideDecodes, false)) {}

DecodeBudget::Reservation& DecodeBudget::Reservation::operator=(Reservation&& other) noexcept {
    // Without this guard, a self-move would give back its own bytes and keep counting them.
    if (this != &other) {
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
        m_besideDecodes = std::exchange(other.m_besideDecodes, false);
    }
    return *this;
}

DecodeBudget::Reservation::~Reservation() { release(); }

// Clearing the fields makes a second release, or the destructor after a move, give nothing back.
void DecodeBudget::Reservation::release() {
    if (m_budget)
        m_budget->giveBack(m_bytes, m_besideDecodes);
    m_budget = nullptr;
    m_bytes = 0;
    m_besideDecodes = false;
}

}  // namespace kx
