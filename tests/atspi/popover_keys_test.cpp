// The popovers whose items are chosen as a menu's are, driven by the keys alone with the pointer never moved:
// each opens with the keys on an item (the first one, or the one in use), which a screen reader hears as the
// last focus and finds focused; the arrows move the keys, each move heard; Return, Enter or Space takes the
// item the keys are on and closes the popover.
#include "screen_reader_test.h"

#include "app/export_view_controller.h"
#include "controls/popover_list.h"
#include "controls/popup_window.h"
#include "controls/segmented_control.h"
#include "export/export_pdf_controller.h"
#include "inspectors/fill_section.h"
#include "inspectors/graph_view_controller.h"
#include "model/background.h"
#include "sharing/mail_options_sheet.h"
#include "sharing/share_view_controller.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include <functional>

namespace {

using kxtest::HeardEvent;

using kxtest::lastFocusHeard;

// The innermost objects of a tree with the focused state (a focused list holds its focused item), as
// "role name", one a line.
QString focusedObjects(const kxtest::Heard& object) {
    QStringList found;
    for (const kxtest::Heard& child : object.children)
        if (const QString inner = focusedObjects(child); !inner.isEmpty())
            found << inner;
    if (found.isEmpty() && object.is("focused"))
        found << object.role + u' ' + object.name;
    return found.join(u'\n');
}

// Rejects each modal window that comes up (a sheet a choice opens), noting what it was.
class ModalAnswer : public QObject {
public:
    ModalAnswer() {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (modal && modal->isVisible()) {
                seen.push_back(modal);
                modal->reject();
            }
        });
        m_timer.start();
    }
    std::vector<QDialog*> seen;

private:
    QTimer m_timer;
};

class PopoverKeys : public kxtest::ScreenReaderTest {
protected:
    void SetUp() override {
        kxtest::ScreenReaderTest::SetUp();
        window = openActiveWindow();
        fillPage(*window);
        pointer = QCursor::pos();
    }
    void TearDown() override {
        // The keys alone: the pointer stayed where it was.
        EXPECT_EQ(QCursor::pos(), pointer);
        kxtest::handOnHeldKeys();
        window.reset();
        kxtest::ScreenReaderTest::TearDown();
    }

    // Presses Space on `opener` and waits for a popover to take the keyboard (a list in a window other than
    // the document window); checks that the keys start on `first` ("role name"): the last focus heard, and
    // the focused object the reader finds in the popover. Then `move` takes them to `next` (heard; no move
    // when `next` is empty) and `choose` takes that item: the popover closes. Answers the popover's window.
    QWidget* openMoveAndTake(QWidget* opener, const QString& first, Qt::Key move, const QString& next, Qt::Key choose) {
        opener->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        reader->events();
        kxtest::pressKey(opener, Qt::Key_Space);
        const bool opened = QTest::qWaitFor([&] {
            QWidget* focus = QApplication::focusWidget();
            return focus && focus->window() != window.get() && focus->window()->isVisible() &&
                   qobject_cast<QAbstractItemView*>(focus);
        });
        EXPECT_TRUE(opened) << "no popover took the keyboard";
        if (!opened)
            return nullptr;
        QWidget* popover = QApplication::focusWidget()->window();
        std::vector<HeardEvent> heard = reader->events();
        EXPECT_EQ(lastFocusHeard(heard).toStdString(), first.toStdString()) << kxtest::listed(heard).toStdString();
        EXPECT_EQ(focusedObjects(reader->window(popover)).toStdString(), first.toStdString());
        if (!next.isEmpty()) {
            kxtest::pressKey(move);
            heard = reader->events();
            EXPECT_EQ(lastFocusHeard(heard).toStdString(), next.toStdString()) << kxtest::listed(heard).toStdString();
        }
        kxtest::pressKey(choose);
        EXPECT_FALSE(popover->isVisible());
        return popover;
    }
    // The page's object last added, as the screen reader names it.
    QString lastObjectName() {
        QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(window->preview());
        QAccessibleInterface* last = canvas ? canvas->child(canvas->childCount() - 1) : nullptr;
        return last ? last->text(QAccessible::Name) : QString();
    }

