// The window's Format menu, through its items and their keys: it edits every selected text object of the
// window's page, whatever the settings panel shows or whether it is shown, leaves other and locked objects
// alone, and makes one undo step of a command on several texts.
#include "app/main_window.h"
#include "app_test_support.h"
#include "canvas/canvas_view.h"
#include "controls/segmented_control.h"
#include "inspectors/text_view_controller.h"
#include "model/canvas.h"
#include "model/shape.h"
#include "model/text/advanced_text.h"
#include "platform/foundation/undo_manager.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using kxtest::WindowTest;

class FormatMenuTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window = openWindow();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    KXCanvas& page() { return *window->project()->currentCanvas(); }
    QAction* item(const char* name) {
        for (QAction* action : window->formatMenu()->actions())
            if (action->objectName() == QLatin1String(name))
                return action;
        ADD_FAILURE() << name;
        return nullptr;
    }
    // A text object on the window's page with the words in the face of Liberation Sans (regular, bold,
    // italic and bold italic), at 30 points.
    std::shared_ptr<KXShape> addText(const QString& words, const QString& face = QStringLiteral("Regular"),
                                     bool locked = false) {
        auto shape = std::make_shared<KXShape>();
        shape->setPhoto(nullptr);
        shape->setText(KXAdvancedText::initWithOwner(shape.get()));
        settingUp([&] {
            page().addGraph(shape);
            shape->setRelativeRect({0.1, 0.1, 0.6, 0.3});
            kx::TextAttributes attributes = KXText::defaultAttributes();
            attributes.font = kx::Font::withFamily(QStringLiteral("Liberation Sans"), face, 30);
            words_(shape).setAttributedString(kx::AttributedString(words, attributes));
            shape->setLocked(locked);
        });
        return shape;
    }
    // A photo, whose shape holds a text field too.
    std::shared_ptr<KXShape> addPhoto() {
        auto photo = std::make_shared<KXShape>();
        settingUp([&] { page().addGraph(photo); });
        EXPECT_TRUE(dynamic_cast<KXAdvancedText*>(photo->text()));
        return photo;
    }
    // Changes to the page that are no steps of the person's.
    void settingUp(const std::function<void()>& change) {
        page().undoManager().beginUndoGrouping();
        change();
        page().undoManager().endUndoGrouping();
        page().undoManager().removeAllActions();
    }
    void select(const KXCanvas::GraphList& graphs) {
        window->preview()->setSelectedGraphs(graphs);
        QApplication::processEvents();
    }
    static kx::TextStorage& words_(const std::shared_ptr<KXShape>& shape) {
        return static_cast<KXAdvancedText*>(shape->text())->textStorage();
    }
    static kx::TextAttributes first(const std::shared_ptr<KXShape>& shape) {
        return words_(shape).attributedString().attributesAt(0);
    }
    static bool isBold(const std::shared_ptr<KXShape>& shape) { return first(shape).effectiveFont().drawnFace().isBold(); }
    static double sizeOf(const std::shared_ptr<KXShape>& shape) {
        return static_cast<KXAdvancedText*>(shape->text())->fontScale() * KXTextViewController::kSizePerScale;
    }
    static kx::TextAlignment alignmentOf(const std::shared_ptr<KXShape>& shape) {
        return first(shape).effectiveParagraphStyle().alignment;
    }
    // Opens the menu as a person does (its items are validated then) and closes it again.
    void validate() {
        emit window->formatMenu()->aboutToShow();
    }
    void closeMenu() { emit window->formatMenu()->aboutToHide(); }
    // The keys pressed on the widget of the window that has the focus, as a person types them.
    void press(const QKeySequence& keys) {
        QWidget* focus = QApplication::focusWidget();
        const QKeyCombination combination = keys[0];
        QTest::keyClick(focus ? focus : window.get(), combination.key(), combination.keyboardModifiers());
        QApplication::processEvents();
    }
    // How many steps undo takes back on the page.
    int undoSteps() {
        int steps = 0;
        while (page().undoManager().canUndo() && steps < 50) {
            page().undoManager().undo();
            ++steps;
        }
        return steps;
    }

    std::unique_ptr<KXMainWindow> window;
};

