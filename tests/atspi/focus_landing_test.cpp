// Where a screen reader hears the focus land, road by road: no object that is hidden, or out of its list's
// sight, tells a focus change (a popover's list set to the photo or page just picked, a panel's list under
// another tab), and the last focus heard is the object the keys are on: the page or the object picked on it,
// the item of a list that takes the focus rather than the nameless list.
#include "screen_reader_test.h"

#include "images/image_effect_manager.h"
#include "library/template_window_controller.h"
#include "model/photo.h"
#include "model/shape.h"

#include <QAbstractItemView>
#include <QAction>
#include <QToolBar>

namespace {

using kxtest::HeardEvent;

QAccessibleInterface* interfaceAt(const QString& path) {
    bool ok = false;
    const QAccessible::Id id = path.section(u'/', -1).toUInt(&ok);
    return ok ? QAccessible::accessibleInterface(id) : nullptr;
}

// Why a person cannot see the object at `path` now: its widget hidden, or an item out of its list's sight;
// empty when it is on the screen (or gone, when nothing can be said of it).
QString whyUnseen(const QString& path) {
    QAccessibleInterface* object = interfaceAt(path);
    QAccessibleInterface* holder = object;
    while (holder && !(holder->object() && holder->object()->isWidgetType()))
        holder = holder->parent();
    if (!holder)
        return {};
    auto* widget = static_cast<QWidget*>(holder->object());
    if (!widget->isVisible())
        return QStringLiteral("hidden %1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
    auto* list = qobject_cast<QAbstractItemView*>(widget);
    if (list && object != holder) {
        const QRect sight(list->viewport()->mapToGlobal(QPoint(0, 0)), list->viewport()->size());
        if (!sight.intersects(object->rect()))
            return QStringLiteral("out of sight in \"%1\"").arg(widget->objectName());
    }
    return {};
}

// The object the keys are on: a list's current item, the part a control reports focused (an object on the
// page, a segment), else the focused widget.
QString pathOfFocus() {
    QWidget* widget = QApplication::focusWidget();
    QAccessibleInterface* focused = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    if (!focused)
        return {};
    if (auto* list = qobject_cast<QAbstractItemView*>(widget); list && list->currentIndex().isValid()) {
        if (QAccessibleTableInterface* table = focused->tableInterface())
            if (QAccessibleInterface* item = table->cellAt(list->currentIndex().row(), list->currentIndex().column()))
                return kxtest::ScreenReader::pathOf(item);
    }
    if (QAccessibleInterface* part = focused->focusChild())
        focused = part;
    return kxtest::ScreenReader::pathOf(focused);
}

class FocusLanding : public kxtest::ScreenReaderTest {
protected:
    // The focus events heard since the last look, checked: each from an object on the screen, the last from
    // the object the keys are on.
    void expectLanding(const char* road) {
        SCOPED_TRACE(road);
        // A panel may follow the picked object a moment later.
        QTest::qWait(100);
        const std::vector<HeardEvent> heard = reader->events();
        QStringList unseen;
        const HeardEvent* last = nullptr;
        for (const HeardEvent& event : heard) {
            if (!event.type.startsWith(QLatin1String("focus:")))
                continue;
            last = &event;
            if (const QString why = whyUnseen(event.sourcePath); !why.isEmpty())
                unseen << QStringLiteral("%1 \"%2\": %3").arg(event.sourceRole, event.sourceName, why);
        }
        EXPECT_TRUE(unseen.isEmpty()) << "focus told by objects nobody sees:\n"
                                      << unseen.join(u'\n').toStdString() << "\nheard:\n"
                                      << kxtest::listed(heard).toStdString();
        ASSERT_NE(last, nullptr) << "no focus heard\n" << kxtest::listed(heard).toStdString();
        QAccessibleInterface* expected = interfaceAt(pathOfFocus());
        EXPECT_EQ(last->sourcePath.toStdString(), pathOfFocus().toStdString())
            << "the last focus heard is " << last->sourceRole.toStdString() << " \"" << last->sourceName.toStdString()
            << "\", the keys are on \"" << (expected ? expected->text(QAccessible::Name).toStdString() : "?")
            << "\"\n" << kxtest::listed(heard).toStdString();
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
