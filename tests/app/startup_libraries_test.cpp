// The application started as a person starts it maps, up to its document window on the screen, none of what
// only some windows need: the browser engine (and Qt Quick, Qml and OpenGL behind it), the secret store,
// poppler, Qt's network access (and Kerberos and the proxy resolver behind it), or any of the program's
// modules. The dynamic loader itself lists what it loads (LD_DEBUG), on the same output as the start-up
// report, so everything listed before the report line was loaded before the window was shown.
#include "app/first_window_report.h"
#include "platform/foundation/user_defaults.h"
#include "support/environment_override.h"
#include "support/run_program.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(StartupLibrariesTest, TheDocumentWindowComesUpWithoutTheModulesOrWhatTheyLoad) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Settings (and no autosaves to offer) of its own, without the welcome panel; the document window of a
    // template comes after the opening progress window.
    kx::UserDefaults settings(home.filePath("config/kollage/Kollage.conf"));
    settings.setValue(QStringLiteral("KXShowWelcomePanel"), false);
    settings.synchronize();
    const kxtest::EnvironmentOverride config("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    const kxtest::EnvironmentOverride data("XDG_DATA_HOME", home.filePath("data").toUtf8());
    const kxtest::EnvironmentOverride cache("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
    const kxtest::EnvironmentOverride state("XDG_STATE_HOME", home.filePath("state").toUtf8());
    const kxtest::EnvironmentOverride report(kFirstWindowReportVariable, "KXMainWindow");
    const kxtest::EnvironmentOverride loader("LD_DEBUG", "files");

    // The loader writes to the standard error, which joins the standard output in one pipe, in order.
    const kxtest::ProgramResult run =
        kxtest::runProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$1\" 2>&1"),
                                                       QStringLiteral(KX_KOLLAGE_PROGRAM),
                                                       QStringLiteral(KX_SOURCE_DIR "/resources/Templates/Calendars/Twelve Month Calendar")});
    ASSERT_TRUE(run.started);
    const QByteArray output = run.standardOutput;
    const qsizetype shown = output.indexOf(QByteArray("\n") + kFirstWindowReportLine + "\n");
    ASSERT_GE(shown, 0) << "the document window was not reported:\n" << output.right(4000).toStdString();
    const QByteArray beforeTheWindow = output.left(shown);
    // The loader's list is there: the widgets library came before the window.
    EXPECT_TRUE(beforeTheWindow.contains("libQt6Widgets.so")) << beforeTheWindow.left(2000).toStdString();
    for (const char* library : {"libkollage_", "libQt6WebEngine", "libQt6Quick", "libQt6Qml", "libQt6WebChannel",
                                "libQt6Positioning", "libqt6keychain", "libpoppler", "libLLVM", "libQt6PrintSupport",
                                "libQt6Network", "libgssapi", "libkrb5", "libproxy"})
        EXPECT_FALSE(beforeTheWindow.contains(library)) << library << " was loaded before the window was shown";
    EXPECT_EQ(run.exitCode, 0) << output.mid(shown).toStdString();
}

}  // namespace
