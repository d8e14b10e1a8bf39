// What a screen reader hears of the page as objects come and go and the focus leaves them: each object
// added is told at the index the page holds it at (one by one, and all of a page switched to, at the switch),
// the page itself is told as the focus once no object has it any more (whichever way the object went), and a
// slider reads the number its field shows and steps from it.
#include "screen_reader_test.h"

#include "app/page_commands.h"
#include "model/background.h"
#include "model/stroke.h"
#include "platform/foundation/bundle.h"
#include "support/outside_tools.h"
#include "support/xdotool_input.h"

#include <QAction>
#include <QSlider>

#include <functional>

namespace {

using kxtest::Census;
using kxtest::HeardEvent;

// The additions to the page heard, as "index of the event / index the page holds the object at".
QStringList additionsTo(const std::vector<HeardEvent>& events, const QString& canvas) {
    QStringList told;
    for (const HeardEvent& event : events)
        if (event.type == QLatin1String("object:children-changed:add") && event.sourcePath == canvas)
            told << QStringLiteral("%1/%2").arg(event.detail1).arg(event.childIndex);
    return told;
}

// Whether a focus event told the page after the last one that told the object at `object`.
bool focusToldBackOnPage(const std::vector<HeardEvent>& events, const QString& canvas, const QString& object) {
    bool onPage = false;
    for (const HeardEvent& event : events)
        if (event.type.startsWith(QLatin1String("focus:")) && event.sourcePath == canvas)
            onPage = true;
        else if (event.type.startsWith(QLatin1String("focus:")) && event.sourcePath == object)
            onPage = false;
    return onPage;
}

class PageEvents : public kxtest::ScreenReaderTest {
protected:
    QString canvasPath(KXMainWindow& window) {
        return kxtest::ScreenReader::pathOf(QAccessible::queryAccessibleInterface(window.preview()));
    }
    QString objectPath(KXMainWindow& window, int index) {
        QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(window.preview());
        return kxtest::ScreenReader::pathOf(canvas ? canvas->child(index) : nullptr);
    }
    // A click at a point of the page (page coordinates, y up).
    static void clickPage(KXMainWindow& window, double x, double y) {
        KXPreview& view = *window.preview();
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, view.viewPointForPagePoint(kx::Point(x, y)).toPoint());
        QApplication::processEvents();
    }
    static void clickObject(KXMainWindow& window, const KXGraph& graph) {
        const kx::Rect frame = graph.frameRect();
        clickPage(window, frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2);
    }
};

// Objects inserted one by one, and every object of the page switched to, are told at their own indexes;
// the first Tab onto the page after a switch tells no change of its objects.
TEST_F(PageEvents, ObjectsAreToldWhereThePageHoldsThem) {
    auto window = openActiveWindow();
    const QString canvas = canvasPath(*window);
    reader->events();
    fillPage(*window);
    std::vector<HeardEvent> heard = reader->events();
    EXPECT_EQ(additionsTo(heard, canvas), (QStringList{"0/0", "1/1", "2/2", "3/3"})) << kxtest::listed(heard).toStdString();

    window->pageCommands()->duplicatePage();
    QApplication::processEvents();
    ASSERT_EQ(window->project()->canvasCount(), 2);
    ASSERT_EQ(window->project()->currentIndex(), 1);
    reader->events();
    ASSERT_TRUE(window->switchCanvasToIndex(0));
    heard = reader->events();
    EXPECT_EQ(additionsTo(heard, canvas), (QStringList{"0/0", "1/1", "2/2", "3/3"})) << kxtest::listed(heard).toStdString();

    window->preview()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    reader->events();
    kxtest::pressKey(window->preview(), Qt::Key_Tab);
    heard = reader->events();
    EXPECT_EQ(additionsTo(heard, canvas), QStringList()) << kxtest::listed(heard).toStdString();
    EXPECT_TRUE(reader->misplacedChildren().isEmpty());
}

