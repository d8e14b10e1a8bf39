// Where a screen reader hears the focus land, road by road: no object that is hidden, or out of its list's
// sight, tells a focus change (a popover's list set to the photo or page just picked, a panel's list under
// another tab), and the last focus heard is the object the keys are on: the page or the object picked on it,
// the item of a list that takes the focus rather than the nameless list; and nothing else reads as focused.
// Windows coming and going (the launch, panels, a new window) tell one focus for each place the keys land.
#include "screen_reader_test.h"

#include "app/app_delegate.h"
#include "app/document_host.h"
#include "app/welcome_window.h"
#include "controls/widget_desktop.h"
#include "document/project.h"
#include "platform/foundation/user_defaults.h"
#include "images/image_effect_manager.h"
#include "library/template_window_controller.h"
#include "model/photo.h"
#include "model/shape.h"
#include "support/outside_tools.h"
#include "support/xdotool_input.h"

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <iterator>
#include <random>
#include <string>

namespace {

using kxtest::HeardEvent;

// The focus events heard, as "role name".
QStringList focusesIn(const std::vector<HeardEvent>& heard) {
    QStringList told;
    for (const HeardEvent& event : heard)
        if (event.type.startsWith(QLatin1String("focus:")))
            told << event.sourceRole + u' ' + event.sourceName;
    return told;
}

// The document window on the screen other than `other` that is active with the keys on its page; null
// for none.
KXMainWindow* activeDocumentWindow(const QWidget* other = nullptr) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<KXMainWindow*>(widget);
            window && window != other && window->isVisible() && window->isActiveWindow() &&
            QApplication::focusWidget() == window->preview())
            return window;
    return nullptr;
}

// The template chooser when it is the active window with the keys in it; null otherwise.
QWidget* activeChooser() {
    QWidget* active = QApplication::activeWindow();
    return active && active->objectName() == QLatin1String("TemplateWindow") && QApplication::focusWidget() ? active
                                                                                                             : nullptr;
}

