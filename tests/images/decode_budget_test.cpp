#include "images/decode_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

// Waits (without sleeping) until the budget has `count` requests waiting.
void waitForWaiting(const kx::DecodeBudget& budget, int count) {
    while (budget.waitingCount() < count)
        std::this_thread::yield();
}

// Requests are served in the order they came: one that would fit waits behind an earlier one that does not,
// and both go once the memory is given back.
TEST(DecodeBudget, RequestsWaitForRoomInTheOrderTheyCame) {
    kx::DecodeBudget budget(100);
    auto first = budget.reserve(60);
    EXPECT_EQ(budget.bytesInUse(), 60);
    std::atomic<bool> largeGot{false}, smallGot{false};
    std::thread large([&] {
        const auto r = budget.reserve(60);
        largeGot = true;
        // Held until the small request behind it is served too.
        while (budget.waitingCount() > 0)
            std::this_thread::yield();
    });
    waitForWaiting(budget, 1);
    std::thread small([&] {
        const auto r = budget.reserve(10);
        smallGot = true;
    });
    waitForWaiting(budget, 2);
    EXPECT_FALSE(largeGot.load());
    EXPECT_FALSE(smallGot.load());
    first = {};
    large.join();
    small.join();
    EXPECT_TRUE(largeGot.load());
    EXPECT_TRUE(smallGot.load());
    EXPECT_EQ(budget.bytesInUse(), 0);
    EXPECT_EQ(budget.highestUse(), 70);
}

// A request larger than the budget takes the whole budget: it waits until nothing else is held and then runs
// alone. Negative requests take nothing.
TEST(DecodeBudget, ARequestLargerThanTheBudgetRunsAlone) {
    kx::DecodeBudget budget(100);
    auto small = budget.reserve(1);
    std::atomic<bool> got{false};
    std::thread huge([&] {
        const auto r = budget.reserve(5000);
        EXPECT_EQ(r.bytes(), 100);
        got = true;
    });
    waitForWaiting(budget, 1);
    EXPECT_FALSE(got.load());
    small = {};
    huge.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(budget.reserve(-5).bytes(), 0);
    EXPECT_EQ(budget.highestUse(), 100);
}

// Memory held beside the decodes (pages rendering, which wait for their photos' decodes) never holds the
// decodes up: a decode asks for at most what that memory leaves and is served at once when that is free; such a
// request waits behind every waiting decode and takes at most three quarters of the budget, together with the
// others of its kind.
TEST(DecodeBudget, MemoryHeldBesideTheDecodesNeverHoldsThemUp) {
    kx::DecodeBudget budget(100);
    ASSERT_EQ(budget.besideDecodesLimit(), 75);
    auto page1 = budget.reserveBesideDecodes(60);
    EXPECT_EQ(page1.bytes(), 60);
    // A decode as large as the whole budget is cut to what the page leaves, instead of waiting for the page,
    // which waits for it.
    auto decodeA = budget.reserve(100);
    EXPECT_EQ(decodeA.bytes(), 40);
    EXPECT_EQ(budget.bytesInUse(), 100);

    std::atomic<int> served{0};
    std::atomic<int> waitingWhenPageServed{-1};
    std::thread decodeB([&] {
        const auto r = budget.reserve(10);
        ++served;
        EXPECT_EQ(r.bytes(), 10);
    });
    waitForWaiting(budget, 1);
    std::thread page2([&] {
        auto r = budget.reserveBesideDecodes(10);
        // Both threads wake when the memory comes back and either may run on first, so the order is read from
        // the budget: once the page is served, the decode is no longer waiting.
        waitingWhenPageServed = budget.waitingCount();
        ++served;
        EXPECT_EQ(r.bytes(), 10);
    });
    waitForWaiting(budget, 2);
    EXPECT_EQ(served.load(), 0);
    // The waiting decode goes first, then the page.
    decodeA = {};
    decodeB.join();
    page2.join();
    EXPECT_EQ(served.load(), 2);
    EXPECT_EQ(waitingWhenPageServed.load(), 0);

    // Pages together stay within three quarters: a page that would pass it waits for one to end, however
    // much of the budget is free; one larger than that is cut to it.
    std::atomic<bool> got{false};
    std::thread page3([&] {
        const auto r = budget.reserveBesideDecodes(20);
        got = true;
    });
    waitForWaiting(budget, 1);
    EXPECT_FALSE(got.load());
    EXPECT_EQ(budget.bytesInUse(), 60);
    page1 = {};
    page3.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(budget.reserveBesideDecodes(1000).bytes(), 75);
    EXPECT_EQ(budget.bytesInUse(), 0);
    EXPECT_EQ(budget.highestUse(), 100);
}

