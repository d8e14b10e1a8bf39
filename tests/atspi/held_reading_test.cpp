// What a running screen reader holds of the windows, checked against a fresh reading after every step of a
// person's road: the names, descriptions, values and states of every window and of the page's objects that a
// listener learnt from the events alone are what the objects have now, and nothing of a closed window reads
// as visible.
#include "screen_reader_test.h"

#include "app/page_commands.h"
#include "app/welcome_window.h"
#include "canvas/canvas_accessibility.h"
#include "controls/color_well.h"
#include "controls/segmented_control.h"
#include "controls/tab_bar.h"
#include "model/calendar.h"
#include "model/photo.h"
#include "model/shape.h"

#include <QAction>
#include <QFile>

#include <string>

namespace {

using kxtest::Census;
using kx::controls::KXColorWell;
using kx::controls::KXSegmentedControl;

class HeldReading : public kxtest::ScreenReaderTest {
protected:
    // The census of what the listener holds against every window read afresh, after `step`.
    ::testing::AssertionResult heldTrue(const std::string& step) {
        QApplication::processEvents();
        // The events of the step are in once the listener heard them all.
        listener->events();
        Census census;
        kxtest::censusOfHeldTree(*listener, reader->windows(), census);
        return kxtest::noFaults(QString::fromStdString(step), census);
    }
    // Types `keys` into the widget with the focus, as a person does.
    static void type(const QString& keys) {
        QTest::keyClicks(QApplication::focusWidget(), keys);
        kxtest::handOnHeldKeys();
    }
    // Moves the keys with F6 and Tab from the page to `field`.
    static void keysTo(QWidget* field) {
        for (int i = 0; i < 6 && !QApplication::focusWidget()->isAncestorOf(field) && QApplication::focusWidget() != field; ++i)
            kxtest::pressKey(Qt::Key_F6);
        for (int i = 0; i < 60 && QApplication::focusWidget() != field; ++i)
            kxtest::pressKey(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), field);
    }
};

// The page's objects are named by their content: a text typed anew in the inspector, and on a page switched to
// a photo's picture replaced and a calendar's year, are held as they are now, not as the listener first met
// them.
TEST_F(HeldReading, ThePagesObjectsAreHeldByWhatTheyHoldNow) {
    auto window = openActiveWindow();
    fillPage(*window);
    window->preview()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(heldTrue("a filled page"));

    window->preview()->setSelectedGraphs({page(*window)->graphs()[1]});
    QApplication::processEvents();
    QWidget* field = window->findChild<QWidget*>(QStringLiteral("textView"));
    ASSERT_TRUE(field && field->isVisible());
    keysTo(field);
    kxtest::pressKey(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("Welcome to the party"));
    kxtest::pressKey(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(kx::canvas::accessibleGraphName(*page(*window)->graphs()[1]),
              QStringLiteral("Text \u201cWelcome to the party\u201d"));
    EXPECT_TRUE(heldTrue("the text's words typed anew"));

    // On a page switched to, the objects are new to a listener, and none of them is picked.
    window->pageCommands()->duplicatePage();
    ASSERT_TRUE(window->switchCanvasToIndex(0));
    window->preview()->deselectAllGraphs();
    EXPECT_TRUE(heldTrue("the first page again"));
    auto* photo = dynamic_cast<KXShape*>(page(*window)->graphs()[0].get());
    ASSERT_TRUE(photo && photo->photo());
    const QString other = dir.filePath(QStringLiteral("Garden.jpg"));
    ASSERT_TRUE(QFile::copy(photoFile(), other));
    photo->photo()->setImagePath(other);
    EXPECT_TRUE(heldTrue("the photo's picture replaced"));

    auto* calendar = dynamic_cast<KXCalendar*>(page(*window)->graphs()[2].get());
    ASSERT_NE(calendar, nullptr);
    calendar->setYear(calendar->year() + 1);
    EXPECT_TRUE(heldTrue("the calendar's year"));
}

// The states of the side panels' controls as a person's keys and clicks change them: the right panel's tab
// selected as the page's selection changes, Right on its tab bar, the align segments, a colour well's
// swatches opened and closed, the floating toolbar that comes with an object picked, and the page while an
// object on it holds the keys.
TEST_F(HeldReading, StatesAreHeldAsTheyChange) {
    auto window = openActiveWindow();
    fillPage(*window);
    window->preview()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(heldTrue("a filled page"));
    kxtest::pressKey(Qt::Key_Tab);
    EXPECT_TRUE(heldTrue("Tab picks an object"));
    kxtest::pressKey(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(heldTrue("Ctrl+A picks all"));
    KXTabbar* tabs = window->tbSetting();
    tabs->setFocus(Qt::TabFocusReason);
    kxtest::pressKey(Qt::Key_Right);
    EXPECT_TRUE(heldTrue("Right on the tab bar"));
    kxtest::pressKey(Qt::Key_Left);
    EXPECT_TRUE(heldTrue("Left on the tab bar"));
    for (auto* segments : window->findChildren<KXSegmentedControl*>()) {
        if (!segments->isVisible() || segments->selectionMode() == KXSegmentedControl::SelectionMode::Momentary)
            continue;
        segments->setFocus(Qt::TabFocusReason);
        kxtest::pressKey(Qt::Key_Right);
        kxtest::pressKey(Qt::Key_Space);
        EXPECT_TRUE(heldTrue("a segment chosen in " + segments->accessibleName().toStdString()));
    }
    window->preview()->setSelectedGraphs({page(*window)->graphs()[3]});
    window->preview()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(heldTrue("the rectangle picked"));
    KXColorWell* well = nullptr;
    for (KXColorWell* candidate : window->findChildren<KXColorWell*>())
        if (!well && candidate->isVisible() && candidate->isWellEnabled())
            well = candidate;
    ASSERT_NE(well, nullptr);
    QAccessibleInterface* swatches = QAccessible::queryAccessibleInterface(well)->child(0);
    swatches->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return well->popupWindowIsVisible(); }));
    EXPECT_TRUE(heldTrue("a colour well's swatches opened"));
    kxtest::pressKey(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !well->popupWindowIsVisible(); }));
    EXPECT_TRUE(heldTrue("the swatches closed"));
}

// A window closed leaves nothing of it within the listener's reach as visible, nor the window itself among
// the application's children, and one shown again is held as it is.
TEST_F(HeldReading, NothingOfAClosedWindowIsHeldAsVisible) {
    auto window = openActiveWindow();
    KXWelcomeController::showWelcomeWindow();
    QWidget* welcome = KXWelcomeController::sharedController();
    ASSERT_TRUE(QTest::qWaitForWindowActive(welcome));
    EXPECT_TRUE(heldTrue("the welcome window"));
    const QString welcomePath = kxtest::ScreenReader::pathOf(QAccessible::queryAccessibleInterface(welcome));
    welcome->close();
    EXPECT_TRUE(heldTrue("the welcome window closed"));
    // Nor is the window itself still a child of the application.
    for (const kxtest::Held& held : listener->held())
        EXPECT_NE(held.path, welcomePath) << "the closed welcome window is still a child of the application";
    KXWelcomeController::showWelcomeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(welcome));
    EXPECT_TRUE(heldTrue("the welcome window again"));
    welcome->close();
}

}  // namespace
