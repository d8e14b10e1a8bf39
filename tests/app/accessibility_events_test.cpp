// What a screen reader hears while a person works from the keyboard, caught as Qt hands it to the assistive
// technology: the keys are pressed on the focused widget, and the events the application sends are recorded.
// The segment or swatch the keys move to is announced as focused, a segment switched on or off as changed, a
// stepper's or colour well's new value as changed, and a stepper reads as the number its field shows. The shape
// picker closes from the keys and gives the focus back.
#include "app/main_window.h"
#include "app_test_support.h"
#include "canvas/canvas_view.h"
#include "controls/color_names.h"
#include "controls/color_well.h"
#include "controls/segmented_control.h"
#include "controls/stepper.h"
#include "controls/typed_number.h"
#include "library/shape_palette.h"
#include "model/canvas.h"
#include "model/graph.h"
#include "model/shape.h"
#include "model/stroke.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolBar>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using kx::controls::KXColorWell;
using kx::controls::KXSegmentedControl;
using kx::controls::KXStepper;

// One event as the assistive technology receives it.
struct Heard {
    QAccessible::Event type;
    QPointer<QObject> object;
    int child;
    QString name;     // of the object or part the event is about, read when it was sent
    QVariant value;   // of a value change
    bool checked;     // a state change that includes the checked state
};

std::vector<Heard>& heard() {
    static std::vector<Heard> events;
    return events;
}

void listen(QAccessibleEvent* event) {
    QAccessibleInterface* about = event->accessibleInterface();
    Heard h{event->type(), event->object(), event->child(), about ? about->text(QAccessible::Name) : QString(), {},
            false};
    if (event->type() == QAccessible::ValueChanged)
        h.value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
    if (event->type() == QAccessible::StateChanged)
        h.checked = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().checked;
    heard().push_back(h);
}

class AccessibilityEventsTest : public kxtest::WindowTest {
protected:
    // The platform's accessibility on, as when a screen reader listens, with the test in its place.
    static void setListening(bool on) {
        QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        ASSERT_NE(platform, nullptr);
        platform->setActive(on);
        ASSERT_EQ(QAccessible::isActive(), on);
    }
    void SetUp() override {
        kxtest::WindowTest::SetUp();
        m_previous = QAccessible::installUpdateHandler(&listen);
        setListening(true);
        heard().clear();
    }
    void TearDown() override {
        setListening(false);
        QAccessible::installUpdateHandler(m_previous);
        heard().clear();
        kxtest::closeDocumentsAndRestoreDefaults();
        kxtest::WindowTest::TearDown();
    }

    // A window with the focus whose page groups each key's changes into a step, as the running program does.
    std::unique_ptr<KXMainWindow> openActiveWindow() {
        auto window = openWindow();
        page(*window)->undoManager().setGroupsByEvent(true);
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
    static void focus(QWidget* widget) {
        widget->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        heard().clear();
    }
    // The events of a type about an object since the last clear.
    static std::vector<Heard> eventsAbout(const QObject* object, QAccessible::Event type) {
        std::vector<Heard> found;
        for (const Heard& h : heard())
            if (h.object == object && h.type == type)
                found.push_back(h);
        return found;
    }
    // The object of the page named so picked alone, through the page's press action (as a click picks it).
    static void pick(KXMainWindow& window, const QString& name) {
        QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(window.preview());
        for (int i = 0; i < canvas->childCount(); ++i)
            if (QAccessibleInterface* object = canvas->child(i); object->text(QAccessible::Name) == name) {
                object->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                QApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no object " << name.toStdString();
    }
    // A photo file for the page.
    QString photoFile() {
        const QString path = dir.filePath(QStringLiteral("Beach.jpg"));
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        image.save(path, "JPEG");
        return path;
    }

    QAccessible::UpdateHandler m_previous = nullptr;
};

// The arrows on a row of segments announce the segment they move to; Space on a segment that switches, and
// the arrows on segments of which one is chosen, announce each segment whose checked state changed.
TEST_F(AccessibilityEventsTest, TheKeysOnSegmentsAreHeard) {
    auto window = openActiveWindow();
    window->addTextAction();
    QApplication::processEvents();
    auto* styles = window->findChild<KXSegmentedControl*>(QStringLiteral("segmentFontStyle"));
    auto* alignment = window->findChild<KXSegmentedControl*>(QStringLiteral("segmentTextAlignment"));
    ASSERT_TRUE(styles && alignment);
    ASSERT_TRUE(styles->isVisible());

    focus(styles);
    press(Qt::Key_Right);
    std::vector<Heard> moved = eventsAbout(styles, QAccessible::Focus);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].child, 1);
    EXPECT_EQ(moved[0].name, QStringLiteral("Italic"));
    QAccessibleInterface* italic = QAccessible::queryAccessibleInterface(styles)->child(1);
    EXPECT_TRUE(italic->state().focused);
    ASSERT_FALSE(styles->isSelected(1));
    press(Qt::Key_Space);
    EXPECT_TRUE(styles->isSelected(1));
    std::vector<Heard> switched = eventsAbout(styles, QAccessible::StateChanged);
    ASSERT_EQ(switched.size(), 1u);
    EXPECT_EQ(switched[0].child, 1);
    EXPECT_TRUE(switched[0].checked);
    EXPECT_TRUE(italic->state().checked);

