// What a screen reader finds in the application's windows, read through Qt's accessibility interfaces as an
// assistive technology reads them: every control a person can use has a role and a name that says what it is
// for (not one letter, not the value it shows), no two controls read alike, no description repeats its name,
// the parts the program draws itself (segments, arrows, colour wells, the objects on the page) are in the
// tree, and the main controls carry the names a person sees next to them. The windows are walked in the states
// a person brings them to: nothing selected, one object of each kind picked on the canvas, everything picked
// with Select All, each tab of both side panels; the template chooser, the welcome, preferences and export
// windows, and the popovers.
#include "app/export_view_controller.h"
#include "app/main_window.h"
#include "app/preferences_window.h"
#include "app/app_delegate.h"
#include "app/welcome_window.h"
#include "app_test_support.h"
#include "canvas/canvas_view.h"
#include "canvas/view_events.h"
#include "controls/color_names.h"
#include "controls/color_well.h"
#include "controls/popup_window.h"
#include "controls/segmented_control.h"
#include "controls/stepper.h"
#include "controls/tab_bar.h"
#include "library/shape_palette.h"
#include "library/template_window_controller.h"
#include "model/canvas.h"
#include "model/graph.h"
#include "platform/foundation/user_defaults.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <vector>

namespace {

// Roles a person acts on.
bool isInteractiveRole(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::EditableText:
    case QAccessible::PageTab:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Cell:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
    case QAccessible::ColorChooser:
        return true;
    default:
        return false;
    }
}