TEST_F(FormatMenuTest, ItemsHaveTheirShortcutsAndAreDisabledWithoutAText) {
    ASSERT_TRUE(window->formatMenu());
    struct Case {
        const char* name;
        QKeySequence keys;
    };
    const Case cases[] = {
        {"Bold", QKeySequence::Bold},
        {"Italic", QKeySequence::Italic},
        {"Underline", QKeySequence::Underline},
        {"Bigger", QKeySequence(Qt::CTRL | Qt::Key_BracketRight)},
        {"Smaller", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)},
        {"AlignLeft", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"AlignCenter", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"AlignRight", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"AlignJustified", QKeySequence(Qt::CTRL | Qt::Key_J)},
    };
    // No shortcut of the menu is taken by another command of the window (the zoom keeps Ctrl++ and Ctrl+-).
    QList<QKeySequence> others;
    for (QAction* action : window->findChildren<QAction*>())
        if (!window->formatMenu()->actions().contains(action))
            others << action->shortcuts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAction* action = item(c.name);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->shortcut(), c.keys);
        EXPECT_FALSE(others.contains(c.keys));
    }
    // Nothing selected, or only objects that are no text (a photo, whose shape holds a text field too, and
    // a locked text): every item is disabled, and its keys change nothing.
    auto photo = addPhoto();
    auto locked = addText(QStringLiteral("Locked"), QStringLiteral("Regular"), true);
    const kx::AttributedString lockedWords = words_(locked).attributedString();
    const double lockedSize = sizeOf(locked);
    for (const KXCanvas::GraphList& selection : {KXCanvas::GraphList{}, KXCanvas::GraphList{photo, locked}}) {
        SCOPED_TRACE(selection.size());
        select(selection);
        validate();
        for (const Case& c : cases)
            EXPECT_FALSE(item(c.name)->isEnabled()) << c.name;
        // Closed, the menu leaves its items to validate themselves when their keys run them.
        closeMenu();
        for (const Case& c : cases) {
            EXPECT_TRUE(item(c.name)->isEnabled()) << c.name;
            press(c.keys);
        }
        EXPECT_EQ(words_(locked).attributedString(), lockedWords);
        EXPECT_EQ(sizeOf(locked), lockedSize);
        EXPECT_FALSE(isBold(photo));
        EXPECT_FALSE(page().undoManager().canUndo());
    }
}

// A person selects a text, hides the settings panel, selects something else or nothing, and presses a key
// of the menu: the text no longer selected stays as it was.
TEST_F(FormatMenuTest, ATextNoLongerSelectedIsLeftAloneWhileTheSettingsPanelIsHidden) {
    auto text = addText(QStringLiteral("Earlier"));
    auto photo = addPhoto();
    const struct {
        const char* name;
        const char* item;
    } keys[] = {{"Ctrl+B", "Bold"}, {"Ctrl+]", "Bigger"}, {"Ctrl+E", "AlignCenter"}};
    for (const KXCanvas::GraphList& then : {KXCanvas::GraphList{}, KXCanvas::GraphList{photo}}) {
        SCOPED_TRACE(then.empty() ? "nothing selected" : "a photo selected");
        select({text});
        ASSERT_EQ(window->textInspector()->text(), text->text());
        QAction* panel = window->menuBar()->findChild<QAction*>(QStringLiteral("ShowHideSettingPanel"));
        ASSERT_TRUE(panel);
        panel->trigger();
        ASSERT_TRUE(window->settingView()->parentWidget()->isHidden());
        select(then);
        // The hidden panel still shows the text selected before.
        ASSERT_EQ(window->textInspector()->text(), text->text());
        const kx::AttributedString words = words_(text).attributedString();
        const double size = sizeOf(text);
        for (const auto& key : keys) {
            SCOPED_TRACE(key.name);
            press(item(key.item)->shortcut());
            validate();
            EXPECT_FALSE(item(key.item)->isEnabled());
            closeMenu();
        }
        EXPECT_EQ(words_(text).attributedString(), words);
        EXPECT_EQ(sizeOf(text), size);
        EXPECT_FALSE(page().undoManager().canUndo());
        panel->trigger();
        ASSERT_FALSE(window->settingView()->parentWidget()->isHidden());
    }
}

