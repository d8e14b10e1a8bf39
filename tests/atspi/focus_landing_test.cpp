// Where a screen reader hears the focus land, road by road: no object that is hidden, or out of its list's
// sight, tells a focus change (a popover's list set to the photo or page just picked, a panel's list under
// another tab), and the last focus heard is the object the keys are on: the page or the object picked on it,
// the item of a list that takes the focus rather than the nameless list.
#include "screen_reader_test.h"

#include "images/image_effect_manager.h"
#include "library/template_window_controller.h"
#include "model/photo.h"
#include "model/shape.h"

#include <QAction>
#include <QToolBar>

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

}  // namespace