// A widget the program draws itself and a person clicks: a leaf of the widget tree that is neither a label,
// a line nor a bare container, and is of the program's own classes.
bool isCustomControl(const QWidget* widget) {
    if (!widget || qobject_cast<const QLabel*>(widget) || qobject_cast<const QScrollBar*>(widget))
        return false;
    const QString className = QString::fromLatin1(widget->metaObject()->className());
    if (!className.contains(QLatin1String("KX")))
        return false;
    for (const QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            return false;
    return widget->focusPolicy() != Qt::NoFocus || widget->testAttribute(Qt::WA_Hover) ||
           widget->hasMouseTracking() || className.contains(QLatin1String("Button")) ||
           className.contains(QLatin1String("Well")) || className.contains(QLatin1String("Stepper")) ||
           className.contains(QLatin1String("Segmented")) || className.contains(QLatin1String("Preview"));
}

// A name says something when it holds a letter or a digit: "⬆", "✕" or "" say nothing.
bool saysSomething(const QString& name) {
    for (const QChar c : name)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

// A name that only stands for a word ("X", "B") or only repeats what the control shows ("JPG", "120"): the
// listener hears the value and not what it is of. Items of a list or menu are their values.
bool isVague(QAccessibleInterface* iface, const QString& name) {
    int letters = 0;
    for (const QChar c : name)
        letters += c.isLetterOrNumber() ? 1 : 0;
    if (letters == 1)
        return true;
    switch (iface->role()) {
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Cell:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
        return false;
    default:
        break;
    }
    bool number = false;
    name.toDouble(&number);
    return number || name == iface->text(QAccessible::Value);
}

QString describe(QAccessibleInterface* iface) {
    const QObject* object = iface->object();
    QString what = QStringLiteral("%1 \"%2\" (role %3")
                       .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("part"),
                            iface->text(QAccessible::Name))
                       .arg(int(iface->role()));
    if (object && !object->objectName().isEmpty())
        what += QStringLiteral(", ") + object->objectName();
    return what + u')';
}

struct Census {
    int interactive = 0;
    QStringList unnamed;
    QStringList roleless;
    QStringList missing;
    // Named by one letter or by the value shown ("X", "JPG", "120").
    QStringList vague;
    // A description that says the name again: a listener hears it twice.
    QStringList echoed;
    // Controls a listener cannot tell apart: one role, name and description.
    QStringList alike;
    // What each control reads as, with the widget it is read within: a widget's own window, or for a part
    // drawn inside a widget (a segment, an arrow, a swatch, an object on the page) that widget.
    std::map<QString, QStringList> readings;
    // Name and role of every object reached.
    std::vector<std::pair<QString, QAccessible::Role>> named;

    QString counts() const {
        return QStringLiteral("interactive %1, unnamed %2, without a role %3, missing %4, vague %5, echoed %6, "
                              "alike %7")
            .arg(interactive)
            .arg(unnamed.size())
            .arg(roleless.size())
            .arg(missing.size())
            .arg(vague.size())
            .arg(echoed.size())
            .arg(alike.size());
    }
    bool has(const QString& name, QAccessible::Role role) const {
        for (const auto& [n, r] : named)
            if (n == name && r == role)
                return true;
        return false;
    }
};

void walk(QAccessibleInterface* iface, Census& census, QSet<const QObject*>& reached, int depth = 0) {
    if (!iface || !iface->isValid() || depth > 60)
        return;
    if (iface->state().invisible && iface->object() && iface->object()->isWidgetType())
        return;
    QObject* object = iface->object();
    if (object)
        reached.insert(object);
    const QAccessible::Role role = iface->role();
    auto* widget = qobject_cast<QWidget*>(object);
    // A part a person can pick (an object on the page) counts as a control whatever its role.
    const bool interactive = isInteractiveRole(role) || (!widget && iface->state().selectable);
    const bool roleless = role == QAccessible::Client || role == QAccessible::NoRole;
    const bool custom = !interactive && roleless && isCustomControl(widget) && iface->childCount() == 0;
    const QString name = iface->text(QAccessible::Name);
    census.named.emplace_back(name, role);
    // A row of segments or a colour well reads as one control named by what it sets, with a role of its own.
    const bool drawnGroup = qobject_cast<kx::controls::KXSegmentedControl*>(widget) ||
                            qobject_cast<kx::controls::KXColorWell*>(widget);
    if (interactive || custom || drawnGroup) {
        ++census.interactive;
        if (!saysSomething(name))
            census.unnamed << describe(iface);
        else if (isVague(iface, name))
            census.vague << describe(iface);
        if (custom || (drawnGroup && (role == QAccessible::Grouping || role == QAccessible::Client)))
            census.roleless << describe(iface);
        // Qt's own buttons and sliders read their tip as their description; the program's own controls and
        // the toolbar's items must not repeat their names.
        const QString description = iface->text(QAccessible::Description);
        const bool ownReading = !object || QString::fromLatin1(object->metaObject()->className()).contains(u"KX") ||
                                (widget && widget->parentWidget() && widget->parentWidget()->inherits("QToolBar"));
        if (ownReading && !description.isEmpty() && description == name)
            census.echoed << describe(iface);
        QObject* within = object;
        if (widget)
            within = widget->window();
        else if (QAccessibleInterface* parent = iface->parent())
            within = parent->object();
        const QString reading = QStringLiteral("%1|%2|%3").arg(name).arg(int(role)).arg(description);
        QStringList& read = census.readings[reading];
        const QString where = QString::number(quintptr(within), 16);
        if (read.contains(where) && saysSomething(name))
            census.alike << describe(iface);
        read << where;
    }
    // The parts drawn inside one widget must be children of its interface.
    int parts = 0;
    if (auto* segments = qobject_cast<kx::controls::KXSegmentedControl*>(widget))
        parts = segments->segmentCount();
    else if (qobject_cast<kx::controls::KXStepper*>(widget))
        parts = 2;
    else if (auto* canvas = qobject_cast<KXPreview*>(widget); canvas && canvas->canvas())
        parts = int(canvas->canvas()->graphs().size());
    for (int i = iface->childCount(); i < parts; ++i)
        census.missing << describe(iface) + QStringLiteral(" part %1").arg(i);
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), census, reached, depth + 1);
}

