// Runs an outside program to the end and collects what it wrote, for tests that check our files with other
// tools. Started through posix_spawn rather than QProcess: QProcess starts children with a clone() call that
// the ThreadSanitizer runtime of clang 14 cannot follow (it aborts the test), and these tests also run there.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace kxtest {

struct ProgramResult {
    bool started = false;  // false when the program could not be run at all
    int exitCode = -1;     // -1 when it did not exit normally
    QByteArray standardOutput;
    QByteArray standardError;
    // What the program (with every thread and every child it waited for) cost, from the kernel's account.
    double processorSeconds = 0;   // user and system time
    double userSeconds = 0;        // of that, the user time
    qint64 peakResidentBytes = 0;  // the largest resident memory it held at any one time

    bool succeeded() const { return started && exitCode == 0; }
};

// Looks at a program while it runs: called with its process id and what it wrote to its standard output so
// far, about every 20 ms and whenever it writes; answering false stops the program (SIGKILL).
using ProgramWatch = std::function<bool(int pid, const QByteArray& standardOutput)>;

// Runs `program` (found on PATH unless it is a path) with `arguments`, feeding it `input` on its standard input,
// and waits for it to end.
ProgramResult runProgram(const QString& program, const QStringList& arguments, const QByteArray& input = {});
// The same, watched by `watch`.
ProgramResult runWatchedProgram(const QString& program, const QStringList& arguments, const ProgramWatch& watch);

}  // namespace kxtest
