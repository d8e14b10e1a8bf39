// The main of the desktop tests: the suite's own X display with its window manager first, then the
// application object on it (on the offscreen platform when the display could not be had: the tests then
// fail, or skip outside CI, naming what is missing), then GoogleTest. As in the other suites, a Qt warning
// that a test did not expect fails it, and settings live in a folder of the run's own.
#include "desktop/desktop_session.h"
#include "support/outside_tools.h"
#include "support/qt_message_check.h"

#include "platform/foundation/user_defaults.h"

#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <iostream>

#include <stdlib.h>

int main(int argc, char** argv) {
    std::string error;
    if (kxtest::missingTools({"Xvfb", "openbox", "xdotool", "xprop"}).isEmpty() && !kxtest::startDesktop(&error))
        std::cerr << error << std::endl;
    if (!kxtest::desktopRunning())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QByteArray runtimeTemplate = QDir::tempPath().toLocal8Bit() + "/kx-test-runtime-XXXXXX";
    const bool ownRuntimeDir = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && ::mkdtemp(runtimeTemplate.data());
    if (ownRuntimeDir)
        qputenv("XDG_RUNTIME_DIR", runtimeTemplate);
    QByteArray homeTemplate = QDir::tempPath().toLocal8Bit() + "/kx-test-home-XXXXXX";
    const bool ownHome = ::mkdtemp(homeTemplate.data()) != nullptr;
    if (ownHome) {
        // Settings, the pictures folder the photos tab lists and the folder a save panel opens on.
        qputenv("HOME", homeTemplate);
        qputenv("XDG_CONFIG_HOME", homeTemplate + "/config");
        qputenv("XDG_DATA_HOME", homeTemplate + "/data");
        qputenv("XDG_CACHE_HOME", homeTemplate + "/cache");
    }
    kxtest::installQtMessageCheck();
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        QGuiApplication::setQuitOnLastWindowClosed(false);
        result = RUN_ALL_TESTS();
        kx::UserDefaults::standard().synchronize();
    }
    kxtest::endDesktop();
    if (ownRuntimeDir)
        QDir(QString::fromLocal8Bit(runtimeTemplate)).removeRecursively();
    if (ownHome)
        QDir(QString::fromLocal8Bit(homeTemplate)).removeRecursively();
    if (kxtest::unexpectedQtWarningsOutsideTests() > 0) {
        std::cerr << "Qt warnings outside the tests: failing the run" << std::endl;
        return 1;
    }
    return result;
}
