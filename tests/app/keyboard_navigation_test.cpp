// The document window from the keyboard alone: Tab and Shift+Tab go round every region of the window in
// reading order and back, F6 and Shift+F6 jump between the regions, the custom controls take the focus and
// act from keys, the inspector's text field leaves Tab to the focus, Tab on the page steps through its
// objects, and no two menu items share a shortcut. Keys are pressed on the focused widget, as a person's are.
#include "app_test_support.h"

#include "app/main_window.h"
#include "canvas/canvas_view.h"
#include "controls/color_well.h"
#include "controls/tab_bar.h"
#include "inspectors/setting_view_controller.h"
#include "inspectors/text_view_controller.h"
#include "model/canvas.h"
#include "model/graph.h"
#include "model/shape.h"
#include "model/text/advanced_text.h"
#include "platform/foundation/undo_manager.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <vector>

namespace {

using kxtest::WindowTest;

// The window's regions, in the reading order Tab goes through them.
const QStringList kRegionOrder = {QStringLiteral("toolbar"),       QStringLiteral("resource tabs"),
                                  QStringLiteral("resource panel"), QStringLiteral("page"),
                                  QStringLiteral("page buttons"),   QStringLiteral("settings tabs"),
                                  QStringLiteral("settings panel")};

// The region of the window a widget is in, by the window's own parts; "outside" for any other widget.
QString regionOf(const KXMainWindow& window, const QWidget* widget) {
    const std::pair<const QWidget*, int> parts[] = {
        {window.toolbar(), 0},    {window.tbResource(), 1},    {window.resourceView(), 2}, {window.scrollArea(), 3},
        {window.bottomMidView(), 4}, {window.tbSetting(), 5}, {window.settingView(), 6}};
    for (const auto& [part, index] : parts)
        if (widget && (part == widget || part->isAncestorOf(widget)))
            return kRegionOrder[index];
    return QStringLiteral("outside");
}

// A stop as the report lists it: its region and what it is.
QString describe(const KXMainWindow& window, const QWidget* widget) {
    if (!widget)
        return QStringLiteral("(none)");
    QString what = widget->objectName();
    if (what.isEmpty())
        what = QString::fromLatin1(widget->metaObject()->className());
    return regionOf(window, widget) + u':' + what;
}

// The regions from the page on round the window, forwards (Tab, F6) or backwards (Shift+Tab, Shift+F6),
// ending on the page.
QStringList roundFromThePage(bool forward) {
    if (forward)
        return kRegionOrder.mid(4) + kRegionOrder.mid(0, 4);
    QStringList round;
    for (qsizetype i = 2; i >= 0; --i)
        round << kRegionOrder[i];
    for (qsizetype i = kRegionOrder.size() - 1; i >= 4; --i)
        round << kRegionOrder[i];
    return round << QStringLiteral("page");
}

// Runs of the same region collapsed to one: the regions in the order they were reached.
QStringList collapsed(const QStringList& regions) {
    QStringList runs;
    for (const QString& region : regions)
        if (runs.isEmpty() || runs.back() != region)
            runs << region;
    return runs;
}

// The words of every text object of the page, in page order.
QStringList textsOf(const KXCanvas& page) {
    QStringList texts;
    for (const auto& graph : page.graphs())
        if (auto* shape = dynamic_cast<KXShape*>(graph.get()); shape && shape->text())
            if (auto* text = dynamic_cast<KXAdvancedText*>(shape->text()))
                texts << text->textStorage().string();
    return texts;
}

class KeyboardNavigationTest : public WindowTest {
protected:
    std::unique_ptr<KXMainWindow> openActiveWindow() {
        auto window = openWindow();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }
    // Presses the key on the widget that has the focus now.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
        QApplication::processEvents();
    }
    // Presses Tab (Shift+Tab going back) from the page until the focus comes back to the page from
    // elsewhere, at most `limit` times; the widgets the focus was on after each press.
    static std::vector<QWidget*> tabRound(KXMainWindow& window, bool forward, int limit = 300) {
        std::vector<QWidget*> visited;
        bool left = false;
        for (int i = 0; i < limit; ++i) {
            press(forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget* focus = QApplication::focusWidget();
            visited.push_back(focus);
            if (focus != window.preview())
                left = true;
            else if (left)
                break;
        }
        return visited;
    }
};

// Tab from the page goes through every region in reading order and comes back to the page; Shift+Tab goes
// the same way backwards; no key lands in the document (its texts and undo steps stay as they were).
TEST_F(KeyboardNavigationTest, TabGoesRoundEveryRegionInReadingOrderAndChangesNothing) {
    const struct {
        const char* state;
        bool withText;
    } cases[] = {{"nothing selected", false}, {"a text selected", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        auto window = openActiveWindow();
        if (c.withText) {
            window->addTextAction();
            QApplication::processEvents();
            ASSERT_EQ(window->preview()->selectedGraphs().size(), 1u);
        }
        KXCanvas* p = page(*window);
        // Steps group by event as in the running program, so that any change a key makes is an undo step.
        p->undoManager().setGroupsByEvent(true);
        p->undoManager().removeAllActions();
        const QStringList textsBefore = textsOf(*p);
        window->preview()->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();

        for (const bool forward : {true, false}) {
            SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
            const std::vector<QWidget*> visited = tabRound(*window, forward);
            QStringList regions, stops;
            for (QWidget* widget : visited) {
                regions << regionOf(*window, widget);
                stops << describe(*window, widget);
            }
            if (std::getenv("KX_SHOW_TAB_ORDER"))
                std::cout << c.state << (forward ? " Tab: " : " Shift+Tab: ") << stops.join(QStringLiteral(", ")).toStdString()
                          << "\n";
            ASSERT_FALSE(visited.empty());
            EXPECT_EQ(visited.back(), window->preview()) << "Tab never came back to the page: "
                                                         << stops.join(QStringLiteral(", ")).toStdString();
            // From the page on round the window and back to the page, every region once.
            const QStringList expected = roundFromThePage(forward);
            QStringList reached = collapsed(regions);
            // The page's own object steps come first when it has objects.
            if (!reached.isEmpty() && reached.front() == QLatin1String("page"))
                reached.removeFirst();
            EXPECT_EQ(reached, expected) << stops.join(QStringLiteral(", ")).toStdString();
        }
        EXPECT_EQ(textsOf(*p), textsBefore);
        EXPECT_FALSE(p->undoManager().canUndo()) << "a key changed the page: " << p->undoManager().undoActionName().toStdString();
    }
}

// F6 goes to the next region, Shift+F6 to the previous one, round the window.
TEST_F(KeyboardNavigationTest, F6AndShiftF6MoveBetweenTheRegions) {
    auto window = openActiveWindow();
    window->preview()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    QStringList forward, backward;
    for (qsizetype i = 0; i < kRegionOrder.size(); ++i) {
        press(Qt::Key_F6);
        forward << regionOf(*window, QApplication::focusWidget());
    }
    EXPECT_EQ(forward, roundFromThePage(true));
    for (qsizetype i = 0; i < kRegionOrder.size(); ++i) {
        press(Qt::Key_F6, Qt::ShiftModifier);
        backward << regionOf(*window, QApplication::focusWidget());
    }
    EXPECT_EQ(backward, roundFromThePage(false));

    // A hidden side panel is passed over.
    window->showHideResourcePanel();
    QStringList withoutLeft;
    for (qsizetype i = 0; i < kRegionOrder.size() - 2; ++i) {
        press(Qt::Key_F6);
        withoutLeft << regionOf(*window, QApplication::focusWidget());
    }
    EXPECT_EQ(withoutLeft, (QStringList{QStringLiteral("page buttons"), QStringLiteral("settings tabs"),
                                        QStringLiteral("settings panel"), QStringLiteral("toolbar"),
                                        QStringLiteral("page")}));
}

// Once the keyboard moves the focus, the page shows a ring round the part of it on screen while it has the
// focus, and none while another control has it.
TEST_F(KeyboardNavigationTest, ThePageShowsItsFocusOnceTheKeyboardMovesIt) {
    auto window = openActiveWindow();
    QWidget* ring = window->scrollArea()->viewport()->findChild<QWidget*>(QStringLiteral("focusRing"));
    ASSERT_NE(ring, nullptr);
    window->preview()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(ring->isVisible()) << "a click alone shows no ring";
    press(Qt::Key_F6);
    EXPECT_FALSE(ring->isVisible());
    press(Qt::Key_F6, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), window->preview());
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->geometry(), window->scrollArea()->viewport()->rect());
    // Drawn in the highlight colour along the edge of the visible page area.
    const QImage shown = window->grab().toImage();
    const QPoint edge = window->scrollArea()->viewport()->mapTo(window.get(), QPoint(window->scrollArea()->viewport()->width() / 2, 0));
    EXPECT_EQ(QColor(shown.pixel(edge)).rgb() & 0xffffff,
              window->preview()->palette().color(QPalette::Active, QPalette::Highlight).rgb() & 0xffffff);
}

