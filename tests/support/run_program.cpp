/*
 * Runs a program as a child whose standard input, output and error are pipes, writes the given
 * input and gathers both outputs, then waits for it to exit. The result is marked started only
 * once the pipes open and the spawn succeeds; the exit code is -1 when the child did not exit
 * normally. The two wrappers rerun one test of the running test binary in a new process, directly
 * or from a link or copy placed in a temporary bin directory, with gtest's shard variables
 * overridden.
 */
#include "support/run_program.h"

#include "support/environment_override.h"
#include "support/fresh_process.h"

#include "platform/foundation/bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

// The child gets this process's environment, so overrides set by the wrappers reach it.
extern char** environ;

namespace kxtest {

namespace {

// A pipe whose ends close themselves.
struct Pipe {
    // -1 marks a closed end, so closing twice does nothing.
    int ends[2] = {-1, -1};
    // O_CLOEXEC keeps these ends out of the child; the dup2 copies onto 0, 1 and 2 do not carry
    // the flag.
    bool open() { return ::pipe2(ends, O_CLOEXEC) == 0; }
    void close(int which) {
        if (ends[which] >= 0)
            ::close(ends[which]);
        ends[which] = -1;
    }
    ~Pipe() {
        close(0);
        close(1);
    }
};

}  // namespace

ProgramResult runProgram(const QString& program, const QStringList& arguments, const QByteArray& input) {
    ProgramResult result;
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open())
        return result;
    // argv points into these strings, which must stay unchanged until the spawn is done.
    std::vector<std::string> strings{program.toStdString()};
    for (const QString& argument : arguments)
        strings.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.ends[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.ends[1], STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends: otherwise its own write ends would keep the output pipes
    // open and reads would never see end-of-file.
    in.close(0);
    out.close(1);
    err.close(1);
    if (spawned != 0)
        return result;
    result.started = true;

    // Feed the input and drain both outputs together, so that neither side blocks on a full pipe.
    std::signal(SIGPIPE, SIG_IGN);
    ::fcntl(in.ends[1], F_SETFL, O_NONBLOCK);  // a blocking write would wait for a child that waits for us
    qsizetype written = 0;
    // With nothing to send, the child sees end-of-file on its input at once.
    if (input.isEmpty())
        in.close(1);
    while (out.ends[0] >= 0 || err.ends[0] >= 0 || in.ends[1] >= 0) {
        // Closed ends are -1, which poll skips, so each pass watches only what is still open.
        pollfd fds[3] = {{in.ends[1], POLLOUT, 0}, {out.ends[0], POLLIN, 0}, {err.ends[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents) {
            const ssize_t n = ::write(in.ends[1], input.constData() + written, size_t(input.size() - written));
            if (n > 0)
                written += n;
            // Closing once everything is written gives the child end-of-file; a failed write, such
            // as EPIPE from a child that closed its input, also ends feeding.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                in.close(1);
        }
        for (int i : {1, 2}) {
            if (!fds[i].revents)
                continue;
            Pipe& pipe = i == 1 ? out : err;
            QByteArray& sink = i == 1 ? result.standardOutput : result.standardError;
            char buffer[65536];
            // A read of 0 (end-of-file) or an error closes that output; the loop ends when all
            // three ends are closed.
            const ssize_t n = ::read(pipe.ends[0], buffer, sizeof buffer);
            if (n > 0)
                sink.append(buffer, n);
            else
                pipe.close(0);
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ProgramResult runTestInFreshProcess(const QString& testName) {
    // /proc/self/exe is the running test binary, so the child runs the same tests.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Without this, the child's gtest would apply this run's sharding and could skip the one test
    // asked for.
    const EnvironmentOverride shards("GTEST_TOTAL_SHARDS", nullptr);
    const EnvironmentOverride shard("GTEST_SHARD_INDEX", nullptr);
    // Disabled tests run too, so a test kept out of normal runs can still be run this way.
    return runProgram(self, {QStringLiteral("--gtest_filter=") + testName, QStringLiteral("--gtest_also_run_disabled_tests")});
}

ProgramResult runTestAwayFromTheModules(const QString& testName) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString copy = QDir(dir.path()).filePath(QStringLiteral("bin/") + QFileInfo(self).fileName());
    if (!QDir().mkpath(QFileInfo(copy).path()))
        return {};
    // A hard link is tried first; it fails across filesystems, and then the binary is copied.
    const bool linked = ::link(QFile::encodeName(self).constData(), QFile::encodeName(copy).constData()) == 0;
    if (!linked && !QFile::copy(self, copy))
        return {};
    const EnvironmentOverride shards("GTEST_TOTAL_SHARDS", nullptr);
    const EnvironmentOverride shard("GTEST_SHARD_INDEX", nullptr);
    // The relocated binary is told where the resources are, as found by this process; the
    // temporary directory is removed when the function returns.
    const EnvironmentOverride resources("KX_RESOURCES_DIR", kx::Bundle::findResourcePath().toUtf8());
    return runProgram(copy,
                      {QStringLiteral("--gtest_filter=") + testName, QStringLiteral("--gtest_also_run_disabled_tests")});
}

}  // namespace kxtest
