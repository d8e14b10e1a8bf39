// What a screen reader hears of the page as objects come and go and the focus leaves them: each object
// added is told at the index the page holds it at (one by one, and all of a page switched to, at the switch),
// the page itself is told as the focus once no object has it any more (whichever way the object went), and a
// slider reads the number its field shows.
#include "screen_reader_test.h"

#include "app/page_commands.h"
#include "model/background.h"
#include "model/stroke.h"

#include <QAction>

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

}  // namespace