// On the page Tab selects the objects one by one in reading order (rows from the top, left to right),
// Shift+Tab goes back, and Tab on the last object moves on to the next region.
TEST_F(KeyboardNavigationTest, TabOnThePageStepsThroughTheObjectsInReadingOrder) {
    auto window = openActiveWindow();
    KXCanvas* p = page(*window);
    // Added out of reading order: lower right, upper right, upper left.
    const kx::Rect places[] = {{0.55, 0.6, 0.3, 0.2}, {0.55, 0.1, 0.3, 0.2}, {0.1, 0.1, 0.3, 0.2}};
    std::vector<std::shared_ptr<KXGraph>> added;
    p->undoManager().beginUndoGrouping();
    for (const kx::Rect& place : places) {
        auto shape = std::make_shared<KXShape>();
        shape->setText(nullptr);
        p->addGraph(shape);
        shape->setRelativeRect(place);
        added.push_back(shape);
    }
    p->undoManager().endUndoGrouping();
    p->undoManager().setGroupsByEvent(true);
    p->undoManager().removeAllActions();
    // Reading order as seen in the view: by the top edge on screen, then the left edge.
    std::vector<std::shared_ptr<KXGraph>> reading = added;
    const auto viewTopLeft = [&](const std::shared_ptr<KXGraph>& graph) {
        const kx::Rect frame = graph->frameRect();
        const QPointF a = window->preview()->viewPointForPagePoint(frame.origin);
        const QPointF b = window->preview()->viewPointForPagePoint(
            {frame.origin.x + frame.size.width, frame.origin.y + frame.size.height});
        return QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y()));
    };
    std::sort(reading.begin(), reading.end(), [&](const auto& a, const auto& b) {
        const QPointF pa = viewTopLeft(a), pb = viewTopLeft(b);
        return std::abs(pa.y() - pb.y()) > 1 ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    ASSERT_NE(reading, added);

    window->preview()->setFocus(Qt::MouseFocusReason);
    window->preview()->deselectAllGraphs();
    QApplication::processEvents();
    for (const auto& expected : reading) {
        press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), window->preview());
        ASSERT_EQ(window->preview()->selectedGraphs(), KXCanvas::GraphList{expected});
    }
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(window->preview()->selectedGraphs(), KXCanvas::GraphList{reading[1]});
    press(Qt::Key_Tab);
    EXPECT_EQ(window->preview()->selectedGraphs(), KXCanvas::GraphList{reading[2]});
    press(Qt::Key_Tab);
    EXPECT_EQ(regionOf(*window, QApplication::focusWidget()), QStringLiteral("page buttons"));

    // Coming back by Shift+Tab starts at the last object, then steps back.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), window->preview());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(window->preview()->selectedGraphs(), KXCanvas::GraphList{reading[1]});
    EXPECT_FALSE(p->undoManager().canUndo()) << "a key changed the page: " << p->undoManager().undoActionName().toStdString();
}

