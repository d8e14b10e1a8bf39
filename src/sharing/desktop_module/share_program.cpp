/*
 * Runs desktop helper programs through posix_spawnp, in two ways. runDesktopProgram blocks: it
 * reads the program's output through a close-on-exec pipe until end of file or the deadline, kills
 * the program on timeout and reaps it. startDesktopProgram returns at once and checks the child
 * every 20 ms from a timer on the calling thread's event loop, reports one exit code, and deletes
 * the timer once the child is reaped. Both use spawn, which builds argv and the redirections, and
 * exitCodeOf, which turns a wait status into a code or -1.
 */
#include "sharing/desktop_module/share_program.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

// argv for posix_spawn, kept alive with its strings.
struct Arguments {
    explicit Arguments(const QString& program, const QStringList& arguments) {
        strings.push_back(program.toStdString());
        for (const QString& a : arguments)
            strings.push_back(a.toStdString());
        // The pointers are taken only after every string is pushed, so growth of the vector cannot
        // move the buffers they point into.
        for (std::string& s : strings)
            pointers.push_back(s.data());
        // posix_spawn needs argv to end with a null pointer.
        pointers.push_back(nullptr);
    }
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

// Spawns the program with stdin from /dev/null, stdout into `outFd` (or /dev/null when -1) and stderr to
// /dev/null. 0 when it could not be started.
pid_t spawn(const QString& program, const QStringList& arguments, int outFd) {
    Arguments argv(program, arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // dup2 leaves the new descriptor 1 without close-on-exec, so the pipe survives exec as stdout
    // while the O_CLOEXEC original closes.
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // argv[0] is also the name that posix_spawnp searches PATH for. It returns an error number
    // rather than setting errno, and 0 means started.
    const int spawned = ::posix_spawnp(&pid, argv.pointers[0], &actions, nullptr, argv.pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // No child has pid 0, so 0 can mark failure.
    return spawned == 0 ? pid : 0;
}

int exitCodeOf(int status) {
    // A program ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

KXProgramResult runDesktopProgram(const QString& program, const QStringList& arguments, int timeoutMs) {
    KXProgramResult result;
    int out[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result;
    const pid_t pid = spawn(program, arguments, out[1]);
    ::close(out[1]);
    if (pid == 0) {
        ::close(out[0]);
        return result;
    }
    result.started = true;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The time left is worked out again on each turn, so polls that are interrupted or return
        // early never stretch the deadline: with 10000 ms allowed and 9400 ms gone, poll waits at
        // most 600.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            result.timedOut = true;
            break;
        }
        pollfd fd{out[0], POLLIN, 0};
        const int ready = ::poll(&fd, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        // A poll that returns 0 goes back to the top, where the spent deadline sets timedOut.
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        // Output is kept up to 1 << 20 bytes, and the last read may pass that by up to one buffer.
        // Later reads are still made but dropped, so the pipe keeps draining and the child cannot
        // stall on a full pipe.
        if (n > 0 && result.standardOutput.size() < (1 << 20))
            result.standardOutput.append(buffer, n);
        else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            break;
    }
    ::close(out[0]);
    // SIGKILL cannot be caught or ignored, so the waitpid below does not wait on a program that
    // would otherwise keep running.
    if (result.timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A killed program reports -1, not what its status says.
    result.exitCode = result.timedOut ? -1 : exitCodeOf(status);
    return result;
}

void startDesktopProgram(const QString& program, const QStringList& arguments, QObject* context,
                         std::function<void(int exitCode)> finished, int handOverMs) {
    const pid_t pid = spawn(program, arguments, -1);
    if (pid == 0) {
        // Failure is also reported through the event loop, never from inside this call. A context
        // destroyed before the timer fires drops the call.
        QTimer::singleShot(0, context, [finished] { finished(-1); });
        return;
    }
    // The program is watched from the event loop: no thread waits on it, and the window stays responsive.
    auto* timer = new QTimer;
    timer->setInterval(20);
    // clock and reported are shared, so the copy of the lambda held by the connection keeps them
    // across ticks.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto reported = std::make_shared<bool>(false);
    QPointer<QObject> guard(context);
    QObject::connect(timer, &QTimer::timeout, [timer, pid, clock, reported, guard, finished, handOverMs] {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // ECHILD means the child was already reaped elsewhere. That counts as ended, with code -1.
        const bool ended = done == pid || (done < 0 && errno == ECHILD);
        // reported lets finished run at most once. With handOverMs 15000, a mail program still
        // open at 15 s gives 0, and when it quits later the timer only reaps it and stops.
        if (!*reported && (ended || clock->elapsed() >= handOverMs)) {
            *reported = true;
            // When context is gone, finished is skipped, but the ticks go on until the child is
            // reaped.
            if (guard)
                finished(ended ? (done == pid ? exitCodeOf(status) : -1) : 0);
        }
        if (ended) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}