// The focus back on the page, told, whichever way the object that had it went.
TEST_F(PageEvents, ThePageIsToldAsTheFocusOnceNoObjectHasIt) {
    auto window = openActiveWindow();
    fillPage(*window);
    window->pageCommands()->duplicatePage();
    ASSERT_TRUE(window->switchCanvasToIndex(0));
    const QString canvas = canvasPath(*window);
    const auto triggered = [&](const char* name) {
        return [&window, name] {
            for (QAction* action : window->findChildren<QAction*>(QString::fromLatin1(name)))
                if (action->isEnabled()) {
                    action->trigger();
                    return;
                }
            ADD_FAILURE() << "no " << name << " to choose";
        };
    };
    const struct {
        const char* road;
        std::function<void()> go;
    } roads[] = {
        {"a click on the empty page", [&] { clickPage(*window, 1, 1); }},
        {"Delete", [&] { kxtest::pressKey(window->preview(), Qt::Key_Delete); }},
        {"Backspace", [&] { kxtest::pressKey(window->preview(), Qt::Key_Backspace); }},
        {"Edit > Cut", triggered("Cut")},
        {"Edit > Select All", triggered("SelectAll")},
        {"Edit > Undo of the insertion",
         [&] {
             triggered("InsertText")();
             QApplication::processEvents();
             triggered("Undo")();
         }},
        {"another page", [&] { window->switchCanvasToIndex(1); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        ASSERT_TRUE(window->switchCanvasToIndex(0));
        window->preview()->setFocus(Qt::MouseFocusReason);
        clickObject(*window, *page(*window)->graphs()[3]);
        ASSERT_EQ(window->preview()->selectedGraphs().size(), 1u);
        const QString object = objectPath(*window, 3);
        reader->events();
        road.go();
        QApplication::processEvents();
        const std::vector<HeardEvent> heard = reader->events();
        ASSERT_EQ(QApplication::focusWidget(), window->preview());
        EXPECT_TRUE(focusToldBackOnPage(heard, canvas, object)) << kxtest::listed(heard).toStdString();
        // Nothing on the page reads as focused but the page.
        Census census;
        censusOfTree(reader->window(window.get()), census);
        EXPECT_TRUE(census.staleFocus.isEmpty()) << census.staleFocus.join(u'\n').toStdString();
        // What went comes back for the next road.
        while (page(*window)->graphs().size() < 4 && page(*window)->undoManager().canUndo())
            page(*window)->undoManager().undo();
        ASSERT_EQ(page(*window)->graphs().size(), 4u);
    }
    EXPECT_TRUE(reader->complaints().isEmpty()) << reader->complaints().join(u'\n').toStdString();
}

// Objects removed by the keys while the keys are elsewhere (Ctrl+A on the page, Tab on to the Pages button,
// then Delete or Ctrl+X, from the desktop): the keys go back to the page, and the page is heard as the focus
// after the removals, so that a listener knows where the keys are and what the page holds now.
TEST_F(PageEvents, ObjectsRemovedFromElsewhereBringTheKeysBackToThePage) {
    KX_REQUIRE_TOOLS("xdotool");
    auto window = openActiveWindow();
    fillPage(*window);
    for (const char* removal : {"Delete", "ctrl+x"}) {
        SCOPED_TRACE(removal);
        window->preview()->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        for (const char* key : {"ctrl+a", "Tab"}) {
            ASSERT_TRUE(kxtest::playXdotool({QStringLiteral("key"), QString::fromLatin1(key)}));
            kxtest::handOnHeldKeys();
        }
        ASSERT_NE(QApplication::focusWidget(), window->preview());
        ASSERT_EQ(window->preview()->selectedGraphs().size(), 4u);
        listener->events();
        ASSERT_TRUE(kxtest::playXdotool({QStringLiteral("key"), QString::fromLatin1(removal)}));
        kxtest::handOnHeldKeys();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page(*window)->graphs().empty(); }));
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), window->preview());
        const std::vector<HeardEvent> heard = listener->events();
        const QString pageName = QAccessible::queryAccessibleInterface(window->preview())->text(QAccessible::Name);
        EXPECT_EQ(kxtest::lastFocusHeard(heard), QStringLiteral("canvas ") + pageName) << kxtest::listed(heard).toStdString();
        while (page(*window)->graphs().size() < 4 && page(*window)->undoManager().canUndo())
            page(*window)->undoManager().undo();
        ASSERT_EQ(page(*window)->graphs().size(), 4u);
    }
}

