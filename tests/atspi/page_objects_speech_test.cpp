// The objects on the page as a screen reader hears them: Tab, a click and the arrow keys that pick an object
// are told by a focus event on the object itself (its name and role spoken), picking and letting go by its
// selected state, an object inserted or deleted by a change of the page's children that the AT-SPI library
// takes (no invalid signal), and a text object reads as text with its words as its text.
#include "screen_reader_test.h"

#include <QAction>

#include <algorithm>

namespace {

using kxtest::HeardEvent;

// The events of `type` (a prefix) from the object at `path`.
int countOf(const std::vector<HeardEvent>& events, const QString& type, const QString& path, int detail1 = -1) {
    int count = 0;
    for (const HeardEvent& event : events)
        if (event.type.startsWith(type) && (path.isEmpty() || event.sourcePath == path) &&
            (detail1 < 0 || event.detail1 == detail1))
            ++count;
    return count;
}

using kxtest::lastFocusHeard;

class PageObjectsSpeech : public kxtest::ScreenReaderTest {
protected:
    QString pathOfObject(KXMainWindow& window, int index) {
        QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(window.preview());
        return kxtest::ScreenReader::pathOf(canvas ? canvas->child(index) : nullptr);
    }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        kxtest::pressKey(key, modifiers);
    }
};

// Tab through the page's four objects: each is spoken as the focus by its name and role, and its picking is
// told by its selected state.
TEST_F(PageObjectsSpeech, TabOnThePageSpeaksEachObject) {
    auto window = openActiveWindow();
    fillPage(*window);
    window->preview()->setFocus(Qt::MouseFocusReason);
    window->preview()->deselectAllGraphs();
    QApplication::processEvents();
    reader->events();
    QStringList spoken;
    for (int i = 0; i < 4; ++i) {
        press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), window->preview());
        ASSERT_EQ(window->preview()->selectedGraphs().size(), 1u);
        const KXCanvas::GraphList graphs = page(*window)->graphs();
        const int index = int(std::find(graphs.begin(), graphs.end(), window->preview()->selectedGraphs().front()) -
                              graphs.begin());
        const std::vector<HeardEvent> heard = reader->events();
        const QString path = pathOfObject(*window, index);
        EXPECT_EQ(countOf(heard, QStringLiteral("focus:"), path), 1) << kxtest::listed(heard).toStdString();
        EXPECT_EQ(countOf(heard, QStringLiteral("object:state-changed:selected"), path, 1), 1)
            << kxtest::listed(heard).toStdString();
        spoken << lastFocusHeard(heard);
    }
    // Reading order as the page shows them: the calendar and the rectangle in the upper row (the page counts
    // up from its bottom edge), then the photo and the text.
    ASSERT_EQ(spoken.size(), 4);
    EXPECT_TRUE(spoken.at(0).startsWith(QLatin1String("table Calendar"))) << spoken.join(u'|').toStdString();
    EXPECT_EQ(spoken.at(1), QStringLiteral("image Shape Rectangle"));
    EXPECT_EQ(spoken.at(2), QStringLiteral("image Photo Beach.jpg"));
    EXPECT_EQ(spoken.at(3), QStringLiteral("text Text \u201cYour text here\u201d"));
    EXPECT_TRUE(reader->complaints().isEmpty()) << reader->complaints().join(u'\n').toStdString();
}

// A click that picks an object and the page taking the focus with an object picked speak the object too.
TEST_F(PageObjectsSpeech, AClickAndTheFocusComingBackSpeakThePickedObject) {
    auto window = openActiveWindow();
    fillPage(*window);
    KXPreview& view = *window->preview();
    view.setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    reader->events();
    const KXGraph& shape = *page(*window)->graphs()[3];
    const kx::Rect frame = shape.frameRect();
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier,
                      view.viewPointForPagePoint(kx::Point(frame.origin.x + frame.size.width / 2,
                                                           frame.origin.y + frame.size.height / 2))
                          .toPoint());
    std::vector<HeardEvent> heard = reader->events();
    EXPECT_EQ(lastFocusHeard(heard), QStringLiteral("image Shape Rectangle")) << kxtest::listed(heard).toStdString();

    // Away to the toolbar by F6 and back by Shift+F6: the page and then the object picked on it.
    press(Qt::Key_F6);
    press(Qt::Key_F6, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), &view);
    heard = reader->events();
    EXPECT_EQ(lastFocusHeard(heard), QStringLiteral("image Shape Rectangle")) << kxtest::listed(heard).toStdString();
}

// Inserting and deleting objects through the menus changes the page's children in signals the AT-SPI
// library takes; the added object is named in its event.
TEST_F(PageObjectsSpeech, InsertingAndDeletingAreToldInValidSignals) {
    auto window = openActiveWindow();
    const QString canvas = kxtest::ScreenReader::pathOf(QAccessible::queryAccessibleInterface(window->preview()));
    reader->events();
    window->findChild<QAction*>(QStringLiteral("InsertText"))->trigger();
    QApplication::processEvents();
    std::vector<HeardEvent> heard = reader->events();
    ASSERT_EQ(page(*window)->graphs().size(), 1u);
    const QString added = pathOfObject(*window, 0);
    int adds = 0;
    for (const HeardEvent& event : heard)
        adds += event.type == QLatin1String("object:children-changed:add") && event.sourcePath == canvas &&
                event.childPath == added;
    EXPECT_EQ(adds, 1) << kxtest::listed(heard).toStdString();

    QAction* remove = nullptr;
    for (QAction* item : window->findChildren<QAction*>())
        if (item->objectName() == QLatin1String("Delete") && item->isEnabled())
            remove = item;
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    QApplication::processEvents();
    heard = reader->events();
    EXPECT_TRUE(page(*window)->graphs().empty());
    EXPECT_EQ(countOf(heard, QStringLiteral("object:children-changed:remove"), canvas), 1)
        << kxtest::listed(heard).toStdString();
    // Undo brings it back, told as an addition.
    window->findChild<QAction*>(QStringLiteral("Undo"))->trigger();
    QApplication::processEvents();
    heard = reader->events();
    EXPECT_EQ(countOf(heard, QStringLiteral("object:children-changed:add"), canvas), 1)
        << kxtest::listed(heard).toStdString();
    EXPECT_TRUE(reader->complaints().isEmpty()) << reader->complaints().join(u'\n').toStdString();
}

// A text object reads as text: its role, and its words as its text.
TEST_F(PageObjectsSpeech, ATextObjectReadsAsItsWords) {
    auto window = openActiveWindow();
    window->addTextAction();
    QApplication::processEvents();
    const kxtest::Heard heard = reader->window(window.get());
    const kxtest::Heard* text = heard.find(QStringLiteral("Text \u201cYour text here\u201d"), QStringLiteral("text"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->hasText);
    EXPECT_EQ(text->text, QStringLiteral("Your text here"));
}

}  // namespace