// In the inspector's text field Tab and Shift+Tab move the focus on and back, and only Ctrl+Tab types a tab.
TEST_F(KeyboardNavigationTest, TheTextFieldLeavesTabToTheFocusAndTypesATabOnCtrlTab) {
    auto window = openActiveWindow();
    window->addTextAction();
    QApplication::processEvents();
    window->tbSetting()->selectTabButtonAtIndex(KXSettingTagProperty);
    KXTextViewController* inspector = window->textInspector();
    ASSERT_NE(inspector, nullptr);
    QPlainTextEdit* field = inspector->textView();
    ASSERT_TRUE(field->isVisibleTo(window.get()));
    KXCanvas* p = page(*window);
    const QStringList before = textsOf(*p);
    const QString typedBefore = field->toPlainText();

    field->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    press(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), field);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->toPlainText(), typedBefore);
    EXPECT_EQ(textsOf(*p), before);

    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->toPlainText().count(u'\t'), typedBefore.count(u'\t') + 1);
}

// The side panels' tab bars are one Tab stop each (the selected tab); the arrows choose the next tab and
// Space or Return the focused one; the focused tab is drawn with a ring.
TEST_F(KeyboardNavigationTest, TheTabBarsTakeTheFocusAndChooseTabsFromTheKeys) {
    auto window = openActiveWindow();
    KXTabbar* bar = window->tbResource();
    const auto& buttons = bar->tabButtons();
    ASSERT_EQ(buttons.size(), 4u);
    int stops = 0;
    for (KXTabButton* button : buttons)
        stops += (button->focusPolicy() & Qt::TabFocus) ? 1 : 0;
    EXPECT_EQ(stops, 1);
    buttons.front()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage unfocusedLook = [&] {
        buttons[1]->clearFocus();
        return buttons[1]->grab().toImage();
    }();
    buttons.front()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), buttons[1]);
    EXPECT_EQ(bar->indexOfSelectedTabButton(), 1);
    EXPECT_EQ(window->resourceTabIndex(), 1);
    EXPECT_NE(buttons[1]->grab().toImage(), unfocusedLook) << "no focus ring";
    press(Qt::Key_End);
    EXPECT_EQ(bar->indexOfSelectedTabButton(), 3);
    press(Qt::Key_Left);
    EXPECT_EQ(bar->indexOfSelectedTabButton(), 2);
    EXPECT_TRUE(buttons[2]->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(buttons[0]->focusPolicy() & Qt::TabFocus);
}