// A slider reads what its field shows: the photo border's width of 12 points 120, beyond the slider's usual
// range, and a fill's angle the angle, where the slider runs turned against it.
TEST_F(PageEvents, ASliderReadsTheNumberItsFieldShows) {
    auto window = openActiveWindow();
    fillPage(*window);
    // With `graph` picked, no slider off its field, and the slider of that name reads `value`.
    const auto expectSlider = [&](const std::shared_ptr<KXGraph>& graph, const QString& name, double value) {
        window->preview()->setSelectedGraphs({graph});
        QApplication::processEvents();
        Census census;
        const kxtest::Heard heard = reader->window(window.get());
        censusOfTree(heard, census);
        EXPECT_TRUE(census.offValue.isEmpty()) << census.offValue.join(u'\n').toStdString();
        const kxtest::Heard* slider = heard.find(name, QStringLiteral("slider"));
        ASSERT_NE(slider, nullptr) << name.toStdString();
        EXPECT_EQ(slider->value, value) << name.toStdString();
    };
    const std::shared_ptr<KXGraph> photo = page(*window)->graphs()[0];
    photo->stroke()->setWidth(12);
    photo->setStrokeEnabled(true);
    expectSlider(photo, QStringLiteral("Width"), 120);

    const std::shared_ptr<KXGraph> rectangle = page(*window)->graphs()[3];
    ASSERT_NE(rectangle->background(), nullptr);
    rectangle->setFillEnabled(true);
    rectangle->background()->setFillType(KXFillTypeColor);
    rectangle->background()->setColorType(KXColorTypeGradient);
    rectangle->background()->setFillAngle(30);
    expectSlider(rectangle, QStringLiteral("Angle"), 30);
}

// A border that a template stored wider than the Width slider goes (120 against 0 to 100) is read as it is,
// and the slider's keys, pressed on the desktop, step from it: Right, away from the range, leaves it and says
// nothing; each Left takes a tenth of a point off, read and told as the number it comes to.
TEST_F(PageEvents, TheKeysOfASliderStepFromAValueBeyondItsRange) {
    KX_REQUIRE_TOOLS("xdotool");
    auto window = openActiveWindow();
    fillPage(*window);
    const std::shared_ptr<KXGraph> photo = page(*window)->graphs()[0];
    photo->stroke()->setWidth(12);
    photo->setStrokeEnabled(true);
    window->preview()->setSelectedGraphs({photo});
    QApplication::processEvents();
    QSlider* width = nullptr;
    for (QSlider* slider : window->findChild<QWidget*>(QStringLiteral("borderView"))->findChildren<QSlider*>())
        if (slider->accessibleName() == kx::localized("Width"))
            width = slider;
    ASSERT_TRUE(width && width->isVisible());
    width->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QString path = kxtest::ScreenReader::pathOf(QAccessible::queryAccessibleInterface(width));
    const auto valueRead = [&] {
        const kxtest::Heard heard = reader->window(window.get());
        const std::function<double(const kxtest::Heard&)> find = [&](const kxtest::Heard& object) -> double {
            if (object.path == path)
                return object.value;
            for (const kxtest::Heard& child : object.children)
                if (const double value = find(child); value >= 0)
                    return value;
            return -1;
        };
        return find(heard);
    };
    ASSERT_EQ(valueRead(), 120);
    listener->events();
    const struct {
        const char* key;
        double read;
    } presses[] = {{"Right", 120}, {"Left", 119}, {"Left", 118}, {"Right", 118}};
    double before = 120;
    for (const auto& press : presses) {
        SCOPED_TRACE(press.key);
        ASSERT_TRUE(kxtest::playXdotool({QStringLiteral("key"), QString::fromLatin1(press.key)}));
        kxtest::handOnHeldKeys();
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(photo->stroke()->width(), press.read / 10);
        EXPECT_EQ(valueRead(), press.read);
        const std::vector<HeardEvent> heard = listener->events();
        int told = 0;
        for (const HeardEvent& event : heard)
            if (event.sourcePath == path && event.type.startsWith(QLatin1String("object:property-change:accessible-value")))
                ++told;
        if (press.read == before)
            EXPECT_EQ(told, 0) << kxtest::listed(heard).toStdString();
        else
            EXPECT_GE(told, 1) << kxtest::listed(heard).toStdString();
        before = press.read;
    }
}

}  // namespace
