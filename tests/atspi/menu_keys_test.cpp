// A menu opened from the keys stays open while a screen reader listens. The keys come from the X server
// (xdotool) as a person's do, on every road the menus were seen to close at once on: Alt+F right after a
// popover or the preferences window closed on Escape, right after F6 reached the Pages button, right after
// Tab reached a pop-up; and the other roads to a menu (F10, Alt pressed and let go before the letter). Alt
// and the letter come together, as a fast typist's do: the screen reader's bridge still holds the Alt press
// when the letter opens the menu.
#include "screen_reader_test.h"

#include "app/export_view_controller.h"
#include "app/preferences_window.h"
#include "controls/popover_list.h"
#include "controls/popup_window.h"
#include "sharing/share_view_controller.h"
#include "support/outside_tools.h"
#include "support/xdotool_input.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>

#include <functional>

namespace {

// Presses `keys` on the desktop, `pauseMs` apart (xdotool pauses half of it inside a chord).
bool pressOnDesktop(const QStringList& keys, int pauseMs = 30) {
    return kxtest::playXdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(pauseMs)} + keys);
}

QMenu* openMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

struct MenuRoad {
    const char* name;
    // Brings the window to where the road leaves the keys, with keys of the desktop's.
    std::function<void(KXMainWindow&)> before;
    // The keys that open a menu, and the pause between them (xdotool pauses half of it inside a chord).
    QStringList opening;
    int pauseMs = 0;
    // The menu they open: the File menu, or the first menu of the bar (F10).
    bool firstMenu = false;
};

class MenuKeys : public kxtest::ScreenReaderTest {
protected:
    void SetUp() override {
        KX_REQUIRE_TOOLS("xdotool");
        kxtest::ScreenReaderTest::SetUp();
    }

    // Whether the menu the keys opened is `expected` and still open a while after: the bridge hands a held
    // key on within a tenth of a second.
    static std::string menuFault(const QMenu* expected) {
        if (!QTest::qWaitFor([] { return openMenu() != nullptr; }, 3000))
            return "no menu opened";
        if (openMenu() != expected)
            return "the menu opened is " + openMenu()->title().toStdString();
        QTest::qWait(400);
        return openMenu() ? std::string() : "the menu closed at once (focus on " +
                                                std::string(QApplication::focusWidget()
                                                                ? QApplication::focusWidget()->metaObject()->className()
                                                                : "nothing") +
                                                ")";
    }
    // Closes what the road left open: the menu, and the menu bar's keyboard mode.
    static void closeMenus(KXMainWindow& window) {
        const auto onMenus = [&] { return openMenu() || QApplication::focusWidget() == static_cast<QWidget*>(window.menuBar()); };
        for (int i = 0; i < 3 && onMenus(); ++i) {
            pressOnDesktop({QStringLiteral("Escape")});
            (void)QTest::qWaitFor([&] { return !onMenus(); }, 1000);
        }
        // The release of the last Escape may still be held by the bridge, and the window can close next.
        kxtest::handOnHeldKeys();
    }
};

// Opens a popover with Space on its toolbar item and closes it with Escape, as the keys of the desktop. The
// road ends once the document window has the keys again, as the person sees it: keys typed before the window
// manager gave it the focus reach no window, and its activation arriving between Alt's press and release
// undoes the menu bar's Alt, in every program.
void popoverRoad(KXMainWindow& window, QAction* item, const std::function<QWidget*()>& popover) {
    window.findChild<QToolBar*>()->widgetForAction(item)->setFocus(Qt::TabFocusReason);
    pressOnDesktop({QStringLiteral("space")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return popover() && popover()->isActiveWindow(); }));
    pressOnDesktop({QStringLiteral("Escape")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popover()->isVisible() && window.isActiveWindow(); }));
}

TEST_F(MenuKeys, AMenuOpenedFromTheKeysStaysOpen) {
    auto window = openActiveWindow();
    const QStringList altF{QStringLiteral("alt+f")};
    const MenuRoad roads[] = {
        {"Alt+F after the export popover closed",
         [](KXMainWindow& w) { popoverRoad(w, w.tbiExport(), [&w] { return w.exportViewController()->popupWindow(); }); },
         altF},
        {"Alt+F after the share popover closed",
         [](KXMainWindow& w) {
             popoverRoad(w, w.tbiShare(), [&w] { return w.shareViewController()->popover()->popupWindow(); });
         },
         altF},
        {"Alt+F after the preferences window closed",
         [](KXMainWindow& w) {
             KXPreferencesWindowController::showPreferences();
             QWidget* preferences = KXPreferencesWindowController::preferences();
             ASSERT_TRUE(QTest::qWaitFor([&] { return preferences->isActiveWindow(); }));
             pressOnDesktop({QStringLiteral("Escape")});
             ASSERT_TRUE(QTest::qWaitFor([&] { return !preferences->isVisible() && w.isActiveWindow(); }));
         },
         altF},
        {"Alt+F after F6 reached the Pages button",
         [](KXMainWindow& w) {
             w.preview()->setFocus(Qt::TabFocusReason);
             pressOnDesktop({QStringLiteral("F6")});
             ASSERT_TRUE(QTest::qWaitFor([&] {
                 return QApplication::focusWidget() == w.findChild<QPushButton*>(QStringLiteral("btPages"));
             }));
         },
         altF},
        {"Alt+F after Tab reached the zoom pop-up",
         [](KXMainWindow& w) {
             QWidget* zoom = w.findChild<QWidget*>(QStringLiteral("pubZoom"));
             w.findChild<QPushButton*>(QStringLiteral("btPages"))->setFocus(Qt::TabFocusReason);
             for (int i = 0; i < 6 && QApplication::focusWidget() != zoom; ++i) {
                 QWidget* from = QApplication::focusWidget();
                 pressOnDesktop({QStringLiteral("Tab")});
                 ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != from; }));
             }
             ASSERT_EQ(QApplication::focusWidget(), zoom);
         },
         altF},
        {"F10 after the export popover closed",
         [](KXMainWindow& w) { popoverRoad(w, w.tbiExport(), [&w] { return w.exportViewController()->popupWindow(); }); },
         {QStringLiteral("F10")},
         0,
         true},
        {"Alt, then F, after the share popover closed",
         [](KXMainWindow& w) {
             popoverRoad(w, w.tbiShare(), [&w] { return w.shareViewController()->popover()->popupWindow(); });
         },
         {QStringLiteral("alt"), QStringLiteral("f")},
         60},
    };
    QMenu* fileMenu = window->menuBar()->findChild<QMenu*>(QStringLiteral("FileMenu"));
    QMenu* first = window->menuBar()->actions().constFirst()->menu();
    ASSERT_TRUE(fileMenu && first);
    constexpr int kRuns = 2;
    int faults = 0;
    int tries = 0;
    std::string seen;
    for (const MenuRoad& road : roads) {
        for (int run = 0; run < kRuns; ++run) {
            SCOPED_TRACE(road.name);
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
            road.before(*window);
            if (::testing::Test::HasFatalFailure())
                return;
            ASSERT_TRUE(pressOnDesktop(road.opening, road.pauseMs));
            ++tries;
            if (const std::string fault = menuFault(road.firstMenu ? first : fileMenu); !fault.empty()) {
                ++faults;
                seen += "\n  " + std::string(road.name) + ", run " + std::to_string(run) + ": " + fault;
            }
            closeMenus(*window);
        }
    }
    EXPECT_EQ(faults, 0) << faults << " of " << tries << " menus did not stay open:" << seen;
}

}  // namespace
