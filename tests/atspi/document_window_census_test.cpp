// The document window as a screen reader hears it, in each state a person brings it to: the tree of every
// state (each interactive object named, with a role, a name that is more than one letter or a value, no two
// siblings with one name), Tab round the whole window with each focus change told, each value a Tab reaches
// changed by the arrow keys with the change told, and each tab of both side panels.
#include "screen_reader_test.h"

#include "controls/tab_bar.h"

#include <QAction>

#include <functional>

namespace {

using kxtest::Census;

// A click on the middle of the object on the canvas, as a person picks it.
void clickObject(KXMainWindow& window, const KXGraph& graph) {
    KXPreview& view = *window.preview();
    view.deselectAllGraphs();
    const kx::Rect frame = graph.frameRect();
    const QPointF middle = view.viewPointForPagePoint(
        kx::Point(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
    QApplication::processEvents();
}

struct SelectionState {
    const char* name;
    // The object picked by a click (an index of the page's objects), -1 for none, -2 for all of them.
    int picked;
};

const SelectionState kStates[] = {
    {"NothingSelected", -1}, {"Photo", 0}, {"Text", 1}, {"Calendar", 2}, {"Shape", 3}, {"SeveralObjects", -2},
};

class DocumentWindowCensus : public kxtest::ScreenReaderTest, public ::testing::WithParamInterface<SelectionState> {
protected:
    // The window with a filled page, in the state.
    std::unique_ptr<KXMainWindow> windowIn(const SelectionState& state) {
        auto window = openActiveWindow();
        fillPage(*window);
        if (state.picked >= 0)
            clickObject(*window, *page(*window)->graphs()[std::size_t(state.picked)]);
        else if (state.picked == -2)
            window->findChild<QAction*>(QStringLiteral("SelectAll"))->trigger();
        QApplication::processEvents();
        return window;
    }
};

// The tree of the state, and Tab round the window from the page.
TEST_P(DocumentWindowCensus, TreeAndTabRound) {
    auto window = windowIn(GetParam());
    Census census;
    const kxtest::Heard heard = reader->window(window.get());
    censusOfWindow(heard, QStringLiteral("document window"), census);
    censusOfWindowTree(heard, census);
    censusOfTabWalk(*reader, window->preview(), census);
    countComplaints(census);
    EXPECT_TRUE(noFaults(QString::fromLatin1(GetParam().name), census));
}

INSTANTIATE_TEST_SUITE_P(States, DocumentWindowCensus, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<SelectionState>& info) { return std::string(info.param.name); });

// Each tab of the left panel, and each tab of the right one with a photo picked (the most tabs).
TEST_F(DocumentWindowCensus, EachTabOfBothSidePanels) {
    auto window = windowIn(kStates[1]);
    Census all;
    const auto census = [&](KXTabbar* bar, const QString& side) {
        for (std::size_t i = 0; i < bar->tabButtons().size(); ++i) {
            if (!bar->tabButtons()[i]->isVisible())
                continue;
            bar->selectTabButtonAtIndex(std::int64_t(i));
            QApplication::processEvents();
            Census tab;
            censusOfWindowTree(reader->window(window.get()), tab);
            EXPECT_TRUE(noFaults(side + QStringLiteral(" tab %1").arg(i), tab));
            all.add(tab);
        }
    };
    census(window->tbResource(), QStringLiteral("left"));
    census(window->tbSetting(), QStringLiteral("right"));
    countComplaints(all);
    EXPECT_TRUE(noFaults(QStringLiteral("side panels"), all));
}

// With the keys in a field that scrolls (the text inspector's Text, reached by F6 and Tab from the page), the
// field reads as the focus, and nothing nameless inside it does.
TEST_F(DocumentWindowCensus, AScrollingFieldReadsAsTheFocusItself) {
    auto window = windowIn(kStates[2]);
    QWidget* field = window->findChild<QWidget*>(QStringLiteral("textView"));
    ASSERT_TRUE(field && field->isVisible());
    window->preview()->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 6 && !QApplication::focusWidget()->isAncestorOf(field) && QApplication::focusWidget() != field; ++i)
        kxtest::pressKey(Qt::Key_F6);
    for (int i = 0; i < 40 && QApplication::focusWidget() != field; ++i)
        kxtest::pressKey(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), field);
    Census census;
    censusOfWindowTree(reader->window(window.get()), census);
    EXPECT_TRUE(census.staleFocus.isEmpty()) << census.staleFocus.join(u'\n').toStdString();
}

}  // namespace
