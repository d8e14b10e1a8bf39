// One case of a test run in a fresh process of the test executable, with what its work cost read from the
// kernel: the processor time (every thread's, user and system) and how far its peak resident memory grew.
// For files a person may open that must be refused or drawn within bounds, whatever they hold: a case that
// ran in the test's own process would find caches warm and memory already taken, and one that runs away
// would take the whole test with it.
//
// The parent names a test (one named DISABLED_, which only this runs) and a case; the child's test reads the
// case with boundedCaseName(), sets up what it needs, marks where the measured work starts
// (markBoundedWorkStart), does the work and reports what came of it (reportBoundedAnswer). What the work
// costs is counted from the mark to the answer (to the process's end when no answer came, as when the child was
// stopped or crashed): its processor time, and its peak resident memory above
// what the process held at the mark (the peak is brought down to that there, so that memory taken and given
// back while setting up counts for nothing). A child that goes far past the limits is stopped
// rather than waited for: past stopFactor times either limit (before its mark, past a minute of processor time
// or stopFactor times the memory limit), or past a wall-clock limit.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace kxtest {

struct BoundedRunLimits {
    double processorSeconds = 3;
    qint64 addedResidentBytes = qint64(1) << 30;
    // Whether the processor time the system itself takes to hand the case the memory it adds (a page fault and
    // a cleared page for each page never used before; in a virtual machine, many times what it is elsewhere)
    // is left out of processorSeconds: for cases whose picture must take a gigabyte, whose first writes then
    // cost the system seconds here that they cost it in a fraction of a second on another machine. The cost is
    // measured in the same run (freshMemorySecondsPerGiB). The time spent in the program itself always counts.
    bool leavingOutFreshMemory = false;
    // How far past the limits a child is let run before it is stopped.
    double stopFactor = 2;
    int wallClockSeconds = 180;
};

struct BoundedRun {
    bool started = false;
    bool passed = false;          // the child's test passed
    bool markSeen = false;        // the child marked the start of its work
    QString stoppedBecause;       // empty, or what the watch stopped the child for
    double processorSeconds = 0;  // from the mark (from the start without one) to the end
    double userSeconds = 0;       // of that, the time spent in the program itself (not in the system)
    qint64 addedResidentBytes = 0;
    QString answer;  // what the child reported; empty without a report
    QByteArray standardOutput;
    QByteArray standardError;

    bool withinLimits(const BoundedRunLimits& limits) const;
    // The processor time counted against the limits: processorSeconds, less what the system took to hand over
    // the memory the case added when the limits leave that out, but never less than userSeconds.
    double countedProcessorSeconds(const BoundedRunLimits& limits) const;
    // The run in a line, for a failure message (with what the limits leave out).
    std::string describe(const BoundedRunLimits& limits = {}) const;
};

// Runs `testName` of this executable alone in a fresh process, whatever shard this process is, with
// KX_BOUNDED_CASE set to `caseName`, and waits for it (or stops it, above).
BoundedRun runBounded(const QString& testName, const QString& caseName, const BoundedRunLimits& limits = {});

// The processor seconds a fresh process of this system takes to be handed a GiB of memory it never had, and to
// have it filled (`dd` reading a quarter of a GiB of zeros into one buffer, times four; the least of two runs,
// measured once a process).
double freshMemorySecondsPerGiB();

// In the child: the case it runs; empty when it runs in no bounded run.
QString boundedCaseName();
// In the child: the measured work starts now.
void markBoundedWorkStart();
// In the child: what came of the work (a word or a line, without line breaks); the work ends here.
void reportBoundedAnswer(const QString& answer);

}  // namespace kxtest
