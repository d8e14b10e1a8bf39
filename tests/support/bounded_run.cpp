#include "support/bounded_run.h"

#include "support/environment_override.h"
#include "support/run_program.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace kxtest {

namespace {

constexpr char kCaseVariable[] = "KX_BOUNDED_CASE";
constexpr char kMarkLine[] = "kx-bounded-start ";
constexpr char kAnswerLine[] = "kx-bounded-answer ";

// The value of a line of /proc/self/status in bytes ("VmHWM:", "VmRSS:"); -1 when there is none.
qint64 statusBytes(const QByteArray& status, const char* field) {
    for (const QByteArray& entry : status.split('\n')) {
        if (entry.startsWith(field))
            return entry.mid(qsizetype(qstrlen(field))).trimmed().split(' ').front().toLongLong() * 1024;
    }
    return -1;
}

QByteArray statusOf(const QString& process) {
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    return status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
}

// Processor seconds (user and system, and of them the user's) and peak resident bytes of this process so far.
struct OwnUsage {
    double seconds = 0;
    qint64 peak = 0;
    double userSeconds = 0;
};

OwnUsage ownUsage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    const qint64 peak = statusBytes(statusOf(QStringLiteral("self")), "VmHWM:");
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), peak >= 0 ? peak : qint64(usage.ru_maxrss) * 1024,
            seconds(usage.ru_utime)};
}

// The same, the peak brought down to what is resident now first, so that memory the case took to set up and
// gave back counts for nothing. Where the system cannot, the peak so far stands, which counts the work's memory
// as no more than it is.
OwnUsage startOwnUsage() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");  // resets the peak resident memory
    clear.close();
    return ownUsage();
}

// The three numbers and the rest of a line written by markBoundedWorkStart or reportBoundedAnswer.
struct UsageLine {
    bool seen = false;
    double seconds = 0;
    qint64 peak = 0;
    double userSeconds = 0;
    QString text;
};

QByteArray usageText(const OwnUsage& usage) {
    return QByteArray::number(usage.seconds, 'f', 6) + ' ' + QByteArray::number(usage.peak) + ' ' +
           QByteArray::number(usage.userSeconds, 'f', 6);
}

UsageLine usageLine(const QByteArray& value) {
    const QList<QByteArray> words = value.split(' ');
    if (words.size() < 3)
        return {};
    UsageLine line{true, words[0].toDouble(), words[1].toLongLong(), words[2].toDouble(), {}};
    line.text = QString::fromUtf8(value.mid(words[0].size() + words[1].size() + words[2].size() + 3));
    return line;
}

// A running process's processor seconds and resident bytes, from /proc; (-1, -1) once it is gone.
std::pair<double, qint64> usageOf(int pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {-1, -1};
    // The fields after the command's name, which ends at the last ')': utime and stime are the 12th and 13th.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return {-1, -1};
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    const double seconds = (fields[11].toDouble() + fields[12].toDouble()) / ticks;
    return {seconds, statusBytes(statusOf(QString::number(pid)), "VmRSS:")};
}

// The value after `prefix` on the last line of `output` that starts with it; empty when there is none.
QByteArray lastLineValue(const QByteArray& output, const char* prefix) {
    QByteArray value;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith(prefix))
            value = line.mid(qsizetype(qstrlen(prefix)));
    }
    return value;
}

