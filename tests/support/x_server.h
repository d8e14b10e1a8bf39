// Programs started on an X server of a test's own, for the checks and benchmarks that need a real display.
// Children are started through posix_spawn rather than QProcess (see run_program.h).
#pragma once

#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kxtest {

// This process's environment, as "NAME=value" entries.
inline std::vector<std::string> processEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

// Starts `arguments` (the first a path) with `environment`, its standard output on `outputFd` and its standard
// error on /dev/null; `keepOpenFd` (when not -1) stays open in the child under its own number. Answers the
// child's id, or -1 with `*error` (an errno value) when it could not be started.
inline pid_t spawnProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                          int outputFd, int keepOpenFd = -1, int* error = nullptr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (keepOpenFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, keepOpenFd, keepOpenFd);  // clears close-on-exec
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int failure = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error)
        *error = failure;
    return failure == 0 ? pid : -1;
}

// Ends a child at once and collects it.
inline void killProgram(pid_t pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Xvfb (the program at `xvfbPath`) on the first free display, for as long as the object lives. The display is
// empty when the server did not start within `startLimitMs`.
class XServer {
public:
    explicit XServer(const std::string& xvfbPath = "/usr/bin/Xvfb", int startLimitMs = 60'000) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        // Xvfb picks a free display itself and writes its number to the descriptor given.
        m_pid = spawnProgram({xvfbPath, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1200x24",
                              "-nolisten", "tcp", "-noreset"},
                             processEnvironment(), -1, fds[1]);
        close(fds[1]);
        std::string number;
        char c = 0;
        pollfd poller{fds[0], POLLIN, 0};
        while (m_pid > 0 && poll(&poller, 1, startLimitMs) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            m_display = ":" + number;
    }
    ~XServer() { killProgram(m_pid); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":<n>", or empty when the server did not start.
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

}  // namespace kxtest
