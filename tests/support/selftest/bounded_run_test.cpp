#include "support/bounded_run.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr qint64 kMiB = qint64(1) << 20;

// Memory mapped and touched page by page, so that it is resident, until the end of the scope.
class Touched {
public:
    explicit Touched(qint64 bytes)
        : m_bytes(std::size_t(bytes)),
          m_memory(static_cast<char*>(mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {
        for (std::size_t i = 0; m_memory != MAP_FAILED && i < m_bytes; i += 4096)
            m_memory[i] = char(i);
    }
    ~Touched() {
        if (m_memory != MAP_FAILED)
            munmap(m_memory, m_bytes);
    }
    Touched(const Touched&) = delete;
    Touched& operator=(const Touched&) = delete;

private:
    std::size_t m_bytes;
    char* m_memory;
};

double threadProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Keeps the processor busy for `seconds` of processor time, shared out over `threads` threads.
void spin(double seconds, int threads = 1) {
    std::vector<std::thread> spinners;
    for (int t = 0; t < threads; ++t) {
        spinners.emplace_back([share = seconds / threads] {
            const double start = threadProcessorSeconds();
            volatile unsigned sum = 0;
            while (threadProcessorSeconds() - start < share)
                sum = sum + 1;
        });
    }
    for (std::thread& t : spinners)
        t.join();
}

}  // namespace

// The cases the runs below start: each sets something up before its mark and does its work after it.
TEST(BoundedRunChild, DISABLED_Case) {
    const QString name = kxtest::boundedCaseName();
    ASSERT_FALSE(name.isEmpty());
    if (name == QLatin1String("work before the mark")) {
        spin(0.6);
        { const Touched setUp(160 * kMiB); }
        kxtest::markBoundedWorkStart();
        kxtest::reportBoundedAnswer(QStringLiteral("little"));
    } else if (name == QLatin1String("work after the mark")) {
        kxtest::markBoundedWorkStart();
        spin(0.8, 2);
        const Touched work(160 * kMiB);
        kxtest::reportBoundedAnswer(QStringLiteral("160 MiB"));
    } else if (name == QLatin1String("runs away")) {
        kxtest::markBoundedWorkStart();
        spin(600);
    } else if (name == QLatin1String("fails")) {
        kxtest::markBoundedWorkStart();
        kxtest::reportBoundedAnswer(QStringLiteral("failing"));
        ADD_FAILURE() << "as asked";
    }
}

// What the work after the mark costs is what is counted: memory and time spent before it are not, and the
// processor time of every thread is.
TEST(BoundedRunTest, CountsTheWorkAfterTheMark) {
    const QString child = QStringLiteral("BoundedRunChild.DISABLED_Case");
    const kxtest::BoundedRun before = kxtest::runBounded(child, QStringLiteral("work before the mark"));
    ASSERT_TRUE(before.withinLimits({})) << before.describe();
    EXPECT_TRUE(before.markSeen);
    EXPECT_EQ(before.answer, QStringLiteral("little"));
    EXPECT_LT(before.addedResidentBytes, 60 * kMiB) << before.describe();
    EXPECT_LT(before.processorSeconds, 0.4) << before.describe();

    const kxtest::BoundedRun after = kxtest::runBounded(child, QStringLiteral("work after the mark"));
    ASSERT_TRUE(after.withinLimits({})) << after.describe();
    EXPECT_EQ(after.answer, QStringLiteral("160 MiB"));
    EXPECT_GE(after.addedResidentBytes, 150 * kMiB) << after.describe();
    EXPECT_GE(after.processorSeconds, 0.75) << after.describe();
    EXPECT_FALSE(after.withinLimits({3, 100 * kMiB}));
    EXPECT_FALSE(after.withinLimits({0.5, qint64(1) << 30}));
    EXPECT_GT(after.userSeconds, 0) << after.describe();
    EXPECT_LE(after.userSeconds, after.processorSeconds) << after.describe();

    // What handing over fresh memory costs the system may be left out; the time spent in the program never is.
    kxtest::BoundedRunLimits leaving;
    leaving.leavingOutFreshMemory = true;
    EXPECT_LE(after.countedProcessorSeconds(leaving), after.processorSeconds) << after.describe(leaving);
    EXPECT_GE(after.countedProcessorSeconds(leaving), after.userSeconds) << after.describe(leaving);
    kxtest::BoundedRun busy = after;
    busy.userSeconds = leaving.processorSeconds + 0.1;
    busy.processorSeconds = busy.userSeconds + 0.1;
    EXPECT_FALSE(busy.withinLimits(leaving)) << busy.describe(leaving);
}

// A child that runs away is stopped soon after it passes its limit, and one whose test fails is no pass.
TEST(BoundedRunTest, StopsARunawayAndTellsAFailure) {
    const QString child = QStringLiteral("BoundedRunChild.DISABLED_Case");
    QElapsedTimer clock;
    clock.start();
    const kxtest::BoundedRun runaway = kxtest::runBounded(child, QStringLiteral("runs away"), {0.3, qint64(1) << 30});
    EXPECT_EQ(runaway.stoppedBecause, QStringLiteral("processor time")) << runaway.describe();
    EXPECT_FALSE(runaway.passed);
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_GE(runaway.processorSeconds, 0.6) << runaway.describe();

    const kxtest::BoundedRun failing = kxtest::runBounded(child, QStringLiteral("fails"));
    EXPECT_FALSE(failing.passed);
    EXPECT_FALSE(failing.withinLimits({}));
    EXPECT_EQ(failing.answer, QStringLiteral("failing"));
}