    focus(alignment);
    const int before = alignment->selectedSegment();
    press(Qt::Key_Right);
    const int after = alignment->selectedSegment();
    ASSERT_NE(after, before);
    moved = eventsAbout(alignment, QAccessible::Focus);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].child, after);
    switched = eventsAbout(alignment, QAccessible::StateChanged);
    std::vector<int> changed;
    for (const Heard& h : switched)
        changed.push_back(h.child);
    EXPECT_EQ(changed, (std::vector<int>{before, after}));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(alignment)->child(after)->role(), QAccessible::RadioButton);
}

// A stepper reads as the number its field shows, whatever the value behind it, and each key step is heard
// with that number: the size of a new text (its scale gives a long fraction), a photo's border width that
// the row's range cannot hold.
TEST_F(AccessibilityEventsTest, AStepperReadsAndAnnouncesTheNumberItsFieldShows) {
    auto window = openActiveWindow();
    KXCanvas* p = page(*window);
    window->addTextAction();
    ASSERT_TRUE(window->addImageWithPath(photoFile()));
    QApplication::processEvents();
    ASSERT_EQ(p->graphs().size(), 2u);
    const std::shared_ptr<KXGraph> text = p->graphs()[0];
    const std::shared_ptr<KXGraph> photo = p->graphs()[1];
    p->undoManager().beginUndoGrouping();
    photo->setStrokeEnabled(true);
    photo->stroke()->setWidth(12);

    // Apart on the page, so that each can be picked alone.
    text->setRelativeRect(kx::Rect(0.05, 0.05, 0.4, 0.4));
    photo->setRelativeRect(kx::Rect(0.55, 0.55, 0.4, 0.4));
    p->undoManager().endUndoGrouping();

    const struct {
        const char* name;
        QString object;
        std::function<KXStepper*()> stepper;
    } cases[] = {
        {"text size", QStringLiteral("Text \u201cYour text here\u201d"),
         [&] { return window->findChild<KXStepper*>(QStringLiteral("stTextSize")); }},
        {"photo border width", QStringLiteral("Photo Beach.jpg"),
         [&] { return window->findChild<QWidget*>(QStringLiteral("borderView"))->findChild<KXStepper*>(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pick(*window, c.object);
        KXStepper* stepper = c.stepper();
        ASSERT_NE(stepper, nullptr);
        ASSERT_NE(stepper->valueField(), nullptr);
        QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(stepper);
        const auto shown = [&] { return kx::controls::typedNumber(stepper->valueField()->text()).value_or(-1); };
        EXPECT_EQ(reading->valueInterface()->currentValue().toDouble(), shown());
        EXPECT_EQ(reading->text(QAccessible::Value), stepper->valueField()->text());

        focus(stepper);
        press(Qt::Key_Down);
        const std::vector<Heard> changed = eventsAbout(stepper, QAccessible::ValueChanged);
        ASSERT_FALSE(changed.empty());
        EXPECT_EQ(changed.back().value.toDouble(), shown());
        EXPECT_EQ(reading->valueInterface()->currentValue().toDouble(), shown());
    }
}

// The swatches read as colours in words, the one the keys move to is announced, and the well reads and
// announces its colour in words and as its code. The text's outline and glow wells say whose colour they are.
TEST_F(AccessibilityEventsTest, ColoursAreHeardInWords) {
    auto window = openActiveWindow();
    window->addTextAction();
    QApplication::processEvents();
    auto* outline = window->findChild<QCheckBox*>(QStringLiteral("btOutline"));
    auto* glow = window->findChild<QCheckBox*>(QStringLiteral("btGlow"));
    ASSERT_TRUE(outline && glow);
    for (QCheckBox* box : {outline, glow}) {
        focus(box);
        press(Qt::Key_Space);
        ASSERT_TRUE(box->isChecked());
    }
    auto* outlineWell = window->findChild<KXColorWell*>(QStringLiteral("cwOutline"));
    auto* glowWell = window->findChild<KXColorWell*>(QStringLiteral("cwGlow"));
    ASSERT_TRUE(outlineWell && glowWell && outlineWell->isVisible() && glowWell->isVisible());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(outlineWell)->text(QAccessible::Name),
              QStringLiteral("Outline Color"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(glowWell)->text(QAccessible::Name), QStringLiteral("Glow Color"));

    KXColorWell* well = outlineWell;
    auto* matrix = well->colorPickerView()->matrix();
    const std::vector<QColor>& colors = matrix->colors();
    well->setColor(colors.front());
    focus(well);
    press(Qt::Key_Space);
    ASSERT_EQ(QApplication::focusWidget(), matrix);
    QApplication::processEvents();
    std::vector<Heard> moved = eventsAbout(matrix, QAccessible::Focus);
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.back().child, 0);
    EXPECT_EQ(moved.back().name, QStringLiteral("dark blue"));

    heard().clear();
    const int purple = int(std::find(colors.begin(), colors.end(), QColor(0x86, 0x4c, 0xad)) - colors.begin());
    ASSERT_LT(purple, int(colors.size()));
    press(Qt::Key_End);
    moved = eventsAbout(matrix, QAccessible::Focus);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].name, QStringLiteral("white"));
    while (matrix->keySwatch() > purple)
        press(Qt::Key_Left);
    moved = eventsAbout(matrix, QAccessible::Focus);
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.back().child, purple);
    EXPECT_EQ(moved.back().name, QStringLiteral("purple"));
    QAccessibleInterface* swatch = QAccessible::queryAccessibleInterface(matrix)->child(purple);
    EXPECT_EQ(swatch->text(QAccessible::Description), QStringLiteral("#864cad"));
    EXPECT_TRUE(swatch->state().focused);

    heard().clear();
    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), well);
    const std::vector<Heard> changed = eventsAbout(well, QAccessible::ValueChanged);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].value.toString(), QStringLiteral("purple, #864cad"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(well)->text(QAccessible::Value), QStringLiteral("purple, #864cad"));
}