class FocusLanding : public kxtest::ScreenReaderTest {
protected:
    // The focus events heard since the last look, counted: each from an object on the screen, the last from
    // the object the keys are on. The census of each road is printed.
    void expectLanding(const char* road) {
        // A panel may follow the picked object a moment later.
        QTest::qWait(100);
        const std::vector<HeardEvent> heard = reader->events();
        kxtest::Census census;
        kxtest::censusOfFocusLanding(heard, kxtest::focusedPart(QApplication::focusWidget()), census);
        countComplaints(census);
        EXPECT_FALSE(kxtest::lastFocusHeard(heard).isEmpty()) << road << ": no focus heard";
        EXPECT_TRUE(kxtest::noFaults(QString::fromLatin1(road), census)) << kxtest::listed(heard).toStdString();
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

// Only what has the keys reads as focused, in every window on the screen, read afresh and as a listener holds
// it: at start, with the welcome window and a new document's template chooser up, and on seeded roads of
// keys through the chooser (Tab between its lists and buttons, the arrows within them), checked after every
// key.
TEST_F(FocusLanding, OnlyWhatHasTheKeysReadsAsFocused) {
    kxtest::useDocumentControllerIn(dir);
    KXAppDocumentHost host(nullptr, [] { return std::unique_ptr<KXTemplateChooser>(KXTemplateWindowController::templateWC()); });
    KXWelcomeController::showWelcomeWindow();
    auto document = std::make_shared<KXDocument>();
    kx::DocumentController::shared().addDocument(document);
    document->makeWindowControllers();
    ASSERT_TRUE(QTest::qWaitFor([] {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->window()->objectName() == QLatin1String("TemplateWindow");
    }, 20'000));
    const auto expectOneFocus = [&](const std::string& road) {
        // The window manager settles the activation a moment after a window came.
        QTest::qWait(100);
        kxtest::Census census;
        for (const kxtest::Heard& window : reader->windows()) {
            censusOfTree(window, census);
            censusOfHearing(*listener, window, census);
        }
        EXPECT_TRUE(census.staleFocus.isEmpty() && census.heardStale.isEmpty())
            << road << ":\n" << census.report().toStdString();
    };
    expectOneFocus("at start");
    const Qt::Key keys[] = {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left};
    std::mt19937 random(96);
    std::string road = "at start";
    for (int press = 0; press < 10; ++press) {
        const Qt::Key key = keys[std::uniform_int_distribution<std::size_t>(0, std::size(keys) - 1)(random)];
        road += ", " + QKeySequence(key).toString().toStdString();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && focus->window()->objectName() == QLatin1String("TemplateWindow")) << road;
        kxtest::pressKey(key == Qt::Key_Backtab ? Qt::Key_Tab : key,
                         key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        expectOneFocus(road);
    }
    KXWelcomeController::sharedController()->hide();
}

// The file dialogs a person opens from the document window (File > Open, Save As, and an export's save panel)
// tell the focus only on what the keys land on, the name field or the folder's list, never on an item of
// the dialog's lists filled, and gone again, while the dialog was being made; closed, they give the keys back
// to the page.
TEST_F(FocusLanding, AFileDialogTellsTheFocusOnlyWhereTheKeysLand) {
    KXMainWindow* window = openDocumentWindow();
    ASSERT_NE(window, nullptr);
    fillPage(*window);
    // The dialogs come up on the screen as the program shows them, and go when their Cancel is clicked.
    kx::WidgetDesktop dialogs;
    const kx::DesktopScope onScreen(dialogs);
    const char* const items[] = {"OpenProject", "SaveAs", "ExportImages"};
    for (const char* item : items) {
        SCOPED_TRACE(item);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        window->preview()->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        listener->events();
        reader->events();
        std::vector<HeardEvent> heard;
        QString landed;
        QTimer closer;
        closer.setInterval(50);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!panel || !panel->isActiveWindow() || !QApplication::focusWidget())
                return;
            closer.stop();
            // A moment for the focus of the keys' landing place, told after the dialog's own.
            QTest::qWait(200);
            heard = reader->events();
            landed = kxtest::lastFocusHeard(heard);
            kxtest::Census census;
            kxtest::censusOfFocusLanding(heard, kxtest::focusedPart(QApplication::focusWidget()), census);
            EXPECT_TRUE(kxtest::noFaults(QString::fromLatin1(item), census)) << kxtest::listed(heard).toStdString();
            // What the listener heard while the dialog was there to ask about: every focus came from an object
            // that still was.
            const std::vector<HeardEvent> listened = listener->events();
            for (const HeardEvent& event : listened)
                EXPECT_FALSE(event.type.startsWith(QLatin1String("focus:")) && event.sourceRole == QLatin1String("(gone)"))
                    << "a focus on an object gone:\n" << kxtest::listed(listened).toStdString();
            panel->reject();
        });
        closer.start();
        window->findChild<QAction*>(QString::fromLatin1(item))->trigger();
        ASSERT_FALSE(landed.isEmpty()) << "no file dialog came";
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == window->preview(); }));
    }
}

// Commands that bring the keys to the page from a control of the side panels, which the page's new state hides
// (Ctrl+Shift+T from the page setup's Page Size, pressed on the desktop; Add Page from the text inspector's
// Font, the template taken with Return): one focus is heard, where the keys land (the text inserted and
// picked, the new page), never a control on the keys' way there nor the page twice.
TEST_F(FocusLanding, TheKeysGoToThePageWithoutStopsOnTheWay) {
    KX_REQUIRE_TOOLS("xdotool");
    kxtest::ChooserHost chooser([] { return std::unique_ptr<KXTemplateChooser>(KXTemplateWindowController::templateWC()); });
    auto window = openActiveWindow();
    {
        SCOPED_TRACE("Ctrl+Shift+T");
        QWidget* size = window->findChild<QWidget*>(QStringLiteral("pubPredefine"));
        ASSERT_TRUE(size && size->isVisible());
        size->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        listener->events();
        ASSERT_TRUE(kxtest::playXdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+t")}));
        kxtest::handOnHeldKeys();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page(*window)->graphs().size() == 1; }));
        QTest::qWait(100);
        const std::vector<HeardEvent> heard = listener->events();
        EXPECT_EQ(focusesIn(heard), QStringList{QStringLiteral("text Text \u201cYour text here\u201d")})
            << kxtest::listed(heard).toStdString();
        EXPECT_EQ(QApplication::focusWidget(), window->preview());
    }
    {
        SCOPED_TRACE("Add Page");
        QWidget* font = window->findChild<QWidget*>(QStringLiteral("pubTextFamily"));
        ASSERT_TRUE(font && font->isVisible());
        font->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        window->findChild<QAction*>(QStringLiteral("AddPage"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return QApplication::focusWidget() && QApplication::focusWidget()->window()->objectName() == QLatin1String("TemplateWindow");
        }));
        QTest::qWait(100);
        listener->events();
        ASSERT_TRUE(kxtest::playXdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->project()->canvasCount() == 2 && QApplication::focusWidget() == window->preview(); }));
        QTest::qWait(100);
        const std::vector<HeardEvent> heard = listener->events();
        const QString pageName = QAccessible::queryAccessibleInterface(window->preview())->text(QAccessible::Name);
        EXPECT_EQ(focusesIn(heard), QStringList{QStringLiteral("canvas ") + pageName}) << kxtest::listed(heard).toStdString();
    }
}

