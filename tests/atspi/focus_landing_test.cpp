// Where a screen reader hears the focus land, road by road: no object that is hidden, or out of its list's
// sight, tells a focus change (a popover's list set to the photo or page just picked, a panel's list under
// another tab), and the last focus heard is the object the keys are on: the page or the object picked on it,
// the item of a list that takes the focus rather than the nameless list; and nothing else reads as focused.
#include "screen_reader_test.h"

#include "app/document_host.h"
#include "app/welcome_window.h"
#include "controls/widget_desktop.h"
#include "images/image_effect_manager.h"
#include "library/template_window_controller.h"
#include "model/photo.h"
#include "model/shape.h"
#include "support/outside_tools.h"
#include "support/xdotool_input.h"

#include <QAction>
#include <QFileDialog>
#include <QKeySequence>
#include <QTimer>
#include <QToolBar>

#include <iterator>
#include <random>
#include <string>

namespace {

using kxtest::HeardEvent;

class FocusLanding : public kxtest::ScreenReaderTest {
protected:
    // The focus events heard since the last look, counted: each from an object on the screen, the last from
    // the object the keys are on. The census of each road is printed.
    void expectLanding(const char* road) {
        // A panel may follow the picked object a moment later.
        QTest::qWait(100);
        const std::vector<HeardEvent> heard = reader->events();
        kxtest::Census census;
        kxtest::censusOfFocusLanding(heard, kxtest::focusedPart(QApplication::focusWidget()), census);
        countComplaints(census);
        EXPECT_FALSE(kxtest::lastFocusHeard(heard).isEmpty()) << road << ": no focus heard";
        EXPECT_TRUE(kxtest::noFaults(QString::fromLatin1(road), census)) << kxtest::listed(heard).toStdString();
    }
};

// Opening a document, Add Page through the template chooser and Return, Tab from photo to photo (one with an
// effect, one without), and the background popover.
TEST_F(FocusLanding, NothingUnseenTellsTheFocusAndTheLastHeardIsWhereTheKeysAre) {
    kxtest::ChooserHost chooser([] { return std::unique_ptr<KXTemplateChooser>(KXTemplateWindowController::templateWC()); });
    reader->events();
    auto window = openActiveWindow();
    expectLanding("a document window opens");

    window->findChild<QAction*>(QStringLiteral("AddPage"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return QApplication::focusWidget() && QApplication::focusWidget()->window()->objectName() == QLatin1String("TemplateWindow");
    }));
    expectLanding("Add Page: the template chooser opens");
    kxtest::pressKey(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->project()->canvasCount() == 2 && QApplication::focusWidget() == window->preview(); }));
    expectLanding("Add Page: the page added");

    // Back to the first page, empty, for objects of the test's own.
    window->switchCanvasToIndex(0);
    fillPage(*window);
    // A second photo, with an effect: the photo inspector's effects follow the photo picked.
    ASSERT_TRUE(window->addImageWithPath(photoFile()));
    const KXCanvas::GraphList graphs = page(*window)->graphs();
    auto* second = dynamic_cast<KXShape*>(graphs.back().get());
    ASSERT_TRUE(second && second->photo());
    second->photo()->setEffectName(KXImageEffectManager::imageEffectManager().effectItemAtIndex(1)->effectName());
    second->setRelativeRect(kx::Rect(0.3, 0.3, 0.3, 0.3));
    window->preview()->deselectAllGraphs();
    window->preview()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    reader->events();
    for (int i = 0; i < int(graphs.size()); ++i) {
        kxtest::pressKey(Qt::Key_Tab);
        expectLanding("Tab on the page");
    }

    QWidget* background = window->findChild<QToolBar*>()->widgetForAction(window->tbiBackground());
    background->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    reader->events();
    kxtest::pressKey(background, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget()->window() != window.get(); }));
    expectLanding("the background popover opens");
    kxtest::pressKey(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == background; }));
    expectLanding("the background popover closes");

}