// Every selected text takes the command, other and locked objects of the selection are left as they are,
// and undo takes the command back from all texts in one step.
TEST_F(FormatMenuTest, EverySelectedTextTakesACommandAsOneStep) {
    auto plain = addText(QStringLiteral("Plain"));
    auto bold = addText(QStringLiteral("Bold"), QStringLiteral("Bold"));
    auto locked = addText(QStringLiteral("Locked"), QStringLiteral("Regular"), true);
    auto photo = addPhoto();
    const auto photoWords = [&] { return first(photo); };
    const kx::TextAttributes photoBefore = photoWords();
    const kx::AttributedString lockedBefore = words_(locked).attributedString();
    const double lockedSize = sizeOf(locked);
    const double size = sizeOf(plain);
    ASSERT_EQ(sizeOf(bold), size);
    ASSERT_FALSE(isBold(plain));
    ASSERT_TRUE(isBold(bold));

    struct Case {
        const char* name;
        QKeySequence keys;
        std::function<bool(const std::shared_ptr<KXShape>&)> done;  // the command's mark on a text
        std::function<bool(const std::shared_ptr<KXShape>&)> before;  // the text as it was
    };
    const Case cases[] = {
        // One text shows bold, the other not: both become bold, and the item shows it.
        {"Bold", QKeySequence::Bold, [](const auto& t) { return isBold(t); }, nullptr},
        {"Italic", QKeySequence::Italic, [](const auto& t) { return first(t).effectiveFont().drawnFace().isItalic(); },
         [](const auto& t) { return !first(t).effectiveFont().drawnFace().isItalic(); }},
        {"Underline", QKeySequence::Underline, [](const auto& t) { return first(t).underline.value_or(0) != 0; },
         [](const auto& t) { return first(t).underline.value_or(0) == 0; }},
        {"Bigger", QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
         [size](const auto& t) { return std::abs(sizeOf(t) - (size + 2)) < 1e-9; },
         [size](const auto& t) { return sizeOf(t) == size; }},
        {"Smaller", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
         [size](const auto& t) { return std::abs(sizeOf(t) - (size - 2)) < 1e-9; },
         [size](const auto& t) { return sizeOf(t) == size; }},
        {"AlignRight", QKeySequence(Qt::CTRL | Qt::Key_R),
         [](const auto& t) { return alignmentOf(t) == kx::TextAlignment::Right; },
         [](const auto& t) { return alignmentOf(t) != kx::TextAlignment::Right; }},
    };
    for (const bool panelShown : {true, false}) {
        SCOPED_TRACE(panelShown ? "settings panel shown" : "settings panel hidden");
        if (!panelShown)
            window->menuBar()->findChild<QAction*>(QStringLiteral("ShowHideSettingPanel"))->trigger();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            select({plain, photo, bold, locked});
            validate();
            EXPECT_TRUE(item(c.name)->isEnabled());
            if (item(c.name)->isCheckable())
                EXPECT_FALSE(item(c.name)->isChecked());
            closeMenu();
            press(c.keys);
            EXPECT_TRUE(c.done(plain));
            EXPECT_TRUE(c.done(bold));
            if (item(c.name)->isCheckable()) {
                validate();
                EXPECT_TRUE(item(c.name)->isChecked());
                closeMenu();
            }
            EXPECT_EQ(words_(locked).attributedString(), lockedBefore);
            EXPECT_EQ(sizeOf(locked), lockedSize);
            EXPECT_EQ(photoWords(), photoBefore);

            EXPECT_EQ(undoSteps(), 1);
            EXPECT_FALSE(isBold(plain));
            EXPECT_TRUE(isBold(bold));
            if (c.before) {
                EXPECT_TRUE(c.before(plain));
                EXPECT_TRUE(c.before(bold));
            }
            page().undoManager().removeAllActions();
        }
    }
    // When every text shows the style, the item takes it off all of them.
    select({plain, bold});
    press(QKeySequence::Bold);
    ASSERT_TRUE(isBold(plain) && isBold(bold));
    item("Bold")->setChecked(false);  // whatever state the item was left in
    item("Bold")->trigger();
    EXPECT_FALSE(isBold(plain));
    EXPECT_FALSE(isBold(bold));
}

TEST_F(FormatMenuTest, ItemsEditTheSelectedTextAsOneStepEach) {
    auto shape = addText(QStringLiteral("Menu"));
    select({shape});
    auto* text = static_cast<KXAdvancedText*>(shape->text());
    KXTextViewController* inspector = window->textInspector();
    ASSERT_TRUE(inspector);
    ASSERT_EQ(inspector->text(), text);
    validate();
    EXPECT_TRUE(item("Bold")->isEnabled());
    EXPECT_FALSE(item("Bold")->isChecked());
    EXPECT_TRUE(item("AlignLeft")->isChecked());
    closeMenu();

    item("Bold")->trigger();
    EXPECT_TRUE(isBold(shape));
    // The settings panel shows the text as it is now.
    EXPECT_TRUE(inspector->segmentFontStyle()->isSelected(KXTextViewController::StyleBold));
    validate();
    EXPECT_TRUE(item("Bold")->isChecked());
    closeMenu();
    item("AlignRight")->trigger();
    EXPECT_EQ(alignmentOf(shape), kx::TextAlignment::Right);
    EXPECT_EQ(inspector->segmentTextAlignment()->selectedSegment(), 2);
    validate();
    EXPECT_TRUE(item("AlignRight")->isChecked());
    EXPECT_FALSE(item("AlignLeft")->isChecked());
    closeMenu();

    const double size = sizeOf(shape);
    item("Bigger")->trigger();
    EXPECT_NEAR(sizeOf(shape), size + 2, 1e-9);
    item("Smaller")->trigger();
    EXPECT_NEAR(sizeOf(shape), size, 1e-9);

    // Each command is a step on the page: undoing them all gives the text back as it was.
    EXPECT_EQ(undoSteps(), 4);
    EXPECT_FALSE(isBold(shape));
    EXPECT_EQ(alignmentOf(shape), KXText::defaultAttributes().effectiveParagraphStyle().alignment);
}

}  // namespace