// Walks a window's tree from its interface down; then names every shown widget of the window the walk did
// not reach (one without an interface, or left out of its parent's children).
Census takeCensus(QWidget* window) {
    QApplication::processEvents();
    Census census;
    QSet<const QObject*> reached;
    walk(QAccessible::queryAccessibleInterface(window), census, reached);
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->isWindow() || widget->window() != window || reached.contains(widget))
            continue;
        // The inside of a widget whose interface speaks for it (a scroll bar's arrows, a combo box's view).
        bool coveredByAncestor = false;
        for (QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
            if (!reached.contains(up))
                break;  // told through the first ancestor missing instead
            if (qobject_cast<QAbstractButton*>(up) || up->inherits("QComboBox") || up->inherits("QAbstractSpinBox") ||
                up->inherits("QAbstractItemView") || up->inherits("QTextEdit") || up->inherits("QLineEdit"))
                coveredByAncestor = true;
        }
        const bool parentMissing = widget->parentWidget() && widget->parentWidget() != window &&
                                   !reached.contains(widget->parentWidget());
        if (!coveredByAncestor && !parentMissing)
            census.missing << QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
    }
    return census;
}

QString roleName(QAccessible::Role role) {
    return QString::number(int(role));
}

class AccessibilityTreeTest : public kxtest::WindowTest {
protected:
    void SetUp() override {
        kxtest::WindowTest::SetUp();
        QAccessible::setActive(true);
    }
    void TearDown() override {
        kxtest::closeDocumentsAndRestoreDefaults();
        // The floating bar some tests show and the listening tree go with the test.
        kx::UserDefaults::standard().removeValue(KXShowFloatingPanel);
        QAccessible::setActive(false);
        kxtest::WindowTest::TearDown();
    }