// A colour well is reached by Tab and its colour chosen from the keys: Space opens the swatches on the
// well's colour, the arrows move, Return takes the swatch's colour and gives the keys back to the well.
TEST_F(KeyboardNavigationTest, AColourIsChosenFromTheKeys) {
    auto window = openActiveWindow();
    auto* well = new kx::controls::KXColorWell(window->settingView());
    well->setGeometry(10, 10, 60, 22);
    well->show();
    EXPECT_TRUE(well->focusPolicy() & Qt::TabFocus);
    const QColor first = well->colorPickerView()->matrix()->colors().at(0);
    well->setColor(first);
    well->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    press(Qt::Key_Space);
    ASSERT_TRUE(well->popupWindowIsVisible());
    auto* matrix = well->colorPickerView()->matrix();
    EXPECT_EQ(QApplication::focusWidget(), matrix);
    EXPECT_EQ(matrix->keySwatch(), 0);
    press(Qt::Key_Right);
    press(Qt::Key_Down);
    const int chosen = 1 + matrix->columns();
    EXPECT_EQ(matrix->keySwatch(), chosen);
    press(Qt::Key_Return);
    EXPECT_FALSE(well->popupWindowIsVisible());
    EXPECT_EQ(well->color(), matrix->colors().at(std::size_t(chosen)));
    EXPECT_EQ(QApplication::focusWidget(), well);
    delete well;
}

// Every command of the window's menus has its own keys: no two items share a shortcut, and the insert and
// tool commands take no key a standard command uses; each shows its shortcut in its menu.
TEST_F(KeyboardNavigationTest, MenuShortcutsAreUniqueAndTheToolsHaveTheirs) {
    auto window = openWindow();
    std::map<QString, QStringList> owners;
    const auto collect = [&](const auto& self, const QMenu* menu) -> void {
        for (QAction* action : menu->actions()) {
            if (action->menu()) {
                self(self, action->menu());
                continue;
            }
            for (const QKeySequence& keys : action->shortcuts())
                owners[keys.toString(QKeySequence::PortableText)] << action->objectName();
        }
    };
    for (QAction* title : window->menuBar()->actions())
        if (title->menu())
            collect(collect, title->menu());
    for (const QShortcut* shortcut : window->findChildren<QShortcut*>())
        owners[shortcut->key().toString(QKeySequence::PortableText)] << shortcut->objectName();
    for (const auto& [keys, names] : owners) {
        QStringList distinct = names;
        distinct.removeDuplicates();
        EXPECT_EQ(distinct.size(), 1) << keys.toStdString() << " is taken by " << names.join(u',').toStdString();
    }

    QList<QKeySequence> standard;
    for (int key = QKeySequence::UnknownKey + 1; key < 200; ++key)
        standard += QKeySequence::keyBindings(QKeySequence::StandardKey(key));
    const char* tools[] = {"InsertPhoto", "InsertText", "InsertCalendar", "InsertShapePicker", "PenTool", "CropAction"};
    for (const char* name : tools) {
        SCOPED_TRACE(name);
        QAction* action = window->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr);
        ASSERT_FALSE(action->shortcut().isEmpty());
        EXPECT_FALSE(standard.contains(action->shortcut())) << action->shortcut().toString().toStdString();
        bool inMenu = false;
        for (QObject* object : action->associatedObjects())
            inMenu = inMenu || qobject_cast<QMenu*>(object);
        EXPECT_TRUE(inMenu);
    }
}

}  // namespace