// Pages and decodes from many threads: pages stay within their share, everything within the budget, and every
// decode is served although pages keep asking.
TEST(DecodeBudget, PagesAndDecodesFromManyThreadsStayWithinTheBudget) {
    kx::DecodeBudget budget(1000);
    std::atomic<qint64> pages{0}, mostPages{0}, all{0}, mostAll{0};
    const auto note = [](std::atomic<qint64>& now, std::atomic<qint64>& most, qint64 bytes) {
        const qint64 value = now += bytes;
        qint64 seen = most.load();
        while (value > seen && !most.compare_exchange_weak(seen, value)) {
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 generator{unsigned(t)};
            for (int i = 0; i < 200; ++i) {
                const bool page = (t % 2) == 0;
                const qint64 asked = qint64(generator() % 400) + 1;
                auto r = page ? budget.reserveBesideDecodes(asked) : budget.reserve(asked);
                if (page)
                    note(pages, mostPages, r.bytes());
                note(all, mostAll, r.bytes());
                std::this_thread::yield();
                all -= r.bytes();
                if (page)
                    pages -= r.bytes();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(mostPages.load(), 750);
    EXPECT_LE(mostAll.load(), 1000);
    EXPECT_LE(budget.highestUse(), 1000);
    EXPECT_EQ(budget.bytesInUse(), 0);
}

// However many threads decode at once, what they hold together never passes the budget, and everything held is
// given back.
TEST(DecodeBudget, ManyThreadsStayWithinTheBudget) {
    kx::DecodeBudget budget(1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&budget, t] {
            std::mt19937 random{unsigned(t)};
            for (int i = 0; i < 200; ++i) {
                auto r = budget.reserve(std::uniform_int_distribution<int>(0, 700)(random));
                EXPECT_LE(budget.bytesInUse(), budget.bytes());
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_LE(budget.highestUse(), budget.bytes());
    EXPECT_EQ(budget.bytesInUse(), 0);
    EXPECT_EQ(budget.waitingCount(), 0);
}

// A try never waits: it takes memory beside the decodes only when that is free now and no request waits
// before it, within the same three quarters as the pages; otherwise it comes back empty and takes nothing.
TEST(DecodeBudget, ATryTakesMemoryOnlyWhenItFitsNowAndNothingWaits) {
    kx::DecodeBudget budget(100);
    {
        auto page = budget.reserveBesideDecodes(50);
        auto fits = budget.tryReserveBesideDecodes(25);
        EXPECT_TRUE(fits.isHeld());
        EXPECT_EQ(fits.bytes(), 25);
        EXPECT_EQ(budget.bytesInUse(), 75);
        // Past the pages' three quarters, though the budget has room: empty, nothing taken.
        const auto over = budget.tryReserveBesideDecodes(1);
        EXPECT_FALSE(over.isHeld());
        EXPECT_EQ(over.bytes(), 0);
        EXPECT_EQ(budget.bytesInUse(), 75);
    }
    EXPECT_EQ(budget.bytesInUse(), 0);
    EXPECT_FALSE(budget.tryReserveBesideDecodes(76).isHeld());
    EXPECT_TRUE(budget.tryReserveBesideDecodes(0).isHeld());

    // Past the whole budget, held by decodes.
    auto decode = budget.reserve(90);
    EXPECT_FALSE(budget.tryReserveBesideDecodes(20).isHeld());
    EXPECT_TRUE(budget.tryReserveBesideDecodes(10).isHeld());

    // Behind a waiting decode, or a waiting page, a try that would fit still comes back empty.
    for (const bool waitingPage : {false, true}) {
        SCOPED_TRACE(waitingPage ? "a page waits" : "a decode waits");
        std::thread waiting([&] {
            const auto r = waitingPage ? budget.reserveBesideDecodes(20) : budget.reserve(20);
        });
        waitForWaiting(budget, 1);
        EXPECT_FALSE(budget.tryReserveBesideDecodes(1).isHeld());
        EXPECT_EQ(budget.bytesInUse(), 90);
        decode = {};
        waiting.join();
        EXPECT_TRUE(budget.tryReserveBesideDecodes(1).isHeld());
        decode = budget.reserve(90);
    }
    decode = {};
    EXPECT_EQ(budget.bytesInUse(), 0);
    EXPECT_EQ(budget.waitingCount(), 0);
}

// Memory already there is counted beside the decodes without waiting, even behind a waiting request, as far
// as the pages' three quarters and the budget have room; the rest goes uncounted rather than push past them.
TEST(DecodeBudget, MemoryAlreadyThereIsCountedAsFarAsThereIsRoom) {
    kx::DecodeBudget budget(100);
    auto decode = budget.reserve(50);
    std::thread waiting([&] { const auto r = budget.reserve(60); });
    waitForWaiting(budget, 1);
    struct Case {
        qint64 asked, held;
    };
    std::vector<kx::DecodeBudget::Reservation> held;
    for (const Case c : {Case{10, 10}, Case{-5, 0}, Case{30, 30}, Case{30, 10}, Case{5, 0}}) {
        SCOPED_TRACE(c.asked);
        held.push_back(budget.holdBesideDecodes(c.asked));
        EXPECT_TRUE(held.back().isHeld());
        EXPECT_EQ(held.back().bytes(), c.held);
    }
    EXPECT_EQ(budget.bytesInUse(), 100);
    held.clear();
    decode = {};
    waiting.join();
    // Beside decodes holding most of the budget, what is left of it bounds the count.
    auto big = budget.reserve(80);
    EXPECT_EQ(budget.holdBesideDecodes(50).bytes(), 20);
    big = {};
    EXPECT_EQ(budget.bytesInUse(), 0);
}

// Tries beside pages and decodes from many threads: they count within the pages' share and the budget, and
// every decode and page is served although tries keep taking memory.
TEST(DecodeBudget, TriesBesidePagesAndDecodesFromManyThreadsStayWithinTheBudget) {
    kx::DecodeBudget budget(1000);
    std::atomic<qint64> beside{0}, mostBeside{0};
    std::atomic<int> tried{0}, got{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 9; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 generator{unsigned(t)};
            for (int i = 0; i < 200; ++i) {
                const qint64 asked = qint64(generator() % 300) + 1;
                kx::DecodeBudget::Reservation r;
                if (t % 3 == 0) {
                    r = budget.reserve(asked);
                } else {
                    r = t % 3 == 1 ? budget.reserveBesideDecodes(asked) : budget.tryReserveBesideDecodes(asked);
                    const qint64 now = beside += r.bytes();
                    qint64 seen = mostBeside.load();
                    while (now > seen && !mostBeside.compare_exchange_weak(seen, now)) {
                    }
                }
                if (t % 3 == 2) {
                    ++tried;
                    got += r.isHeld();
                }
                EXPECT_LE(budget.bytesInUse(), budget.bytes());
                std::this_thread::yield();
                if (t % 3 != 0)
                    beside -= r.bytes();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(tried.load(), 600);
    EXPECT_GT(got.load(), 0);
    EXPECT_LE(mostBeside.load(), 750);
    EXPECT_LE(budget.highestUse(), 1000);
    EXPECT_EQ(budget.bytesInUse(), 0);
    EXPECT_EQ(budget.waitingCount(), 0);
}

// A reservation moved keeps its bytes once; the one moved from gives nothing back.
TEST(DecodeBudget, MovedReservationsGiveTheirBytesBackOnce) {
    kx::DecodeBudget budget(100);
    {
        auto a = budget.reserve(30);
        kx::DecodeBudget::Reservation b(std::move(a));
        EXPECT_EQ(a.bytes(), 0);
        EXPECT_EQ(b.bytes(), 30);
        kx::DecodeBudget::Reservation c;
        c = std::move(b);
        EXPECT_EQ(budget.bytesInUse(), 30);
    }
    EXPECT_EQ(budget.bytesInUse(), 0);
}

}  // namespace