    std::unique_ptr<KXMainWindow> window;
    QPoint pointer;
};

// Each popover of this kind in one window: Export and Share from the toolbar (the first row; Export's Down
// goes to "Save as PDF", whose sheet each choosing key brings), the photo's effects (on the one in use;
// the arrows choose as they go), the page strip (on the page shown), the shape picker (the arrows move
// without inserting) and a shape's pattern fill (on the pattern in use).
TEST_F(PopoverKeys, ListPopoversOpenOnAnItemAndTakeTheOneTheKeysAreOn) {
    QToolBar* toolbar = window->findChild<QToolBar*>();
    QWidget* exportButton = toolbar->widgetForAction(window->tbiExport());
    {
        SCOPED_TRACE("export, reached by F6 and Tab");
        window->preview()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 8 && QApplication::focusWidget()->parentWidget() != toolbar; ++i)
            kxtest::pressKey(Qt::Key_F6);
        for (int i = 0; i < 8 && QApplication::focusWidget() != exportButton; ++i)
            kxtest::pressKey(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), exportButton);
        for (const Qt::Key choose : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            SCOPED_TRACE(QKeySequence(choose).toString().toStdString());
            ModalAnswer sheets;
            QWidget* popover = openMoveAndTake(exportButton, QStringLiteral("table cell Save as Image"), Qt::Key_Down,
                                               QStringLiteral("table cell Save as PDF"), choose);
            EXPECT_EQ(popover, window->exportViewController()->popupWindow());
            ASSERT_EQ(sheets.seen.size(), 1u);
            EXPECT_EQ(sheets.seen.front(), window->exportViewController()->exportPdfCtl()->window());
        }
    }
    {
        SCOPED_TRACE("share");
        ModalAnswer sheets;
        QWidget* popover = openMoveAndTake(toolbar->widgetForAction(window->tbiShare()), QStringLiteral("table cell Email"),
                                           Qt::Key_Down, QString(), Qt::Key_Return);
        EXPECT_EQ(popover, window->shareViewController()->popover()->popupWindow());
        ASSERT_EQ(sheets.seen.size(), 1u);
        EXPECT_EQ(sheets.seen.front(), window->shareViewController()->exportEmailCtl()->window());
    }
    {
        SCOPED_TRACE("effects");
        window->preview()->setSelectedGraphs({page(*window)->graphs()[0]});
        QApplication::processEvents();
        auto* effectButton = window->findChild<QPushButton*>(QStringLiteral("btEffect"));
        ASSERT_TRUE(effectButton && effectButton->isVisible());
        QWidget* popover = openMoveAndTake(effectButton, QStringLiteral("list item Original"), Qt::Key_Right,
                                           QStringLiteral("list item Black and White"), Qt::Key_Enter);
        ASSERT_NE(popover, nullptr);
        EXPECT_EQ(popover->objectName().toStdString(), "effectWindow");
        EXPECT_EQ(effectButton->text().toStdString(), "Black and White");
    }
    {
        SCOPED_TRACE("pages");
        window->findChild<QAction*>(QStringLiteral("DuplicatePage"))->trigger();
        window->switchCanvasToIndex(0);
        QApplication::processEvents();
        QWidget* popover = openMoveAndTake(window->findChild<QPushButton*>(QStringLiteral("btPages")),
                                           QStringLiteral("list item Page 1"), Qt::Key_Right, QStringLiteral("list item Page 2"),
                                           Qt::Key_Space);
        ASSERT_NE(popover, nullptr);
        EXPECT_EQ(popover->objectName().toStdString(), "pageStripWindow");
        EXPECT_EQ(window->project()->currentIndex(), 1);
        window->switchCanvasToIndex(0);
    }
    {
        SCOPED_TRACE("shape picker");
        const std::size_t before = page(*window)->graphs().size();
        QWidget* popover = openMoveAndTake(toolbar->widgetForAction(window->tbiShape()), QStringLiteral("list item Line"),
                                           Qt::Key_Right, QStringLiteral("list item Curve"), Qt::Key_Return);
        ASSERT_NE(popover, nullptr);
        EXPECT_EQ(popover->objectName().toStdString(), "ShapeWindow");
        ASSERT_EQ(page(*window)->graphs().size(), before + 1);
        EXPECT_EQ(lastObjectName().toStdString(), "Shape Curve");
    }
    {
        SCOPED_TRACE("patterns of a shape's fill");
        const std::shared_ptr<KXGraph> picked = page(*window)->graphs()[3];
        const KXGraph& shape = *picked;
        window->preview()->setSelectedGraphs({picked});
        QApplication::processEvents();
        KXFillSection* fill = window->findChild<KXGraphViewController*>()->fillView();
        auto* fillType = fill->findChild<QComboBox*>(QStringLiteral("pubFillType"));
        fillType->setCurrentIndex(fillType->count() - 1);
        emit fillType->activated(fillType->count() - 1);
        QApplication::processEvents();
        auto* patternButton = fill->findChild<QPushButton*>(QStringLiteral("btPattern"));
        ASSERT_TRUE(patternButton && patternButton->isVisible());
        const QStringList patterns = QDir(kx::Bundle::main().resourcePath() + QStringLiteral("/Pattern"))
                                         .entryList(QDir::Files, QDir::Name);
        ASSERT_GE(patterns.size(), 2);
        ASSERT_EQ(QFileInfo(shape.background()->imagePath()).fileName().toStdString(), patterns[0].toStdString());
        openMoveAndTake(patternButton, QStringLiteral("list item ") + QFileInfo(patterns[0]).completeBaseName(),
                        Qt::Key_Right, QStringLiteral("list item ") + QFileInfo(patterns[1]).completeBaseName(),
                        Qt::Key_Space);
        EXPECT_EQ(QFileInfo(shape.background()->imagePath()).fileName().toStdString(), patterns[1].toStdString());
    }
}