    // A photo file for the page, named as a person's photo would be.
    QString photoFile() {
        const QString path = dir.filePath(QStringLiteral("Beach.jpg"));
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        image.save(path, "JPEG");
        return path;
    }
    // A click on the middle of the object on the canvas, as a person picks it.
    static void clickObject(KXMainWindow& window, const KXGraph& graph) {
        KXPreview& view = *window.preview();
        view.deselectAllGraphs();
        QApplication::processEvents();
        const kx::Rect frame = graph.frameRect();
        const kx::Point middle(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2);
        kxtest::sendMouseAtPagePoint(view, QEvent::MouseButtonPress, middle);
        kxtest::sendMouseAtPagePoint(view, QEvent::MouseButtonRelease, middle);
        QApplication::processEvents();
    }
    // Fails naming every interactive object without a name or a role and every part or widget missing.
    static ::testing::AssertionResult complete(const Census& census) {
        std::cout << "[ census ] " << census.counts().toStdString() << std::endl;
        if (census.unnamed.isEmpty() && census.roleless.isEmpty() && census.missing.isEmpty() &&
            census.vague.isEmpty() && census.echoed.isEmpty() && census.alike.isEmpty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << census.counts().toStdString() << "\nunnamed:\n  "
               << census.unnamed.join(QStringLiteral("\n  ")).toStdString() << "\nwithout a role:\n  "
               << census.roleless.join(QStringLiteral("\n  ")).toStdString() << "\nmissing:\n  "
               << census.missing.join(QStringLiteral("\n  ")).toStdString() << "\none letter or the value:\n  "
               << census.vague.join(QStringLiteral("\n  ")).toStdString() << "\ndescription repeats the name:\n  "
               << census.echoed.join(QStringLiteral("\n  ")).toStdString() << "\nread alike:\n  "
               << census.alike.join(QStringLiteral("\n  ")).toStdString();
    }
    static ::testing::AssertionResult hasAll(const Census& census,
                                             const std::vector<std::pair<QString, QAccessible::Role>>& expected) {
        QStringList absent;
        for (const auto& [name, role] : expected)
            if (!census.has(name, role))
                absent << QStringLiteral("\"%1\" as role %2").arg(name, roleName(role));
        if (absent.isEmpty())
            return ::testing::AssertionSuccess();
        QStringList found;
        for (const auto& [name, role] : census.named)
            found << QStringLiteral("\"%1\" %2").arg(name, roleName(role));
        return ::testing::AssertionFailure() << "absent: " << absent.join(QStringLiteral(", ")).toStdString()
                                             << "\nfound: " << found.join(QStringLiteral(", ")).toStdString();
    }
};

using Expected = std::vector<std::pair<QString, QAccessible::Role>>;

TEST_F(AccessibilityTreeTest, TheDocumentWindowInEachSelectionState) {
    auto window = openWindow();
    KXCanvas* p = page(*window);
    ASSERT_TRUE(window->addImageWithPath(photoFile()));
    window->addTextAction();
    window->addCalendarAction();
    window->chooseShapeAtIndex(3);
    QApplication::processEvents();
    const KXCanvas::GraphList graphs = p->graphs();
    ASSERT_EQ(graphs.size(), 4u);
    // Each object in a quarter of its own, so that a click in its middle picks it and no other.
    p->undoManager().beginUndoGrouping();
    for (std::size_t i = 0; i < graphs.size(); ++i)
        graphs[i]->setRelativeRect(kx::Rect(0.05 + 0.5 * double(i % 2), 0.05 + 0.5 * double(i / 2), 0.4, 0.4));
    p->undoManager().endUndoGrouping();
    QApplication::processEvents();

    // The controls of every state: the page buttons, the side panels' tabs, the zoom, and the page's objects
    // named by their kind and content.
    const Expected always = {
        {QStringLiteral("Previous Page"), QAccessible::Button},
        {QStringLiteral("Next Page"), QAccessible::Button},
        {QStringLiteral("Photos"), QAccessible::PageTab},
        {QStringLiteral("Clip Art"), QAccessible::PageTab},
        {QStringLiteral("Thumbnail Size"), QAccessible::Slider},
        {QStringLiteral("Zoom"), QAccessible::ComboBox},
        {QStringLiteral("Photo Beach.jpg"), QAccessible::Graphic},
        {QStringLiteral("Text \u201cYour text here\u201d"), QAccessible::StaticText},
        {QStringLiteral("Shape Rectangle"), QAccessible::Graphic},
    };
    struct State {
        const char* name;
        std::function<void()> bringAbout;
        Expected expected;
    };
    // The floating bar over a single selected object is part of what a person uses.
    kx::UserDefaults::standard().setValue(KXShowFloatingPanel, true);
    const std::vector<State> states = {
        {"nothing selected", [&] { window->preview()->deselectAllGraphs(); },
         {{QStringLiteral("Page Size"), QAccessible::ComboBox},
          {QStringLiteral("Page Setup"), QAccessible::Heading},
          {QStringLiteral("Top"), QAccessible::EditableText},
          {QStringLiteral("Top"), QAccessible::SpinBox},
          {QStringLiteral("Increase"), QAccessible::Button}}},
        {"a photo", [&] { clickObject(*window, *graphs[0]); },
         {{QStringLiteral("Delete"), QAccessible::Button},
          {QStringLiteral("Bring Forward"), QAccessible::Button},
          {QStringLiteral("Photo"), QAccessible::PageTab},
          {QStringLiteral("Arrange"), QAccessible::PageTab},
          {QStringLiteral("Style"), QAccessible::Button},
          {QStringLiteral("Photo"), QAccessible::Button},
          {QStringLiteral("Opacity"), QAccessible::Slider},
          {QStringLiteral("Opacity"), QAccessible::EditableText},
          {QStringLiteral("Opacity"), QAccessible::SpinBox},
          {QStringLiteral("Brightness"), QAccessible::Slider}}},
        {"a text", [&] { clickObject(*window, *graphs[1]); },
         {{QStringLiteral("Text"), QAccessible::PageTab},
          {QStringLiteral("Arrange"), QAccessible::PageTab},
          {QStringLiteral("Text"), QAccessible::EditableText},
          {QStringLiteral("Font"), QAccessible::ComboBox},
          {QStringLiteral("Typeface"), QAccessible::ComboBox},
          {QStringLiteral("Size"), QAccessible::SpinBox},
          {QStringLiteral("Bold"), QAccessible::Button},
          {QStringLiteral("Italic"), QAccessible::Button},
          {QStringLiteral("Outline"), QAccessible::Button},
          {QStringLiteral("Align Center"), QAccessible::RadioButton},
          {QStringLiteral("Font Style"), QAccessible::ToolBar},
          {QStringLiteral("Alignment"), QAccessible::ToolBar},
          {QStringLiteral("Text Color"), QAccessible::ColorChooser},
          {QStringLiteral("Color Swatches"), QAccessible::ButtonDropDown},
          {QStringLiteral("Show Colors"), QAccessible::Button}}},
        {"a calendar", [&] { clickObject(*window, *graphs[2]); },
         {{QStringLiteral("Calendar"), QAccessible::PageTab},
          {QStringLiteral("Font"), QAccessible::ComboBox}}},
        {"a shape", [&] { clickObject(*window, *graphs[3]); },
         {{QStringLiteral("Shape"), QAccessible::PageTab},
          {QStringLiteral("Fill"), QAccessible::ComboBox},
          {QStringLiteral("Border Style"), QAccessible::ComboBox},
          {QStringLiteral("Shadow"), QAccessible::ComboBox},
          {QStringLiteral("Fill Color"), QAccessible::ColorChooser},
          {QStringLiteral("Opacity"), QAccessible::Slider}}},
        {"several objects", [&] { window->findChild<QAction*>(QStringLiteral("SelectAll"))->trigger(); },
         {{QStringLiteral("Selection"), QAccessible::Heading},
          {QStringLiteral("Group"), QAccessible::Button}}},
    };
    // Every tab of a side panel shown in turn, the first again at the end.
    const auto eachTab = [&](KXTabbar* bar, const char* panel) {
        for (std::size_t i = 1; i <= bar->tabButtons().size(); ++i) {
            const std::size_t tab = i % bar->tabButtons().size();
            KXTabButton* button = bar->tabButtons()[tab];
            if (!button->isVisible() || !button->isEnabled())
                continue;
            bar->selectTabButtonAtIndex(std::int64_t(tab));
            QApplication::processEvents();
            if (tab == 0)
                break;
            SCOPED_TRACE(std::string(panel) + " tab " + button->title().toStdString());
            EXPECT_TRUE(complete(takeCensus(window.get())));
        }
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        state.bringAbout();
        QApplication::processEvents();
        std::cout << "[ state  ] " << state.name << std::endl;
        const Census census = takeCensus(window.get());
        EXPECT_TRUE(complete(census));
        Expected expected = always;
        expected.insert(expected.end(), state.expected.begin(), state.expected.end());
        EXPECT_TRUE(hasAll(census, expected));
        // The object's Arrange page, as its tab's click shows it, then its own page again.
        auto* arrange = window->findChild<QAbstractButton*>(QStringLiteral("btArrange"));
        if (arrange && arrange->isVisible()) {
            SCOPED_TRACE("Arrange");
            arrange->click();
            const Census arranged = takeCensus(window.get());
            EXPECT_TRUE(complete(arranged));
            EXPECT_TRUE(hasAll(arranged, {{QStringLiteral("X position"), QAccessible::EditableText},
                                          {QStringLiteral("Height"), QAccessible::SpinBox},
                                          {QStringLiteral("Rotation"), QAccessible::Slider},
                                          {QStringLiteral("Keep Proportions"), QAccessible::Button}}));
            window->findChild<QAbstractButton*>(QStringLiteral("btObject"))->click();
            QApplication::processEvents();
        }
        eachTab(window->tbSetting(), "settings");
    }
    window->preview()->deselectAllGraphs();
    eachTab(window->tbResource(), "resources");
}

TEST_F(AccessibilityTreeTest, TheOtherWindows) {
    {
        SCOPED_TRACE("welcome");
        KXWelcomeController::showWelcomeWindow();
        KXWelcomeController* welcome = KXWelcomeController::sharedController();
        ASSERT_NE(welcome, nullptr);
        EXPECT_TRUE(complete(takeCensus(welcome)));
        delete welcome;
    }
    {
        SCOPED_TRACE("preferences");
        KXPreferencesWindowController preferences;
        preferences.show();
        EXPECT_TRUE(complete(takeCensus(&preferences)));
    }
    {
        SCOPED_TRACE("template chooser");
        std::unique_ptr<KXTemplateWindowController> chooser = KXTemplateWindowController::templateWC();
        chooser->window()->resize(1000, 700);
        chooser->showWindow();
        EXPECT_TRUE(complete(takeCensus(chooser->window())));
    }
    {
        SCOPED_TRACE("export");
        auto window = openWindow();
        window->tbiExport()->trigger();
        QWidget* popover = window->exportViewController()->popupWindow();
        ASSERT_TRUE(popover->isVisible());
        EXPECT_TRUE(complete(takeCensus(popover)));
        popover->hide();

        SCOPED_TRACE("shape picker");
        window->shapeAction();
        QWidget* picker = window->shapeWindowController()->window();
        ASSERT_TRUE(picker->isVisible());
        const Census shapes = takeCensus(picker);
        EXPECT_TRUE(complete(shapes));
        EXPECT_TRUE(hasAll(shapes, {{QStringLiteral("Line"), QAccessible::ListItem},
                                    {QStringLiteral("Star"), QAccessible::ListItem}}));
        window->shapeWindowController()->hideWindow();

        SCOPED_TRACE("colour swatches");
        auto* well = new kx::controls::KXColorWell(window->settingView());
        well->setAccessibleName(QStringLiteral("Fill Color"));
        well->show();
        well->showColorPicker();
        ASSERT_TRUE(well->popupWindowIsVisible());
        const Census swatches = takeCensus(well->popupWindow());
        EXPECT_TRUE(complete(swatches));
        EXPECT_TRUE(hasAll(swatches, {{QStringLiteral("purple"), QAccessible::Button},
                                      {QStringLiteral("dark purple"), QAccessible::Button},
                                      {QStringLiteral("white"), QAccessible::Button}}));
        well->hideColorPicker();
        delete well;
    }
}

}  // namespace

