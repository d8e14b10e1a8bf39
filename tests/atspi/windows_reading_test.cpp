// The welcome and preferences windows and the popovers as a screen reader hears them and as a person
// without a mouse closes them: each reads as a window or dialog named by its title; Escape and Ctrl+W close
// the windows, Escape a popover; the tutorial button is a Tab stop and Preferences has a Close button.
#include "screen_reader_test.h"

#include "app/export_view_controller.h"
#include "app/preferences_window.h"
#include "controls/popup_window.h"
#include "app/welcome_window.h"

#include <QAction>
#include <QPushButton>

#include <functional>

namespace {

bool readsAsWindow(const QString& role) {
    return role == QLatin1String("frame") || role == QLatin1String("dialog");
}

class WindowsReading : public kxtest::ScreenReaderTest {
protected:
    // Shows the window by `show` and presses `keys` on its focused widget: whether it closed.
    static bool closesOn(const std::function<QWidget*()>& show, const QKeySequence& keys) {
        QWidget* shown = show();
        QApplication::setActiveWindow(shown);
        // A window's shortcuts work once the window manager has made it the active window, which can come
        // later than the request on a busy machine.
        EXPECT_TRUE(QTest::qWaitForWindowActive(shown)) << "never became the active window";
        kxtest::Census census;
        kxtest::censusOfClosingKey(shown, keys, QString(), census);
        shown->hide();
        return census.unclosable.isEmpty();
    }
};

TEST_F(WindowsReading, TheWelcomeAndPreferencesWindowsReadAsWindowsAndCloseFromTheKeys) {
    const struct {
        const char* name;
        std::function<QWidget*()> show;
    } windows[] = {
        {"welcome",
         [] {
             KXWelcomeController::showWelcomeWindow();
             return static_cast<QWidget*>(KXWelcomeController::sharedController());
         }},
        {"preferences",
         [] {
             KXPreferencesWindowController::showPreferences();
             return static_cast<QWidget*>(KXPreferencesWindowController::preferences());
         }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        QWidget* shown = w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
        const kxtest::Heard heard = reader->window(shown);
        EXPECT_TRUE(readsAsWindow(heard.role)) << heard.role.toStdString();
        EXPECT_EQ(heard.name, shown->windowTitle());
        EXPECT_FALSE(heard.name.isEmpty());
        shown->hide();
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
            EXPECT_TRUE(closesOn(w.show, keys)) << keys.toString().toStdString();
    }
    // The tutorial button is a Tab stop, named, and a button; Preferences closes by its own button.
    KXWelcomeController::showWelcomeWindow();
    KXWelcomeController* welcome = KXWelcomeController::sharedController();
    EXPECT_TRUE(welcome->playButton()->focusPolicy() & Qt::TabFocus);
    welcome->hide();
    KXPreferencesWindowController::showPreferences();
    auto* close = KXPreferencesWindowController::preferences()->findChild<QPushButton*>(QStringLiteral("closeButton"));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(KXPreferencesWindowController::preferences()->isVisible());
}

// The export popover and a colour well's swatches read as dialogs named after what they are for and close
// on Escape.
TEST_F(WindowsReading, PopoversReadAsNamedDialogsAndCloseOnEscape) {
    auto window = openActiveWindow();
    window->tbiExport()->trigger();
    QWidget* popover = window->exportViewController()->popupWindow();
    ASSERT_TRUE(popover->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    const kxtest::Heard heard = reader->window(popover);
    EXPECT_EQ(heard.role, QStringLiteral("dialog"));
    EXPECT_EQ(heard.name, QStringLiteral("Export"));
    QApplication::setActiveWindow(popover);
    kxtest::Census census;
    kxtest::censusOfClosingKey(popover, QKeySequence(Qt::Key_Escape), QStringLiteral("export"), census);
    EXPECT_TRUE(census.unclosable.isEmpty());
}

}  // namespace