// The shape picker from Ctrl+Shift+H and from the toolbar's button: the arrows move between the shapes without
// inserting any, Return inserts the one moved to and closes, Escape closes; the focus goes back where it was.
TEST_F(AccessibilityEventsTest, TheShapePickerClosesFromTheKeysAndGivesTheFocusBack) {
    auto window = openActiveWindow();
    KXCanvas* p = page(*window);
    QWidget* canvas = window->preview();
    QWidget* shapeButton = window->toolbar()->widgetForAction(window->tbiShape());
    ASSERT_NE(shapeButton, nullptr);
    const auto opened = [&] { return window->shapeWindowController()->window()->isVisible(); };

    const struct {
        const char* name;
        QWidget* opener;
        std::function<void()> open;
    } ways[] = {
        {"Ctrl+Shift+H", canvas, [&] { press(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"the Shape button", shapeButton, [&] { press(Qt::Key_Space); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        focus(way.opener);
        ASSERT_EQ(QApplication::focusWidget(), way.opener);
        // Escape closes without a shape.
        way.open();
        ASSERT_TRUE(opened());
        EXPECT_EQ(QApplication::focusWidget(), window->shapeWindowController()->ibvShapes());
        press(Qt::Key_Escape);
        EXPECT_FALSE(opened());
        EXPECT_EQ(QApplication::focusWidget(), way.opener);
        EXPECT_TRUE(p->graphs().empty());

        // The arrows move; Return inserts the shape moved to (the fourth, a rectangle) and closes.
        way.open();
        ASSERT_TRUE(opened());
        for (int i = 0; i < 3; ++i)
            press(Qt::Key_Right);
        EXPECT_TRUE(p->graphs().empty()) << "an arrow inserted a shape";
        press(Qt::Key_Return);
        EXPECT_FALSE(opened());
        ASSERT_EQ(p->graphs().size(), 1u);
        const auto* shape = dynamic_cast<const KXShape*>(p->graphs()[0].get());
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->shapeType(), shapeTypeForPickerIndex(3));
        EXPECT_EQ(QApplication::focusWidget(), way.opener);
        p->undoManager().undo();
        QApplication::processEvents();
        ASSERT_TRUE(p->graphs().empty());
    }
}

}  // namespace
