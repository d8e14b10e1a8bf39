// Shared main of every test executable: a QGuiApplication on the offscreen platform, so that fonts, images
// and painters work headless (a QApplication for the suites that show widgets, KX_TEST_WIDGETS), then
// GoogleTest. A Qt warning that a test did not
// expect fails it (support/qt_message_check.h).
#include "support/qt_message_check.h"

#include "platform/foundation/user_defaults.h"

#ifdef KX_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif
#include <QDir>
#include <gtest/gtest.h>

#include <iostream>

#include <stdlib.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                   : qgetenv("QT_QPA_PLATFORM"));
    // A session gives every user a private runtime folder; test machines (CI, root shells) often have none, and
    // Qt would warn and fall back to a shared one. Each run gets a private folder of its own.
    QByteArray runtimeTemplate = QDir::tempPath().toLocal8Bit() + "/kx-test-runtime-XXXXXX";
    const bool ownRuntimeDir = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && ::mkdtemp(runtimeTemplate.data());
    if (ownRuntimeDir)
        qputenv("XDG_RUNTIME_DIR", runtimeTemplate);
    // Test programs run side by side and change settings all the time: each run keeps its settings in a
    // folder of its own, so that no program reads what another one just wrote.
    QByteArray configTemplate = QDir::tempPath().toLocal8Bit() + "/kx-test-config-XXXXXX";
    const bool ownConfigDir = ::mkdtemp(configTemplate.data()) != nullptr;
    if (ownConfigDir)
        qputenv("XDG_CONFIG_HOME", configTemplate);
    kxtest::installQtMessageCheck();
    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        TestApplication app(argc, argv);
        // Tests close windows all the time. The program's own rule for ending (once no window is left) is
        // tested by itself; a quit that the toolkit would post for a closed last window would end some later
        // test's dialog before anyone answers it.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        result = RUN_ALL_TESTS();
        // Settings the tests changed last are written now, while their folder is still there.
        kx::UserDefaults::standard().synchronize();
    }
    if (ownRuntimeDir)
        QDir(QString::fromLocal8Bit(runtimeTemplate)).removeRecursively();
    if (ownConfigDir)
        QDir(QString::fromLocal8Bit(configTemplate)).removeRecursively();
    if (kxtest::unexpectedQtWarningsOutsideTests() > 0) {
        std::cerr << "Qt warnings outside the tests: failing the run" << std::endl;
        return 1;
    }
    return result;
}