void writeLine(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

double freshMemorySecondsPerGiB() {
    static const double seconds = [] {
        // A quarter of a GiB, four times over: a whole GiB would cost seconds of the run's time itself.
        double least = -1;
        for (int run = 0; run < 2; ++run) {
            const ProgramResult dd = runProgram(QStringLiteral("dd"), {QStringLiteral("if=/dev/zero"), QStringLiteral("of=/dev/null"),
                                                                    QStringLiteral("bs=256M"), QStringLiteral("count=1")});
            if (dd.succeeded() && (least < 0 || dd.processorSeconds < least))
                least = dd.processorSeconds;
        }
        return std::max(0.0, least * 4);
    }();
    return seconds;
}

double BoundedRun::countedProcessorSeconds(const BoundedRunLimits& limits) const {
    if (!limits.leavingOutFreshMemory)
        return processorSeconds;
    // The program's own work (its user time) always counts whole.
    const double lessFreshMemory =
        processorSeconds - freshMemorySecondsPerGiB() * double(std::max<qint64>(0, addedResidentBytes)) / double(qint64(1) << 30);
    return std::max(userSeconds, lessFreshMemory);
}

bool BoundedRun::withinLimits(const BoundedRunLimits& limits) const {
    return started && passed && stoppedBecause.isEmpty() && countedProcessorSeconds(limits) <= limits.processorSeconds &&
           addedResidentBytes <= limits.addedResidentBytes;
}

std::string BoundedRun::describe(const BoundedRunLimits& limits) const {
    std::ostringstream text;
    if (!started)
        return "the test executable did not start";
    text << (passed ? "passed" : "failed") << ", " << processorSeconds << " s of processor time (" << userSeconds
         << " s in the program), "
         << addedResidentBytes / (1024 * 1024) << " MiB added to its peak resident memory";
    if (limits.leavingOutFreshMemory)
        text << " (" << countedProcessorSeconds(limits) << " s counted: a GiB of fresh memory costs this system "
             << freshMemorySecondsPerGiB() << " s)";
    if (!markSeen)
        text << " (no start mark: counted from the process's start)";
    if (!stoppedBecause.isEmpty())
        text << ", stopped for its " << stoppedBecause.toStdString();
    text << ", answer \"" << answer.toStdString() << "\"";
    if (!passed)
        text << "\n" << standardOutput.right(4000).toStdString() << standardError.right(4000).toStdString();
    return text.str();
}

BoundedRun runBounded(const QString& testName, const QString& caseName, const BoundedRunLimits& limits) {
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const EnvironmentOverride shards("GTEST_TOTAL_SHARDS", nullptr);
    const EnvironmentOverride shard("GTEST_SHARD_INDEX", nullptr);
    const EnvironmentOverride named(kCaseVariable, caseName.toUtf8());
    if (limits.leavingOutFreshMemory)
        freshMemorySecondsPerGiB();  // measured before the child runs beside it
    BoundedRun run;
    QElapsedTimer clock;
    clock.start();
    const ProgramWatch watch = [&](int pid, const QByteArray& output) {
        if (clock.elapsed() > qint64(limits.wallClockSeconds) * 1000) {
            run.stoppedBecause = QStringLiteral("wall-clock time");
            return false;
        }
        const auto [seconds, resident] = usageOf(pid);
        if (seconds < 0)
            return true;
        // Before the mark, the start and the case's own setting up are let take a minute of processor time.
        double processorLimit = 60;
        qint64 startResident = 0;
        if (const UsageLine mark = usageLine(lastLineValue(output, kMarkLine)); mark.seen) {
            processorLimit = mark.seconds + limits.processorSeconds * limits.stopFactor;
            startResident = mark.peak;
        }
        // What handing over the memory it may take costs the system is let be spent on top.
        if (limits.leavingOutFreshMemory)
            processorLimit += freshMemorySecondsPerGiB() * limits.stopFactor * double(limits.addedResidentBytes) /
                              double(qint64(1) << 30);
        if (seconds > processorLimit) {
            run.stoppedBecause = QStringLiteral("processor time");
            return false;
        }
        if (double(resident - startResident) > limits.stopFactor * double(limits.addedResidentBytes)) {
            run.stoppedBecause = QStringLiteral("memory");
            return false;
        }
        return true;
    };
    const ProgramResult result =
        runWatchedProgram(self,
                          {QStringLiteral("--gtest_filter=") + testName, QStringLiteral("--gtest_also_run_disabled_tests")},
                          watch);
    run.started = result.started;
    run.passed = result.succeeded();
    run.standardOutput = result.standardOutput;
    run.standardError = result.standardError;
    // The work ends with its answer (what the process does afterwards, ending, is not the case's); without one,
    // with the process.
    const UsageLine answer = usageLine(lastLineValue(result.standardOutput, kAnswerLine));
    run.answer = answer.text;
    run.processorSeconds = answer.seen ? answer.seconds : result.processorSeconds;
    run.userSeconds = answer.seen ? answer.userSeconds : result.userSeconds;
    run.addedResidentBytes = answer.seen ? answer.peak : result.peakResidentBytes;
    if (const UsageLine mark = usageLine(lastLineValue(result.standardOutput, kMarkLine)); mark.seen) {
        run.markSeen = true;
        run.processorSeconds -= mark.seconds;
        run.userSeconds -= mark.userSeconds;
        run.addedResidentBytes -= mark.peak;
    }
    return run;
}

QString boundedCaseName() {
    return qEnvironmentVariable(kCaseVariable);
}

void markBoundedWorkStart() {
    writeLine(kMarkLine + usageText(startOwnUsage()));
}

void reportBoundedAnswer(const QString& answer) {
    writeLine(kAnswerLine + usageText(ownUsage()) + ' ' + answer.toUtf8());
}

}  // namespace kxtest
