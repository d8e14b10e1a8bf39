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