namespace {

// The first object of a window's tree with the name and role, as a screen reader finds it; null for none.
QAccessibleInterface* findInTree(QAccessibleInterface* iface, const QString& name, QAccessible::Role role,
                                 int depth = 0) {
    if (!iface || !iface->isValid() || depth > 60)
        return nullptr;
    if (iface->state().invisible && iface->object())
        return nullptr;
    if (iface->role() == role && iface->text(QAccessible::Name) == name)
        return iface;
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface* found = findInTree(iface->child(i), name, role, depth + 1))
            return found;
    return nullptr;
}
QAccessibleInterface* findInWindow(QWidget* window, const QString& name, QAccessible::Role role) {
    QApplication::processEvents();
    return findInTree(QAccessible::queryAccessibleInterface(window), name, role);
}

// The actions a screen reader offers act as a person's click or key would: the page's objects are picked
// through the canvas's children, the parts of the drawn controls change what their clicks change.
TEST_F(AccessibilityTreeTest, TheActionsOfTheTreeDoWhatAClickDoes) {
    auto window = openWindow();
    KXCanvas* p = page(*window);
    window->addTextAction();
    window->chooseShapeAtIndex(3);
    QApplication::processEvents();
    ASSERT_EQ(p->graphs().size(), 2u);
    const std::shared_ptr<KXGraph> text = p->graphs()[0];
    const std::shared_ptr<KXGraph> shape = p->graphs()[1];
    p->undoManager().beginUndoGrouping();
    text->setRelativeRect(kx::Rect(0.05, 0.05, 0.4, 0.4));
    shape->setRelativeRect(kx::Rect(0.55, 0.55, 0.4, 0.4));
    p->undoManager().endUndoGrouping();
    window->preview()->deselectAllGraphs();
    kx::UserDefaults::standard().setValue(KXShowFloatingPanel, true);

    // The canvas's children: pressing one picks it alone, toggling another adds it; the state follows.
    QAccessibleInterface* shapeObject = findInWindow(window.get(), QStringLiteral("Shape Rectangle"), QAccessible::Graphic);
    ASSERT_NE(shapeObject, nullptr);
    EXPECT_FALSE(shapeObject->state().selected);
    EXPECT_TRUE(shapeObject->state().selectable);
    EXPECT_TRUE(window->preview()->rect().intersects(
        QRect(window->preview()->mapFromGlobal(shapeObject->rect().topLeft()), shapeObject->rect().size())));
    EXPECT_EQ(shapeObject->parent()->childAt(shapeObject->rect().center().x(), shapeObject->rect().center().y()),
              shapeObject);
    shapeObject->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    EXPECT_EQ(window->preview()->selectedGraphs(), KXCanvas::GraphList{shape});
    EXPECT_TRUE(shapeObject->state().selected);
    EXPECT_NE(findInWindow(window.get(), QStringLiteral("Shape"), QAccessible::PageTab), nullptr);
    QAccessibleInterface* textObject =
        findInWindow(window.get(), QStringLiteral("Text \u201cYour text here\u201d"), QAccessible::StaticText);
    ASSERT_NE(textObject, nullptr);
    textObject->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QApplication::processEvents();
    EXPECT_EQ(window->preview()->selectedGraphs().size(), 2u);
    EXPECT_TRUE(textObject->state().selected);

    // The text picked alone: its inspector's style segment and size stepper act as their clicks do.
    textObject->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    QAccessibleInterface* underline = findInWindow(window.get(), QStringLiteral("Underline"), QAccessible::Button);
    ASSERT_NE(underline, nullptr);
    EXPECT_TRUE(underline->state().checkable);
    EXPECT_FALSE(underline->state().checked);
    p->undoManager().removeAllActions();
    underline->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QApplication::processEvents();
    EXPECT_TRUE(underline->state().checked);
    auto* styles = window->findChild<kx::controls::KXSegmentedControl*>(QStringLiteral("segmentFontStyle"));
    ASSERT_NE(styles, nullptr);
    EXPECT_TRUE(styles->isSelected(2));
    // The click reached the text: it is an undoable step.
    EXPECT_TRUE(p->undoManager().canUndo());
    QAccessibleInterface* size = findInWindow(window.get(), QStringLiteral("Size"), QAccessible::SpinBox);
    ASSERT_NE(size, nullptr);
    auto* sizeField = window->findChild<QLineEdit*>(QStringLiteral("tfTextSize"));
    ASSERT_NE(sizeField, nullptr);
    const double before = size->valueInterface()->currentValue().toDouble();
    size->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    QApplication::processEvents();
    EXPECT_EQ(size->valueInterface()->currentValue().toDouble(), before + 1);
    EXPECT_EQ(sizeField->text().toDouble(), before + 1);
    QAccessibleInterface* decrease = size->child(1);
    ASSERT_NE(decrease, nullptr);
    EXPECT_EQ(decrease->text(QAccessible::Name), QStringLiteral("Decrease"));
    decrease->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    EXPECT_EQ(sizeField->text().toDouble(), before);

    // A section header reads as a button that opens and closes its section, not as a check box.
    QAccessibleInterface* style = findInWindow(window.get(), QStringLiteral("Style"), QAccessible::Button);
    ASSERT_NE(style, nullptr);
    EXPECT_TRUE(style->state().expandable);
    EXPECT_TRUE(style->state().expanded);
    style->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    EXPECT_FALSE(style->state().expanded);
    EXPECT_EQ(findInWindow(window.get(), QStringLiteral("Opacity"), QAccessible::Slider), nullptr);
    style->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    EXPECT_TRUE(style->state().expanded);
    EXPECT_NE(findInWindow(window.get(), QStringLiteral("Opacity"), QAccessible::Slider), nullptr);

    // A colour well's swatch part opens its balloon of swatches, as a click on the colour does.
    QAccessibleInterface* well = findInWindow(window.get(), QStringLiteral("Text Color"), QAccessible::ColorChooser);
    ASSERT_NE(well, nullptr);
    auto* wellWidget = qobject_cast<kx::controls::KXColorWell*>(well->object());
    ASSERT_NE(wellWidget, nullptr);
    EXPECT_EQ(well->text(QAccessible::Value), kx::controls::describedColorValue(wellWidget->color()));
    EXPECT_TRUE(well->text(QAccessible::Value).endsWith(wellWidget->color().name()));
    well->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    EXPECT_TRUE(wellWidget->popupWindowIsVisible());
    wellWidget->hideColorPicker();

    // An object that leaves the page leaves the tree: the Edit menu's Delete takes the text away.
    QAction* remove = nullptr;
    for (QAction* item : window->findChildren<QAction*>())
        if (item->objectName() == QLatin1String("Delete") && item->isEnabled())
            remove = item;
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    QApplication::processEvents();
    EXPECT_EQ(p->graphs().size(), 1u);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window->preview())->childCount(), 1);
    EXPECT_EQ(findInWindow(window.get(), QStringLiteral("Text \u201cYour text here\u201d"), QAccessible::StaticText),
              nullptr);
}

}  // namespace