// The launch as the program makes it: the welcome window, then the template chooser of the new document, which
// comes up behind it. The keys land once, on the welcome window, which stays the active window in front: the
// chooser takes neither the focus nor the activation on its way.
TEST_F(FocusLanding, TheLaunchTellsOneFocusOnTheWelcomeWindow) {
    kxtest::useDocumentControllerIn(dir);
    AppDelegate delegate;
    KXAppDocumentHost host(&delegate, [] { return KXTemplateWindowController::templateWC(); });
    listener->events();
    delegate.applicationDidFinishLaunching();
    auto document = std::make_shared<KXDocument>();
    kx::DocumentController::shared().addDocument(document);
    document->makeWindowControllers();
    KXWelcomeController* welcome = KXWelcomeController::sharedController();
    ASSERT_NE(welcome, nullptr);
    // Settled: the chooser on the screen, and the welcome window active for half a second on end.
    QElapsedTimer held;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QWidget* chooser = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("TemplateWindow") && widget->isVisible())
                chooser = widget;
        const bool settled = chooser && chooser->windowHandle() && chooser->windowHandle()->isExposed() &&
                             welcome->isActiveWindow();
        if (!settled)
            held.invalidate();
        else if (!held.isValid())
            held.start();
        return held.isValid() && held.elapsed() >= 500;
    }, 20'000)) << "the welcome window did not stay active in front of the chooser";
    const std::vector<HeardEvent> heard = listener->events();
    QStringList activated;
    for (const HeardEvent& event : heard)
        if (event.type.startsWith(QLatin1String("window:activate")))
            activated << event.sourceName;
    activated.removeDuplicates();
    EXPECT_EQ(focusesIn(heard).size(), 1) << kxtest::listed(heard).toStdString();
    EXPECT_EQ(activated.join(u'|'), welcome->windowTitle()) << kxtest::listed(heard).toStdString();
    document->close();
    welcome->hide();
    QApplication::processEvents();
}