// The background popover chooses among the kinds of background with a row of segments: opened from the keys,
// the keys start on the kind the page has (heard as the last focus), so that Space there keeps it, and the
// arrows go on from it.
TEST_F(PopoverKeys, TheBackgroundPopoverStartsTheKeysOnTheKindInUse) {
    QWidget* button = window->findChild<QToolBar*>()->widgetForAction(window->tbiBackground());
    KXBackground* background = page(*window)->background();
    const struct {
        KXFillType kind;
        const char* heard;
    } kinds[] = {{KXFillTypeImage, "Image"}, {KXFillTypeCustomImage, "Custom"}, {KXFillTypeColor, "Color"}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.heard);
        background->setFillType(kind.kind);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->windowHandle()));
        button->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        reader->events();
        kxtest::pressKey(button, Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QWidget* focus = QApplication::focusWidget();
            return focus && focus->objectName() == QLatin1String("scBackgroundType");
        })) << "the popover did not take the keys onto its kinds";
        auto* kinds = static_cast<kx::controls::KXSegmentedControl*>(QApplication::focusWidget());
        // A moment for the segment's focus, told after the control's own.
        QTest::qWait(50);
        const std::vector<HeardEvent> heard = reader->events();
        EXPECT_TRUE(lastFocusHeard(heard).endsWith(kx::localized(QStringLiteral("Background") + QLatin1String(kind.heard))))
            << kxtest::listed(heard).toStdString();
        EXPECT_EQ(kinds->keySegment(), kinds->selectedSegment());
        kxtest::pressKey(kinds, Qt::Key_Space);
        EXPECT_EQ(background->fillType(), kind.kind);
        kxtest::pressKey(kinds, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == button; }));
    }
}

}  // namespace
