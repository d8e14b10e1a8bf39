// The windows beside the document window and the popovers, as a screen reader hears them: each reads as a
// window (a frame, a dialog or a menu) with a name, its tree passes the census, Tab goes round it with each
// focus change told, and its key closes it: Escape and Ctrl+W a window, Escape a popover.
#include "screen_reader_test.h"

#include "app/preferences_window.h"
#include "app/welcome_window.h"
#include "inspectors/text_view_controller.h"
#include "controls/color_well.h"

#include <QAction>
#include <QToolBar>

#include <functional>

namespace {

using kxtest::Census;

// The shown top-level windows other than `besides`.
QWidget* otherShownWindow(const QWidget* besides) {
    QApplication::processEvents();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != besides && widget->isVisible() && widget->isWindow() && !widget->inherits("QMenu"))
            return widget;
    return nullptr;
}

class OtherWindowsCensus : public kxtest::ScreenReaderTest {
protected:
    // The census of a shown window or popover: its role and name, its tree, Tab round it.
    Census censusOf(QWidget* shown, const QString& what) {
        Census census;
        EXPECT_NE(shown, nullptr) << what.toStdString() << " did not open";
        if (!shown)
            return census;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
        const kxtest::Heard heard = reader->window(shown);
        censusOfWindow(heard, what, census);
        censusOfWindowTree(heard, census);
        QWidget* first = shown->focusWidget() ? shown->focusWidget() : shown;
        if (first->focusPolicy() & Qt::TabFocus)
            censusOfTabWalk(*reader, first, census, 60);
        return census;
    }
};

// The welcome and preferences windows: Escape closes each, and so does Ctrl+W.
TEST_F(OtherWindowsCensus, TheWelcomeAndPreferencesWindows) {
    Census all;
    const std::pair<const char*, std::function<QWidget*()>> windows[] = {
        {"welcome window",
         [] {
             KXWelcomeController::showWelcomeWindow();
             return static_cast<QWidget*>(KXWelcomeController::sharedController());
         }},
        {"preferences window",
         [] {
             KXPreferencesWindowController::showPreferences();
             return static_cast<QWidget*>(KXPreferencesWindowController::preferences());
         }},
    };
    for (const auto& [what, show] : windows) {
        SCOPED_TRACE(what);
        QWidget* shown = show();
        QApplication::setActiveWindow(shown);
        Census census = censusOf(shown, QString::fromLatin1(what));
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            shown = show();
            QApplication::setActiveWindow(shown);
            // Its shortcuts work once the window manager has made it the active window.
            EXPECT_TRUE(QTest::qWaitForWindowActive(shown)) << keys.toString().toStdString();
            censusOfClosingKey(shown, keys, QString::fromLatin1(what), census);
            shown->hide();
        }
        EXPECT_TRUE(noFaults(QString::fromLatin1(what), census));
        all.add(census);
    }
    countComplaints(all);
    EXPECT_TRUE(noFaults(QStringLiteral("welcome and preferences"), all));
}

// The export dialog and the popovers a person opens from the toolbar and the inspector: Escape closes each.
TEST_F(OtherWindowsCensus, TheExportDialogAndThePopovers) {
    auto window = openActiveWindow();
    fillPage(*window);
    const auto pickText = [&] {
        window->preview()->setSelectedGraphs({page(*window)->graphs()[1]});
        QApplication::processEvents();
    };
    const std::pair<const char*, std::function<void()>> popovers[] = {
        {"export", [&] { window->tbiExport()->trigger(); }},
        {"background", [&] { window->tbiBackground()->trigger(); }},
        {"shape picker", [&] { window->findChild<QAction*>(QStringLiteral("InsertShapePicker"))->trigger(); }},
        {"text colour swatches",
         [&] {
             pickText();
             kx::controls::KXColorWell* well = window->textInspector()->cwTextColor1();
             well->setFocus(Qt::TabFocusReason);
             kxtest::pressKey(well, Qt::Key_Space);
         }},
    };
    Census all;
    for (const auto& [what, open] : popovers) {
        SCOPED_TRACE(what);
        // The window manager hands the document window back its activation only after the last popover left:
        // a popover opened before that would lose it at once and close.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->windowHandle()));
        open();
        QWidget* shown = otherShownWindow(window.get());
        Census census = censusOf(shown, QString::fromLatin1(what));
        if (shown && !shown->isVisible())
            open();  // a Tab round took the focus out of it
        shown = otherShownWindow(window.get());
        if (shown) {
            QApplication::setActiveWindow(shown);
            censusOfClosingKey(shown, QKeySequence(Qt::Key_Escape), QString::fromLatin1(what), census, reader);
            shown->hide();
        }
        EXPECT_TRUE(noFaults(QString::fromLatin1(what), census));
        all.add(census);
    }
    countComplaints(all);
    EXPECT_TRUE(noFaults(QStringLiteral("export and popovers"), all));
}

// A colour picked from a well's swatches by the keys alone is heard in words: the well's description
// changes, told in an event the AT-SPI library takes, and reads as the colour picked.
TEST_F(OtherWindowsCensus, AColourPickedByTheKeysIsHeardInWords) {
    auto window = openActiveWindow();
    fillPage(*window);
    window->preview()->setSelectedGraphs({page(*window)->graphs()[1]});
    QApplication::processEvents();
    kx::controls::KXColorWell* well = window->textInspector()->cwTextColor1();
    ASSERT_TRUE(well->isVisible());
    well->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QString path = kxtest::ScreenReader::pathOf(QAccessible::queryAccessibleInterface(well));
    reader->events();
    kxtest::pressKey(well, Qt::Key_Space);
    // The swatches come in a window of their own, which takes the focus once the window manager activates it.
    ASSERT_TRUE(QTest::qWaitFor([well] { return QApplication::focusWidget() && QApplication::focusWidget() != well; }))
        << "the swatches did not open";
    kxtest::pressKey(Qt::Key_End);
    kxtest::pressKey(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), well);
    ASSERT_EQ(well->color(), QColor(Qt::white));
    const std::vector<kxtest::HeardEvent> heard = reader->events();
    int told = 0;
    for (const kxtest::HeardEvent& event : heard)
        told += event.type == QLatin1String("object:property-change:accessible-description") && event.sourcePath == path;
    EXPECT_EQ(told, 1) << kxtest::listed(heard).toStdString();
    const kxtest::Heard read = reader->window(window.get());
    const kxtest::Heard* heardWell = read.find(QStringLiteral("Text Color"), QStringLiteral("color chooser"));
    ASSERT_NE(heardWell, nullptr);
    EXPECT_TRUE(heardWell->description.startsWith(QLatin1String("white, #"))) << heardWell->description.toStdString();
    EXPECT_TRUE(reader->complaints().isEmpty()) << reader->complaints().join(u'\n').toStdString();
}

}  // namespace