// A person's road through windows that come and go, the keys played through the X server: the welcome
// window's Open Project…, the project taken in the open panel, File > New, Return on the template in the
// second chooser, and the PDF export (its sheet, Return, a name taken in the save panel) with the keys on the
// toolbar's Export. Each step tells one focus for each place the keys land: none on the window under one
// that closes on the keys' way to another (the welcome window going away, the first document window under the
// second chooser), and none twice.
TEST_F(FocusLanding, EachWindowOnTheRoadTellsOneFocusWhereTheKeysLand) {
    KX_REQUIRE_TOOLS("xdotool");
    kxtest::useDocumentControllerIn(dir);
    const QString path = dir.filePath(QStringLiteral("Party Card.vrtp3"));
    {
        KXProject project;
        QString error;
        ASSERT_TRUE(project.saveAsProjectToPath(path, KXSaveOperationSave, &error)) << error.toStdString();
    }
    AppDelegate delegate;
    KXAppDocumentHost host(&delegate, [] { return KXTemplateWindowController::templateWC(); });
    // The dialogs come up on the screen as the program shows them.
    kx::WidgetDesktop dialogs;
    const kx::DesktopScope onScreen(dialogs);
    const auto close = qScopeGuard([] {
        kxtest::handOnHeldKeys();
        for (const auto& open : std::vector(kx::DocumentController::shared().documents()))
            open->close();
        if (KXWelcomeController* welcome = KXWelcomeController::sharedController())
            welcome->hide();
        QApplication::processEvents();
    });
    // The focus events of a step, once the keys are where the step takes them: one, from the object the keys
    // are on.
    const auto expectOneFocus = [&](const char* step) {
        // A window that follows the keys' window a moment later would tell its focus now.
        QTest::qWait(200);
        const std::vector<HeardEvent> heard = listener->events();
        EXPECT_EQ(focusesIn(heard).size(), 1) << step << ":\n" << kxtest::listed(heard).toStdString();
        kxtest::Census census;
        kxtest::censusOfFocusLanding(heard, kxtest::focusedPart(QApplication::focusWidget()), census);
        EXPECT_TRUE(kxtest::noFaults(QString::fromLatin1(step), census));
    };
    const auto key = [](const char* keys) {
        ASSERT_TRUE(kxtest::playXdotool({QStringLiteral("key"), QString::fromLatin1(keys)}));
    };

    delegate.welcomeAction();
    KXWelcomeController* welcome = KXWelcomeController::sharedController();
    ASSERT_TRUE(QTest::qWaitForWindowActive(welcome));
    welcome->openProjectButton()->setFocus(Qt::TabFocusReason);
    QTest::qWait(200);
    listener->events();
    // The panels run their own event loops inside the keys that open them: each step inside is taken from a
    // timer once its panel has the keys, with keys played in the background.
    QTimer answer;
    answer.setInterval(50);
    std::function<bool(QWidget*)> step;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!step || !modal || !modal->isActiveWindow() || !QApplication::focusWidget())
            return;
        if (step(modal))
            step = nullptr;
    });
    answer.start();
    const auto inPanel = [&](QWidget* modal, const QString& name) {
        auto* panel = qobject_cast<QFileDialog*>(modal);
        if (!panel)
            return false;
        expectOneFocus("the panel opens");
        // As the name typed into its field and its button pressed. (A key would reach the panel as it goes:
        // the bridge keeps for good a copy of a key whose widget is gone.)
        panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
        // The name typed clears the selection of the panel's list; a reader reads the item told of while a
        // person moves on to the button. (Asked about once the panel is gone, the item is no more, and the
        // desktop's bridge says so in a warning.)
        const std::vector<HeardEvent> typed = listener->events();
        EXPECT_TRUE(focusesIn(typed).isEmpty()) << kxtest::listed(typed).toStdString();
        static_cast<QDialog*>(panel)->accept();
        return true;
    };

    step = [&](QWidget* modal) { return inPanel(modal, path); };
    key("space");
    KXMainWindow* project = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (project = activeDocumentWindow()) != nullptr; }, 20'000))
        << "the project's window did not take the keys";
    ASSERT_FALSE(welcome->isVisible());
    expectOneFocus("the project opened from the welcome window");

    key("ctrl+n");
    ASSERT_TRUE(QTest::qWaitFor([] { return activeChooser() != nullptr; }, 20'000)) << "File > New brought no chooser";
    expectOneFocus("File > New");
    key("Return");
    KXMainWindow* second = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (second = activeDocumentWindow(project)) != nullptr; }, 20'000))
        << "the template's window did not take the keys";
    expectOneFocus("a template chosen in the second chooser");

    // The sheet after an export is a step of its own, left out here.
    kx::UserDefaults::standard().setValue(KXShowExportingTip, false);
    QWidget* exportButton = second->findChild<QToolBar*>()->widgetForAction(second->tbiExport());
    exportButton->setFocus(Qt::TabFocusReason);
    QTest::qWait(200);
    listener->events();
    step = [&](QWidget* modal) {
        if (modal->objectName() != QLatin1String("ExportPdf"))
            return false;
        expectOneFocus("the PDF sheet opens");
        kxtest::startXdotool({QStringLiteral("key"), QStringLiteral("Return")});
        step = [&](QWidget* panel) { return inPanel(panel, dir.filePath(QStringLiteral("Party Card.pdf"))); };
        return false;
    };
    second->findChild<QAction*>(QStringLiteral("ExportPDF"))->trigger();
    // A person waits while the run's progress sheet is up, however long the pages take to write on a busy
    // machine (the entry's own limit bounds it); once the sheet has gone, the keys land back on Export.
    const auto running = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("ProgressBar") && widget->isVisible())
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(dir.filePath(QStringLiteral("Party Card.pdf"))) && !running(); },
                                600'000)) << "the export did not end";
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->isActiveWindow() && QApplication::focusWidget() == exportButton; },
                                20'000)) << "the export did not end with the keys back on Export";
    // The run's progress sheet may take the keys on its way (its Cancel), or end before it does.
    QTest::qWait(200);
    const std::vector<HeardEvent> heard = listener->events();
    QStringList told = focusesIn(heard);
    told.removeAll(QStringLiteral("push button Cancel"));
    EXPECT_EQ(told.join(u'|').toStdString(), "push button Export") << kxtest::listed(heard).toStdString();
}

}  // namespace
