// The choosers that hang below a button of the document window (the page strip, the effects, the share
// kinds), as a screen reader hears them: each reads as a named dialog whose list or table has a name, the
// button that opens it is named after what it chooses rather than the choice it shows, and Escape closes it
// with the focus back on a named object of the window, told in a focus event.
#include "screen_reader_test.h"

#include "controls/segmented_control.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QToolBar>

#include <functional>

namespace {

using kxtest::Census;
using kxtest::Heard;

const Heard* withPath(const Heard& object, const QString& path) {
    if (object.path == path)
        return &object;
    for (const Heard& child : object.children)
        if (const Heard* found = withPath(child, path))
            return found;
    return nullptr;
}

QWidget* shownWindowBesides(const QWidget* besides) {
    QApplication::processEvents();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != besides && widget->isVisible() && !widget->inherits("QMenu"))
            return widget;
    return nullptr;
}

class ChoosersCensus : public kxtest::ScreenReaderTest {};

TEST_F(ChoosersCensus, ThePagesEffectsAndShareChoosers) {
    auto window = openActiveWindow();
    fillPage(*window);
    const auto pickPhoto = [&] {
        window->preview()->setSelectedGraphs({page(*window)->graphs()[0]});
        QApplication::processEvents();
    };
    const struct {
        const char* what;
        std::function<QWidget*()> opener;
    } choosers[] = {
        {"page strip", [&] { return window->findChild<QPushButton*>(QStringLiteral("btPages")); }},
        {"effects",
         [&] {
             pickPhoto();
             return window->findChild<QPushButton*>(QStringLiteral("btEffect"));
         }},
        {"share",
         [&] {
             return window->toolbar()->widgetForAction(window->tbiShare());
         }},
    };
    Census all;
    for (const auto& chooser : choosers) {
        SCOPED_TRACE(chooser.what);
        const QString what = QString::fromLatin1(chooser.what);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->windowHandle()));
        QWidget* opener = chooser.opener();
        ASSERT_NE(opener, nullptr);
        ASSERT_TRUE(opener->isVisible());
        opener->setFocus(Qt::TabFocusReason);
        kxtest::pressKey(opener, Qt::Key_Space);
        QWidget* shown = shownWindowBesides(window.get());
        ASSERT_NE(shown, nullptr) << "the chooser did not open";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
        Census census;
        const Heard heard = reader->window(shown);
        censusOfWindow(heard, what, census);
        censusOfWindowTree(heard, census);
        const Heard documentWindow = reader->window(window.get());
        const Heard* button =
            withPath(documentWindow, kxtest::ScreenReader::pathOf(QAccessible::queryAccessibleInterface(opener)));
        EXPECT_NE(button, nullptr) << "the button is not heard";
        if (button)
            censusOfChooserOpener(*button, heard, census);
        QApplication::setActiveWindow(shown);
        kxtest::censusOfClosingKey(shown, QKeySequence(Qt::Key_Escape), what, census, reader);
        EXPECT_TRUE(noFaults(what, census));
        all.add(census);
    }
    countComplaints(all);
    EXPECT_TRUE(noFaults(QStringLiteral("choosers"), all));
}

// The background popover with each kind of background shown: colour (solid and gradient), picture and own
// picture.
TEST_F(ChoosersCensus, TheBackgroundPopoverInEachOfItsKinds) {
    auto window = openActiveWindow();
    window->tbiBackground()->trigger();
    QWidget* shown = shownWindowBesides(window.get());
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    auto* kinds = shown->findChild<kx::controls::KXSegmentedControl*>(QStringLiteral("scBackgroundType"));
    ASSERT_NE(kinds, nullptr);
    Census all;
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        kinds->setFocus(Qt::TabFocusReason);
        for (int press = 0; press < 3 && kinds->selectedSegment() != kind; ++press) {
            kxtest::pressKey(kinds, Qt::Key_Right);
            kxtest::pressKey(kinds, Qt::Key_Space);
        }
        Census census;
        censusOfWindowTree(reader->window(shown), census);
        EXPECT_TRUE(noFaults(QStringLiteral("background kind %1").arg(kind), census));
        all.add(census);
        if (kind == 0) {
            // A gradient shows the angle, whose slider runs turned against it.
            auto* colours = shown->findChild<QComboBox*>(QStringLiteral("pubColorType"));
            ASSERT_NE(colours, nullptr);
            colours->setFocus(Qt::TabFocusReason);
            kxtest::pressKey(colours, Qt::Key_Down);
            ASSERT_EQ(colours->currentIndex(), 1);
            Census gradient;
            censusOfWindowTree(reader->window(shown), gradient);
            EXPECT_TRUE(noFaults(QStringLiteral("background gradient"), gradient));
            all.add(gradient);
        }
    }
    // The pictures' list, which read as no focus while the kinds had it, has its current picture as the focus
    // once it has the focus itself.
    kinds->setFocus(Qt::TabFocusReason);
    kxtest::pressKey(kinds, Qt::Key_Left);
    kxtest::pressKey(kinds, Qt::Key_Space);
    auto* pictures = shown->findChild<QAbstractItemView*>(QStringLiteral("ibvBackground"));
    ASSERT_NE(pictures, nullptr);
    ASSERT_TRUE(pictures->isVisible());
    pictures->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([pictures] { return pictures->hasFocus(); }));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(pictures);
    QAccessibleInterface* current = list ? list->focusChild() : nullptr;
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->state().focused);
    countComplaints(all);
    EXPECT_TRUE(noFaults(QStringLiteral("background kinds"), all));
}

}  // namespace
