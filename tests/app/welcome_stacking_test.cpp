// The welcome window at launch, on a real X server: the program runs on an Xvfb display of the test's own
// (without a window manager, and with a small one), with fresh settings, so that the welcome window and the template chooser both open;
// the X server's stacking order must then have the welcome window above the chooser.
#include "support/outside_tools.h"
#include "support/run_program.h"
#include "support/x_server.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Upper limit in milliseconds for each wait. It is handed to the X server helper and bounds the
// waits for openbox and for the two windows, so a hung launch fails the case.
constexpr int kStartLimitMs = 20000;

// The program under test, its output in a log file, ended with the object.
class Program {
public:
    Program(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const QString& logFile) {
        // The descriptor is needed only while spawnProgram starts the child, so it is closed right
        // after. O_TRUNC gives each run an empty log, and O_CLOEXEC keeps it out of programs
        // exec'd later.
        const int log = open(QFile::encodeName(logFile).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        m_pid = kxtest::spawnProgram(arguments, environment, log);
        if (log >= 0)
            close(log);
    }
    // Ending the program in the destructor ties it to one case's scope, so an ASSERT that returns
    // early still ends it; copies are deleted so that no pid is ended twice.
    ~Program() { kxtest::killProgram(m_pid); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    bool started() const { return m_pid > 0; }
    bool running() const {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child has not changed state and returns its
        // pid once it has ended, so an exited program reads as not running.
        return m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == 0;
    }

private:
    pid_t m_pid = -1;
};

struct TopLevel {
    QString id;
    QString name;
};

// The top-level windows of the display that are on the screen, from the top of the stack down.
std::vector<TopLevel> viewableTopLevels(const std::string& display) {
    const QString server = QString::fromStdString(display);
    const kxtest::ProgramResult tree =
        kxtest::runProgram(QStringLiteral("xwininfo"), {"-display", server, "-root", "-children"});
    std::vector<TopLevel> windows;
    // Matches xwininfo's child lines: an indented hex id, then a quoted title and a colon. Windows
    // printed without a quoted title are left out.
    static const QRegularExpression line(QStringLiteral(R"re(^\s+(0x[0-9a-f]+) "(.*)":)re"));
    for (const QString& text : QString::fromUtf8(tree.standardOutput).split(u'\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        // Unmapped top-levels are children of the root too, so each window is queried on its own
        // and kept only when it is IsViewable; the order, top first, is kept.
        const kxtest::ProgramResult state =
            kxtest::runProgram(QStringLiteral("xwininfo"), {"-display", server, "-id", match.captured(1)});
        if (state.standardOutput.contains("IsViewable"))
            windows.push_back({match.captured(1), match.captured(2)});
    }
    return windows;
}

// The same under a window manager, which frames the windows: from its list of the windows it manages, bottom
// first (_NET_CLIENT_LIST_STACKING), turned around.
std::vector<TopLevel> managedWindows(const std::string& display) {
    const QString server = QString::fromStdString(display);
    const kxtest::ProgramResult list =
        kxtest::runProgram(QStringLiteral("xprop"), {"-display", server, "-root", "_NET_CLIENT_LIST_STACKING"});
    std::vector<TopLevel> windows;
    static const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
    for (const QRegularExpressionMatch& match : id.globalMatch(QString::fromUtf8(list.standardOutput))) {
        const kxtest::ProgramResult name =
            kxtest::runProgram(QStringLiteral("xprop"), {"-display", server, "-id", match.captured(0), "WM_NAME"});
        // The greedy pattern takes the text between the first and last quote of xprop's answer; a
        // window without WM_NAME gets an empty title.
        static const QRegularExpression quoted(QStringLiteral(R"re("(.*)")re"));
        // Inserting at the front turns the list around: ids 0x1, 0x2, 0x3 from the bottom end up
        // as 0x3, 0x2, 0x1, top first like viewableTopLevels.
        windows.insert(windows.begin(), {match.captured(0), quoted.match(QString::fromUtf8(name.standardOutput)).captured(1)});
    }
    return windows;
}

// Starts the window manager and waits until it has taken the screen.
bool windowManagerRuns(const std::string& display) {
    // Only polls. Every 100 ms it asks for _NET_SUPPORTING_WM_CHECK on the root, which an EWMH
    // window manager sets once it manages the screen; xprop prints "window id" only when that
    // property is set.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kStartLimitMs) {
        const kxtest::ProgramResult check = kxtest::runProgram(
            QStringLiteral("xprop"), {"-display", QString::fromStdString(display), "-root", "_NET_SUPPORTING_WM_CHECK"});
        if (check.standardOutput.contains("window id"))
            return true;
        QThread::msleep(100);
    }
    return false;
}

// Index of the first window with exactly this title, or -1. Lists are top first, so a lower index
// is higher in the stack, and of two equal titles the upper one counts.
qsizetype indexOfName(const std::vector<TopLevel>& windows, const QString& name) {
    for (std::size_t i = 0; i < windows.size(); ++i)
        if (windows[i].name == name)
            return qsizetype(i);
    return -1;
}

QString namesOf(const std::vector<TopLevel>& windows) {
    QStringList names;
    for (const TopLevel& window : windows)
        names << u'"' + window.name + u'"';
    return names.join(QStringLiteral(", "));
}

TEST(WelcomeStackingTest, AtLaunchTheWelcomeWindowIsAboveTheTemplateChooser) {
    const QStringList missing = kxtest::missingTools({"Xvfb", "xwininfo", "xprop", "openbox"});
    ASSERT_TRUE(missing.isEmpty()) << "required program missing: " << missing.join(", ").toStdString()
                                   << " (scripts/setup installs it)";
    // xwininfo lists the root's children from the top of the stack down.
    struct Case {
        const char* name;
        const char* scale;
        const char* language;
        bool windowManager;
    };
    // Two scale factors and two languages, each run without and with openbox; every case has its
    // own X server, home and program.
    const Case cases[] = {{"scale 1", "1", "C", false},
                          {"scale 2, German", "2", "de_DE.UTF-8", false},
                          {"window manager, scale 1", "1", "C", true},
                          {"window manager, scale 2, German", "2", "de_DE.UTF-8", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Xvfb per case; an empty display name means it did not start.
        const kxtest::XServer server(kxtest::toolPath("Xvfb").toStdString(), kStartLimitMs);
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        // DISPLAY and HOME are replaced so that openbox connects to this case's Xvfb and reads the
        // empty temporary home.
        std::vector<std::string> serverEnvironment;
        for (const std::string& entry : kxtest::processEnvironment())
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("HOME=", 0) != 0)
                serverEnvironment.push_back(entry);
        serverEnvironment.push_back("DISPLAY=" + server.display());
        serverEnvironment.push_back("HOME=" + home.path().toStdString());
        // Declared before the program, so it is destroyed after it: the program ends first, then
        // openbox, then the temporary home, and the X server last.
        std::unique_ptr<Program> windowManager;
        if (c.windowManager) {
            windowManager = std::make_unique<Program>(
                std::vector<std::string>{kxtest::toolPath("openbox").toStdString(), "--sm-disable"}, serverEnvironment,
                home.filePath(QStringLiteral("openbox.log")));
            // The program starts only once openbox manages the screen, so its windows are mapped
            // under the manager and land in its list.
            ASSERT_TRUE(windowManagerRuns(server.display())) << "openbox did not start";
        }
        const auto stacking = [&] {
            return c.windowManager ? managedWindows(server.display()) : viewableTopLevels(server.display());
        };
        std::vector<std::string> environment;
        // Every variable the test sets is first dropped by prefix, so no inherited value stands
        // beside the new one; KX_REPORT_FIRST_WINDOW is dropped and not set again.
        for (const std::string& entry : kxtest::processEnvironment()) {
            static const char* const replaced[] = {"DISPLAY=", "QT_QPA_PLATFORM=", "QT_SCALE_FACTOR=", "HOME=",
                                                   "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=",
                                                   "XDG_STATE_HOME=", "LANG=", "LC_ALL=", "KX_REPORT_FIRST_WINDOW="};
            bool keep = true;
            for (const char* prefix : replaced)
                keep = keep && entry.rfind(prefix, 0) != 0;
            if (keep)
                environment.push_back(entry);
        }
        const std::string root = home.path().toStdString();
        // The XDG folders in the temporary home give the program fresh settings.
        // QT_QPA_PLATFORM=xcb sends its windows to the X server, and LC_ALL is set as well as LANG
        // because it overrides LANG.
        for (const std::string& entry :
             {"DISPLAY=" + server.display(), std::string("QT_QPA_PLATFORM=xcb"), std::string("QT_SCALE_FACTOR=") + c.scale,
              "HOME=" + root, "XDG_CONFIG_HOME=" + root + "/config", "XDG_DATA_HOME=" + root + "/data",
              "XDG_CACHE_HOME=" + root + "/cache", "XDG_STATE_HOME=" + root + "/state",
              std::string("LANG=") + c.language, std::string("LC_ALL=") + c.language})
            environment.push_back(entry);
        const Program program({KX_KOLLAGE_PROGRAM}, environment, home.filePath(QStringLiteral("kollage.log")));
        ASSERT_TRUE(program.started());

        // Both windows on the screen.
        std::vector<TopLevel> windows;
        QElapsedTimer clock;
        clock.start();
        // Polls every 100 ms until both titles are listed, the time runs out or the program exits;
        // windows keeps the last snapshot.
        while (clock.elapsed() < kStartLimitMs && program.running()) {
            windows = stacking();
            if (indexOfName(windows, QStringLiteral("Welcome")) >= 0 && indexOfName(windows, QStringLiteral("Templates")) >= 0)
                break;
            QThread::msleep(100);
        }
        QFile log(home.filePath(QStringLiteral("kollage.log")));
        // Checked first, so a program that ended early shows its log rather than only missing
        // titles.
        ASSERT_TRUE(program.running()) << "the program ended:\n"
                                       << (log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : "");
        ASSERT_GE(indexOfName(windows, QStringLiteral("Templates")), 0) << namesOf(windows).toStdString();
        ASSERT_GE(indexOfName(windows, QStringLiteral("Welcome")), 0) << namesOf(windows).toStdString();
        // And still so once the launch has settled (the chooser lists its templates, the window system is done).
        QThread::msleep(1500);
        windows = stacking();
        const qsizetype welcome = indexOfName(windows, QStringLiteral("Welcome"));
        const qsizetype chooser = indexOfName(windows, QStringLiteral("Templates"));
        ASSERT_GE(welcome, 0) << namesOf(windows).toStdString();
        ASSERT_GE(chooser, 0) << namesOf(windows).toStdString();
        // Lists are top first, so a smaller welcome index puts the welcome window above the
        // chooser.
        EXPECT_LT(welcome, chooser) << "from the top: " << namesOf(windows).toStdString();
    }
}

}  // namespace