// Only what has the keys reads as focused, in every window on the screen, read afresh and as a listener holds
// it: at start, with the welcome window and a new document's template chooser up, and on seeded roads of
// keys through the chooser (Tab between its lists and buttons, the arrows within them), checked after every
// key.
TEST_F(FocusLanding, OnlyWhatHasTheKeysReadsAsFocused) {
    kxtest::useDocumentControllerIn(dir);
    KXAppDocumentHost host(nullptr, [] { return std::unique_ptr<KXTemplateChooser>(KXTemplateWindowController::templateWC()); });
    KXWelcomeController::showWelcomeWindow();
    auto document = std::make_shared<KXDocument>();
    kx::DocumentController::shared().addDocument(document);
    document->makeWindowControllers();
    ASSERT_TRUE(QTest::qWaitFor([] {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->window()->objectName() == QLatin1String("TemplateWindow");
    }, 20'000));
    const auto expectOneFocus = [&](const std::string& road) {
        // The window manager settles the activation a moment after a window came.
        QTest::qWait(100);
        kxtest::Census census;
        for (const kxtest::Heard& window : reader->windows()) {
            censusOfTree(window, census);
            censusOfHearing(*listener, window, census);
        }
        EXPECT_TRUE(census.staleFocus.isEmpty() && census.heardStale.isEmpty())
            << road << ":\n" << census.report().toStdString();
    };
    expectOneFocus("at start");
    const Qt::Key keys[] = {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left};
    std::mt19937 random(96);
    std::string road = "at start";
    for (int press = 0; press < 10; ++press) {
        const Qt::Key key = keys[std::uniform_int_distribution<std::size_t>(0, std::size(keys) - 1)(random)];
        road += ", " + QKeySequence(key).toString().toStdString();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && focus->window()->objectName() == QLatin1String("TemplateWindow")) << road;
        kxtest::pressKey(key == Qt::Key_Backtab ? Qt::Key_Tab : key,
                         key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        expectOneFocus(road);
    }
    KXWelcomeController::sharedController()->hide();
}

// The file dialogs a person opens from the document window (File > Open, Save As, and an export's save panel)
// tell the focus only on what the keys land on, the name field or the folder's list, never on an item of
// the dialog's lists filled, and gone again, while the dialog was being made; closed, they give the keys back
// to the page.
TEST_F(FocusLanding, AFileDialogTellsTheFocusOnlyWhereTheKeysLand) {
    KXMainWindow* window = openDocumentWindow();
    ASSERT_NE(window, nullptr);
    fillPage(*window);
    // The dialogs come up on the screen as the program shows them, and go when their Cancel is clicked.
    kx::WidgetDesktop dialogs;
    const kx::DesktopScope onScreen(dialogs);
    const char* const items[] = {"OpenProject", "SaveAs", "ExportImages"};
    for (const char* item : items) {
        SCOPED_TRACE(item);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        window->preview()->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        listener->events();
        reader->events();
        std::vector<HeardEvent> heard;
        QString landed;
        QTimer closer;
        closer.setInterval(50);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!panel || !panel->isActiveWindow() || !QApplication::focusWidget())
                return;
            closer.stop();
            // A moment for the focus of the keys' landing place, told after the dialog's own.
            QTest::qWait(200);
            heard = reader->events();
            landed = kxtest::lastFocusHeard(heard);
            kxtest::Census census;
            kxtest::censusOfFocusLanding(heard, kxtest::focusedPart(QApplication::focusWidget()), census);
            EXPECT_TRUE(kxtest::noFaults(QString::fromLatin1(item), census)) << kxtest::listed(heard).toStdString();
            // What the listener heard while the dialog was there to ask about: every focus came from an object
            // that still was.
            const std::vector<HeardEvent> listened = listener->events();
            for (const HeardEvent& event : listened)
                EXPECT_FALSE(event.type.startsWith(QLatin1String("focus:")) && event.sourceRole == QLatin1String("(gone)"))
                    << "a focus on an object gone:\n" << kxtest::listed(listened).toStdString();
            panel->reject();
        });
        closer.start();
        window->findChild<QAction*>(QString::fromLatin1(item))->trigger();
        ASSERT_FALSE(landed.isEmpty()) << "no file dialog came";
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == window->preview(); }));
    }
}

// Commands that bring the keys to the page from a control of the side panels, which the page's new state hides
// (Ctrl+Shift+T from the page setup's Page Size, pressed on the desktop; Add Page from the text inspector's
// Font, the template taken with Return): the one focus heard is the page or what is picked on it, never a
// control on the keys' way there.
TEST_F(FocusLanding, TheKeysGoToThePageWithoutStopsOnTheWay) {
    KX_REQUIRE_TOOLS("xdotool");
    kxtest::ChooserHost chooser([] { return std::unique_ptr<KXTemplateChooser>(KXTemplateWindowController::templateWC()); });
    auto window = openActiveWindow();
    const QString canvas = kxtest::ScreenReader::pathOf(QAccessible::queryAccessibleInterface(window->preview()));
    // Every focus heard is the page's or one of its objects'.
    const auto onThePage = [&](const std::vector<HeardEvent>& heard) {
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(window->preview());
        QStringList elsewhere;
        for (const HeardEvent& event : heard) {
            if (!event.type.startsWith(QLatin1String("focus:")) || event.sourcePath == canvas)
                continue;
            bool object = false;
            for (int i = 0; i < page->childCount(); ++i)
                object = object || kxtest::ScreenReader::pathOf(page->child(i)) == event.sourcePath;
            if (!object)
                elsewhere << event.sourceRole + u' ' + event.sourceName;
        }
        return elsewhere.join(QStringLiteral(", ")).toStdString();
    };
    {
        SCOPED_TRACE("Ctrl+Shift+T");
        QWidget* size = window->findChild<QWidget*>(QStringLiteral("pubPredefine"));
        ASSERT_TRUE(size && size->isVisible());
        size->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        listener->events();
        ASSERT_TRUE(kxtest::playXdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+t")}));
        kxtest::handOnHeldKeys();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page(*window)->graphs().size() == 1; }));
        QTest::qWait(100);
        const std::vector<HeardEvent> heard = listener->events();
        EXPECT_EQ(onThePage(heard), "") << kxtest::listed(heard).toStdString();
        EXPECT_EQ(QApplication::focusWidget(), window->preview());
    }
    {
        SCOPED_TRACE("Add Page");
        QWidget* font = window->findChild<QWidget*>(QStringLiteral("pubTextFamily"));
        ASSERT_TRUE(font && font->isVisible());
        font->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        window->findChild<QAction*>(QStringLiteral("AddPage"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return QApplication::focusWidget() && QApplication::focusWidget()->window()->objectName() == QLatin1String("TemplateWindow");
        }));
        QTest::qWait(100);
        listener->events();
        ASSERT_TRUE(kxtest::playXdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->project()->canvasCount() == 2 && QApplication::focusWidget() == window->preview(); }));
        QTest::qWait(100);
        const std::vector<HeardEvent> heard = listener->events();
        EXPECT_EQ(onThePage(heard), "") << kxtest::listed(heard).toStdString();
    }
}

}  // namespace
