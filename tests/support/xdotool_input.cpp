/*
 * Runs xdotool from the path toolPath answers, with a copy of this process's environment, so it
 * acts on the display DISPLAY names; playXdotool polls the child without blocking and runs the Qt
 * event loop in 5 ms slices until xdotool exits or the limit passes.
 */
#include "support/xdotool_input.h"

#include "support/outside_tools.h"
#include "support/x_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace kxtest {

pid_t startXdotool(const QStringList& arguments) {
    std::vector<std::string> command{toolPath("xdotool").toStdString()};
    for (const QString& argument : arguments)
        command.push_back(argument.toStdString());
    return spawnProgram(command, processEnvironment(), -1);
}

bool playXdotool(const QStringList& arguments, int limitMs) {
    const pid_t pid = startXdotool(arguments);
    if (pid <= 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    // With WNOHANG, waitpid answers 0 while xdotool still runs; once it collects the child, status
    // holds the exit that the final check reads.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (clock.elapsed() > limitMs) {
            killProgram(pid);
            return false;
        }
        // The application goes on handling its events (the keys among them) while xdotool plays.
        QEventLoop wait;
        QTimer::singleShot(5, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kxtest
