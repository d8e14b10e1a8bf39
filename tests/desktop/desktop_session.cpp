/*
 * Starts and ends the suite's Xvfb display and openbox window manager, kept in one function-local
 * static Desktop, and gives the tests input and waiting helpers for it. startDesktop must run
 * before the application object exists: it sets DISPLAY and QT_QPA_PLATFORM only after openbox has
 * marked the root window. endDesktop kills the xdotool processes still listed, then openbox, then
 * releases the server. xdotool processes started without waiting go into a list, and waitFor reaps
 * the ended ones.
 */
#include "desktop/desktop_session.h"

#include "support/outside_tools.h"
#include "support/run_program.h"
#include "support/x_server.h"
#include "support/xdotool_input.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <memory>

#include <sys/wait.h>

namespace kxtest {

namespace {

struct Desktop {
    std::unique_ptr<XServer> server;
    std::unique_ptr<QTemporaryDir> home;  // openbox's own settings folder, empty
    pid_t windowManager = -1;
};

Desktop& desktop() {
    static Desktop instance;
    return instance;
}

// Copies the process environment, dropping each entry whose name matches a replacement's text up
// to and including '=', then appends the replacements. With "HOME=/tmp/x", "HOME=/home/u" is
// dropped, but "HOMEDIR=/a" stays, because "HOMED" differs from "HOME=".
std::vector<std::string> environmentWith(const std::vector<std::string>& replacements) {
    std::vector<std::string> environment;
    for (const std::string& entry : processEnvironment()) {
        bool replaced = false;
        for (const std::string& replacement : replacements)
            replaced = replaced || entry.compare(0, replacement.find('=') + 1, replacement, 0, replacement.find('=') + 1) == 0;
        if (!replaced)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), replacements.begin(), replacements.end());
    return environment;
}

// Polls xprop every 50 ms for up to 20 s. xprop prints "window id" only once a window manager has
// set _NET_SUPPORTING_WM_CHECK on the root window.
bool windowManagerRuns(const std::string& display) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        const ProgramResult check = runProgram(QStringLiteral("xprop"), {QStringLiteral("-display"), QString::fromStdString(display),
                                                                        QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        if (check.standardOutput.contains("window id"))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// The inputs started without waiting, collected once they have ended.
std::vector<pid_t>& startedInputs() {
    static std::vector<pid_t> pids;
    return pids;
}

void collectEndedInputs() {
    // A nonzero waitpid means the child was reaped or cannot be waited on; either way it leaves
    // the list, so endDesktop kills only the unreaped ones.
    std::erase_if(startedInputs(), [](pid_t pid) {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) != 0;
    });
}

}  // namespace

bool startDesktop(std::string* error) {
    Desktop& d = desktop();
    d.server = std::make_unique<XServer>(toolPath("Xvfb").toStdString(), 20000);
    // An empty display name is how a failed Xvfb start shows here.
    if (d.server->display().empty()) {
        *error = "Xvfb did not start";
        return false;
    }
    d.home = std::make_unique<QTemporaryDir>();
    const std::string display = d.server->display();
    // HOME and XDG_CONFIG_HOME point at an empty temporary folder, so openbox reads no user
    // configuration.
    d.windowManager = spawnProgram({toolPath("openbox").toStdString(), "--sm-disable"},
                                   environmentWith({"DISPLAY=" + display, "HOME=" + d.home->path().toStdString(),
                                                    "XDG_CONFIG_HOME=" + d.home->path().toStdString()}),
                                   -1);
    if (d.windowManager <= 0 || !windowManagerRuns(display)) {
        *error = "openbox did not start";
        return false;
    }
    // These are set only on success, so a failed start leaves main free to choose the offscreen
    // platform.
    qputenv("DISPLAY", QByteArray::fromStdString(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

void endDesktop() {
    Desktop& d = desktop();
    for (const pid_t pid : startedInputs())
        killProgram(pid);
    startedInputs().clear();
    killProgram(d.windowManager);
    d.windowManager = -1;
    d.server.reset();
    d.home.reset();
}

bool desktopRunning() {
    return desktop().windowManager > 0;
}

void startInput(const QStringList& arguments) {
    const pid_t pid = startXdotool(arguments);
    if (pid > 0)
        startedInputs().push_back(pid);
}

bool playInput(const QStringList& arguments, int limitMs) {
    const bool played = playXdotool(arguments, limitMs);
    // What the keys and moves caused is handled before the caller looks.
    QTest::qWait(50);
    return played;
}

bool waitFor(const std::function<bool()>& condition, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before any wait, so one that already holds returns at once. It is
    // also tested before the deadline, so one that becomes true at the deadline still counts.
    while (!condition()) {
        collectEndedInputs();
        if (clock.elapsed() > limitMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

QStringList screenPoint(const QWidget& widget, const QPoint& point) {
    const QPoint global = widget.mapToGlobal(point);
    const QWindow* window = widget.window()->windowHandle();
    const double scale = window ? window->devicePixelRatio() : 1.0;
    // mapToGlobal gives device-independent pixels, and xdotool wants screen pixels. At ratio 2, a
    // global point (110, 220) becomes "220", "440".
    return {QString::number(qRound(global.x() * scale)), QString::number(qRound(global.y() * scale))};
}

unsigned long activeWindowOfWindowManager() {
    const ProgramResult active = runProgram(toolPath("xdotool"), {QStringLiteral("getactivewindow")});
    // xdotool prints the window id in decimal; a failed run, or output toULong cannot parse, gives
    // 0.
    return active.succeeded() ? QString::fromLatin1(active.standardOutput).trimmed().toULong() : 0;
}

}  // namespace kxtest
