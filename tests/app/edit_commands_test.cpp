// The document window's editing commands, its menu items' enabling and titles, its shortcuts and its
// save-as-template road.
#include "app/main_window.h"
#include "app/menu_validation.h"
#include "app/window_panels.h"
#include "net/ga_object.h"
#include "app_test_support.h"
#include "canvas/canvas_view.h"
#include "document/document.h"
#include "document/version_info.h"
#include "images/failure_alert.h"
#include "images/system_services.h"
#include "inspectors/arrangement.h"
#include "inspectors/photo_view_controller.h"
#include "library/template_alerts.h"
#include "library/project_open_panel.h"
#include "library/template_name_sheets.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/graph.h"
#include "model/model_classes.h"
#include "model/photo.h"
#include "model/shape.h"
#include "sharing/share_view_controller.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/undo_manager.h"
#include "platform/foundation/user_defaults.h"
#include "app/app_delegate.h"
#include "support/damaged_image.h"
#include "support/desktop_double.h"
#include "support/environment_override.h"
#include "support/event_wait.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Reads the main bundle's text for a key, so expectations follow the shipped localization rather
// than fixed English.
QString localized(const char* key) {
    return kx::Bundle::main().localizedString(QString::fromUtf8(key));
}

// ---- the tag table over a page ----

class MenuTagTest : public ::testing::Test {
protected:
    // Model classes are registered before any shape is made; undo registration stays off because
    // these tests only read menu state and never undo.
    void SetUp() override {
        registerModelClasses();
        page.undoManager().disableUndoRegistration();
    }
    // A photo frame at the given place; empty unless a picture is given.
    std::shared_ptr<KXShape> frame(double x, const QString& picture = {}) {
        // Each frame is 0.2 by 0.2 of the page at (x, 0.1), e.g. x 0.4 spans 0.4 to 0.6 across.
        auto shape = std::make_shared<KXShape>();
        shape->setRelativeRect({x, 0.1, 0.2, 0.2});
        // The frame is put on the page before any picture is set; an empty picture leaves it an
        // empty frame.
        page.addGraph(shape);
        if (!picture.isEmpty())
            shape->photo()->setImagePath(picture);
        return shape;
    }
    void select(const KXCanvas::GraphList& graphs) {
        // The page's selection is cleared first, so each case has exactly the given graphs
        // selected, and an empty list leaves nothing selected.
        page.setAllGrpahsSelection(false);
        for (const auto& graph : graphs)
            graph->setSelected(true);
    }
    bool enabled(int tag) const {
        // Only the page is set; every other field keeps its default, so tags that read clipboard,
        // zoom or paging flags come out as those defaults give.
        KXMenuState state;
        state.page = &page;
        return validateMenuTag(tag, state).enabled;
    }

    // A fresh page for each test, owned by the fixture.
    KXCanvas page;
};

TEST_F(MenuTagTest, TheSelectionItemsNeedOneUnlockedObject) {
    // The locked frame is added first, so it sits behind the unlocked one.
    const auto locked = frame(0.1);
    const auto unlocked = frame(0.4);
    locked->setLocked(true);
    const struct {
        const char* what;
        KXCanvas::GraphList selection;
        bool expected;
    } cases[] = {{"one locked and one unlocked", {locked, unlocked}, true},
                 {"only a locked one", {locked}, false},
                 {"nothing", {}, false}};
    for (const auto& c : cases) {
        select(c.selection);
        // The four numbered tags share one expectation: on while the selection holds at least one
        // unlocked object.
        for (const int tag : {16, 17, 19, 20})
            EXPECT_EQ(enabled(tag), c.expected) << c.what << ", tag " << tag;
        // Paste follows the clipboard only.
        EXPECT_FALSE(enabled(KXMenuTagPaste)) << c.what;
        // canCopyObject agrees with the tags case by case, so the menu and the copy command decide
        // alike.
        EXPECT_EQ(canCopyObject(&page), c.expected) << c.what;
    }
}

TEST_F(MenuTagTest, PhotoItemsNeedExactlyOnePhotoWithAPicture) {
    // A real 8 by 8 picture is written, so the photo frames below point to a file that exists.
    QTemporaryDir dir;
    const QString picture = dir.filePath("p.png");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    const auto empty = frame(0.0);
    const auto photo = frame(0.3, picture);
    const auto lockedPhoto = frame(0.6, picture);
    lockedPhoto->setLocked(true);
    // One flag per tag: the unlocked one needs a single unlocked photo, the other a single photo
    // whether locked or not; an empty frame or two photos turn both off.
    const struct {
        const char* what;
        KXCanvas::GraphList selection;
        bool unlockedPhoto;  // tag 21
        bool anyPhoto;       // tag 22
    } cases[] = {{"one photo", {photo}, true, true},
                 {"one locked photo", {lockedPhoto}, false, true},
                 {"an empty frame", {empty}, false, false},
                 {"two photos", {photo, lockedPhoto}, false, false},
                 {"nothing", {}, false, false}};
    for (const auto& c : cases) {
        select(c.selection);
        EXPECT_EQ(enabled(KXMenuTagUnlockedPhoto), c.unlockedPhoto) << c.what;
        EXPECT_EQ(enabled(KXMenuTagPhoto), c.anyPhoto) << c.what;
    }
}

TEST_F(MenuTagTest, StackingAndPageItemsFollowThePage) {
    // An empty page disables the page-wide item until a frame is added.
    EXPECT_FALSE(enabled(KXMenuTagPageHasGraphs));
    const auto back = frame(0.1);
    const auto front = frame(0.4);
    EXPECT_TRUE(enabled(KXMenuTagPageHasGraphs));
    // back is at index 0 and front at index 1, so only back can move forward and only front can
    // move backward.
    select({back});
    EXPECT_TRUE(enabled(KXMenuTagBringForward));
    EXPECT_FALSE(enabled(KXMenuTagSendBackward));
    // canGoForward's second argument changes the answer for the same selection: true gives on,
    // false gives off here.
    EXPECT_TRUE(canGoForward(&page, true));
    EXPECT_FALSE(canGoForward(&page, false));
    EXPECT_FALSE(canGoBack(&page, true));
    select({front});
    EXPECT_FALSE(enabled(KXMenuTagBringForward));
    EXPECT_TRUE(enabled(KXMenuTagSendBackward));
    EXPECT_TRUE(canGoBack(&page, true));
    // Locking the selected front frame turns canGoBack off though its place is unchanged.
    front->setLocked(true);
    EXPECT_FALSE(canGoBack(&page, true));
}

TEST_F(MenuTagTest, StateItemsAndTitlesFollowTheWindow) {
    // These items read the state's flags directly; zoom out and previous page stay off because
    // their flags are left at their defaults.
    KXMenuState state;
    state.page = &page;
    state.canPaste = true;
    state.canZoomIn = true;
    state.nextPageEnabled = true;
    EXPECT_TRUE(validateMenuTag(KXMenuTagPaste, state).enabled);
    EXPECT_TRUE(validateMenuTag(KXMenuTagZoomIn, state).enabled);
    EXPECT_FALSE(validateMenuTag(KXMenuTagZoomOut, state).enabled);
    EXPECT_TRUE(validateMenuTag(KXMenuTagNextPage, state).enabled);
    EXPECT_FALSE(validateMenuTag(KXMenuTagPreviousPage, state).enabled);
    // Tags the table does not list, and the share tags, are always enabled and keep their titles.
    for (const int tag : {0, 7, 100, 500, 502, 505, 999}) {
        // The share tags 500, 502 and 505 fall in this group too: enabled, with an empty title
        // that leaves the item's own title in place.
        EXPECT_TRUE(validateMenuTag(tag, state).enabled) << tag;
        EXPECT_TRUE(validateMenuTag(tag, state).title.isEmpty()) << tag;
    }
    const struct {
        // flag points into the state, so each row flips the field validateMenuTag reads; for the
        // two inspectors, hidden means the title offers to show.
        int tag;
        bool* flag;
        const char* whenOn;
        const char* whenOff;
    } titles[] = {{KXMenuTagFloatingPanel, &state.showFloatingPanel, "Hide Floating Panel", "Show Floating Panel"},
                  {KXMenuTagResourceInspector, &state.resourcePanelHidden, "Show Resource Inspector",
                   "Hide Resource Inspector"},
                  {KXMenuTagSettingInspector, &state.settingPanelHidden, "Show Setting Inspector",
                   "Hide Setting Inspector"}};
    for (const auto& t : titles) {
        *t.flag = true;
        // With the flag on the title is the whenOn text, and the item stays enabled either way.
        EXPECT_EQ(validateMenuTag(t.tag, state).title, localized(t.whenOn));
        EXPECT_TRUE(validateMenuTag(t.tag, state).enabled);
        *t.flag = false;
        EXPECT_EQ(validateMenuTag(t.tag, state).title, localized(t.whenOff));
    }
    // Were both texts alike, the title checks above would pass without proving the flip.
    EXPECT_NE(localized("Hide Floating Panel"), localized("Show Floating Panel"));
}

TEST_F(MenuTagTest, ShareTagsGiveTheirType) {
    // A share tag maps to its offset from 500, e.g. 502 gives 2; tags outside 500 to 505 give -1.
    EXPECT_EQ(shareTypeForTag(500), 0);
    EXPECT_EQ(shareTypeForTag(502), 2);
    EXPECT_EQ(shareTypeForTag(505), 5);
    EXPECT_EQ(shareTypeForTag(499), -1);
    EXPECT_EQ(shareTypeForTag(506), -1);
}

TEST_F(MenuTagTest, ArrangeItemsNeedWhatTheirCommandActsOn) {
    // Two unlocked frames: grouping and locking are on, ungrouping and unlocking off; once b is
    // locked grouping goes off and unlocking comes on.
    const auto a = frame(0.1);
    const auto b = frame(0.4);
    select({a, b});
    EXPECT_TRUE(validateArrangeTag(KXArrangeMenuGroup, &page));
    EXPECT_FALSE(validateArrangeTag(KXArrangeMenuUngroup, &page));
    EXPECT_TRUE(validateArrangeTag(KXArrangeMenuLock, &page));
    EXPECT_FALSE(validateArrangeTag(KXArrangeMenuUnlock, &page));
    EXPECT_TRUE(validateArrangeTag(KXAlignPageLeft, &page));
    b->setLocked(true);
    EXPECT_FALSE(validateArrangeTag(KXArrangeMenuGroup, &page));
    EXPECT_TRUE(validateArrangeTag(KXArrangeMenuUnlock, &page));
    select({});
    // With nothing selected, locking, page alignment and flipping all go off.
    for (const int tag : {int(KXArrangeMenuLock), int(KXAlignPageTop), int(KXFlipHorizontal)})
        EXPECT_FALSE(validateArrangeTag(tag, &page)) << tag;
}

// ---- the window ----

class EditCommandsTest : public kxtest::WindowTest {
protected:
    void SetUp() override {
        kxtest::WindowTest::SetUp();
        // Settings go to a file in the test's folder before the delegate is initialized, so the
        // preferences these tests change stay in that file.
        kx::UserDefaults::setStandardFilePath(dir.filePath("settings.conf"));
        AppDelegate::initialize();
    }
    void TearDown() override {
        // The default settings path is restored before the base teardown.
        kx::UserDefaults::setStandardFilePath({});
        kxtest::WindowTest::TearDown();
    }

    static QAction* item(const QWidget* in, const char* name) {
        // Searches all descendants by object name; a missing action records a failure and null is
        // returned.
        auto* action = in->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
    // The window's item of that name (the context menu's copy of an item is validated alike).
    static QAction* menuItem(const KXMainWindow& window, const char* name) { return item(&window, name); }
    // Three text boxes on the page, back to front.
    static KXCanvas::GraphList threeObjects(KXMainWindow& window) {
        // Each call adds one text box; graphs() returns them back to front, index 0 the first
        // added.
        for (int i = 0; i < 3; ++i)
            window.addTextAction();
        return page(window)->graphs();
    }

};

TEST_F(EditCommandsTest, ItemsFollowTheSelectionWithoutTheMenuOpening) {
    auto window = openWindow();
    const auto graphs = threeObjects(*window);
    const char* selectionItems[] = {"Cut", "Copy", "Delete", "Duplicate"};
    // The lock is made with registration off so it is no undo step of its own, and the one undo
    // below has only the delete to take back.
    page(*window)->undoManager().disableUndoRegistration();
    graphs[0]->setLocked(true);
    page(*window)->undoManager().enableUndoRegistration();
    // A locked and an unlocked object together still enable every selection item and Unlock.
    window->preview()->setSelectedGraphs({graphs[0], graphs[1]});
    // Pending events are run so the selection change reaches the items before they are read.
    QApplication::processEvents();
    for (const char* name : selectionItems)
        EXPECT_TRUE(menuItem(*window, name)->isEnabled()) << name;
    EXPECT_TRUE(window->arrangeMenu()->findChild<QAction*>("Unlock")->isEnabled());
    // Locks the unlocked object too, so no unlocked object is left and every selection item goes
    // off.
    window->lockAction();
    for (const char* name : selectionItems)
        EXPECT_FALSE(menuItem(*window, name)->isEnabled()) << name;
    EXPECT_FALSE(window->arrangeMenu()->findChild<QAction*>("Lock")->isEnabled());
    // A disabled item's shortcut does nothing: the delete command leaves locked objects.
    window->deleteAction();
    // All three objects remain after the delete.
    EXPECT_EQ(page(*window)->graphCount(), 3);
    window->unlockAction();
    EXPECT_TRUE(menuItem(*window, "Delete")->isEnabled());
    // After unlocking, delete removes graphs[0] and graphs[1], leaving only graphs[2] and nothing
    // selected.
    window->deleteAction();
    EXPECT_EQ(page(*window)->graphs(), KXCanvas::GraphList({graphs[2]}));
    EXPECT_FALSE(menuItem(*window, "Delete")->isEnabled());
    // Undo brings both back in one step, and the items follow the undo.
    EXPECT_TRUE(window->undoItem()->isEnabled());
    // One undo restores both deleted objects, so the delete was one step.
    window->undoAction();
    EXPECT_EQ(page(*window)->graphCount(), 3);
}

TEST_F(EditCommandsTest, UndoingALockPutsTheToolbarBackInPlaceOfTheBadge) {
    auto window = openWindow();
    window->addTextAction();
    KXWindowPanels& panels = *window->windowPanels();
    // Locking the only object swaps the normal floating panel for the lock panel; undo and redo
    // must swap them back and forth.
    window->lockAction();
    ASSERT_TRUE(panels.lockFloatingPanel()->isVisible());
    window->undoAction();
    EXPECT_FALSE(page(*window)->graphs().front()->isLocked());
    EXPECT_FALSE(panels.lockFloatingPanel()->isVisible());
    EXPECT_TRUE(panels.normalFloatingPanel()->isVisible());
    window->redoAction();
    EXPECT_TRUE(panels.lockFloatingPanel()->isVisible());
    EXPECT_FALSE(panels.normalFloatingPanel()->isVisible());
}

TEST_F(EditCommandsTest, ItemsAreCheckedAgainBeforeAMenuOpens) {
    auto window = openWindow();
    window->addTextAction();
    QAction* remove = menuItem(*window, "Delete");
    ASSERT_TRUE(remove->isEnabled());
    // A change no notification announces: the menu still shows the truth when it opens.
    page(*window)->undoManager().disableUndoRegistration();
    // The lock is made with registration off, and the test counts on it to give the items no
    // notice; only the menu's aboutToShow can correct Delete.
    page(*window)->graphs().front()->setLocked(true);
    page(*window)->undoManager().enableUndoRegistration();
    auto* edit = window->menuBar()->findChild<QMenu*>("EditMenu");
    ASSERT_NE(edit, nullptr);
    emit edit->aboutToShow();
    EXPECT_FALSE(remove->isEnabled());
    // Forcing the context menu's Delete on shows that revalidation overwrites a wrong state, not
    // just leaves a right one.
    window->canvasContextMenu()->findChild<QAction*>("Delete")->setEnabled(true);
    emit window->canvasContextMenu()->aboutToShow();
    EXPECT_FALSE(window->canvasContextMenu()->findChild<QAction*>("Delete")->isEnabled());
}

TEST_F(EditCommandsTest, OpenAsksForAPackageAndSaysWhenItCannotBeOpened) {
    auto window = openWindow();
    int asked = 0;
    QString answer;
    // An empty answer rejects the panel and no alert follows; a chosen path accepts it.
    desktop.answerDialog = [&](QObject* dialog) {
        auto* panel = qobject_cast<KXProjectOpenPanel*>(dialog);
        ++asked;
        panel->setChosenPath(answer);
        return int(answer.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
    };
    menuItem(*window, "OpenProject")->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(alerts.isEmpty());
    // A path to a package that does not exist gives one alert naming only the file name.
    answer = dir.filePath("Missing.vrtp3");
    menuItem(*window, "OpenProject")->trigger();
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(localized("OpenFailedMissing").arg("Missing.vrtp3"))) << alerts[0].toStdString();
}

// A damaged project is said to be damaged in a sentence, with the warning icon of every failure alert, and the
// reader's own words wait under Show Details.
TEST_F(EditCommandsTest, ADamagedProjectIsSaidToBeDamagedWithTheReadersWordsUnderDetails) {
    auto window = openWindow();
    const QString package = dir.filePath("trip.vrtp3");
    // A package folder is made by hand whose info.xml holds the bytes below instead of a project
    // the reader can take.
    ASSERT_TRUE(QDir().mkpath(package));
    QFile info(package + "/info.xml");
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(QByteArray("bplist00") + QByteArray(40, '\xff'));
    info.close();
    // This local double hides the fixture's member of the same name inside this test; the dialog
    // answer and the alerts below go through it.
    kxtest::DesktopDouble desktop;
    const std::vector<kx::Alert>& shown = desktop.alerts;
    desktop.answerDialog = [&](QObject* dialog) {
        qobject_cast<KXProjectOpenPanel*>(dialog)->setChosenPath(package);
        return int(QDialog::Accepted);
    };
    menuItem(*window, "OpenProject")->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, localized("OpenFailedDamaged").arg("trip.vrtp3"));
    EXPECT_FALSE(shown[0].details.isEmpty());
    // The reader's words are kept out of the message and shown only as details.
    EXPECT_FALSE(shown[0].message.contains(shown[0].details));
}

TEST_F(EditCommandsTest, PasteFollowsTheClipboardAndPageItemsFollowThePage) {
    auto window = openWindow();
    EXPECT_FALSE(menuItem(*window, "Paste")->isEnabled());
    window->addTextAction();
    // Copying the new text box fills the clipboard; pending events let Paste follow it.
    window->copyAction();
    QApplication::processEvents();
    EXPECT_TRUE(menuItem(*window, "Paste")->isEnabled());
    // Clearing the shared clipboard turns Paste off again after the events run.
    sharedPasteboard()->clear();
    QApplication::processEvents();
    EXPECT_FALSE(menuItem(*window, "Paste")->isEnabled());

    EXPECT_FALSE(menuItem(*window, "NextPageAction")->isEnabled());
    // A second page is added and the first shown, so Next is on and Previous off; moving to the
    // second reverses both.
    window->project()->createNewLayerWithCanvas(std::make_shared<KXCanvas>());
    window->switchCanvasToIndex(0);
    EXPECT_TRUE(menuItem(*window, "NextPageAction")->isEnabled());
    EXPECT_FALSE(menuItem(*window, "PreviousPageAction")->isEnabled());
    window->nextPageAction();
    EXPECT_FALSE(menuItem(*window, "NextPageAction")->isEnabled());
    // After moving, the second page is current, so Previous is on and Next off.
    EXPECT_TRUE(menuItem(*window, "PreviousPageAction")->isEnabled());
    // The new page is empty: select all has nothing to select.
    EXPECT_FALSE(menuItem(*window, "SelectAll")->isEnabled());
}

TEST_F(EditCommandsTest, SelectAllAndStackingCommandsChangeTheOrderAsOneUndoStepEach) {
    auto window = openWindow();
    // Three text boxes start in order [0, 1, 2], back to front.
    const auto graphs = threeObjects(*window);
    window->selectAllAction();
    // Select all reaches both the page and the view.
    EXPECT_EQ(page(*window)->selectedGraphs().size(), 3u);
    EXPECT_EQ(window->preview()->selectedGraphs().size(), 3u);
    window->preview()->setSelectedGraphs({graphs[0]});
    QApplication::processEvents();
    EXPECT_TRUE(menuItem(*window, "BringToFront")->isEnabled());
    EXPECT_FALSE(menuItem(*window, "SendToBack")->isEnabled());
    // Bringing graphs[0] to front gives [1, 2, 0]; backward then gives [1, 0, 2], to back [0, 1,
    // 2], forward [1, 0, 2].
    window->goFrontClicked();
    EXPECT_EQ(page(*window)->graphs(), KXCanvas::GraphList({graphs[1], graphs[2], graphs[0]}));
    EXPECT_FALSE(menuItem(*window, "BringForward")->isEnabled());
    window->goBackwardClicked();
    EXPECT_EQ(page(*window)->graphs(), KXCanvas::GraphList({graphs[1], graphs[0], graphs[2]}));
    window->goBackClicked();
    EXPECT_EQ(page(*window)->graphs(), KXCanvas::GraphList({graphs[0], graphs[1], graphs[2]}));
    window->goForwardClicked();
    EXPECT_EQ(page(*window)->graphs(), KXCanvas::GraphList({graphs[1], graphs[0], graphs[2]}));
    // One undo takes back only the last forward step, giving [0, 1, 2] again.
    window->undoAction();
    EXPECT_EQ(page(*window)->graphs(), KXCanvas::GraphList({graphs[0], graphs[1], graphs[2]}));
}

TEST_F(EditCommandsTest, GroupAndUngroupFromTheArrangeMenu) {
    auto window = openWindow();
    const auto graphs = threeObjects(*window);
    // Two of the three boxes are selected, so grouping them leaves two graphs: the untouched box
    // and the group.
    window->preview()->setSelectedGraphs({graphs[0], graphs[1]});
    QApplication::processEvents();
    QAction* group = window->arrangeMenu()->findChild<QAction*>("Group");
    QAction* ungroup = window->arrangeMenu()->findChild<QAction*>("Ungroup");
    ASSERT_TRUE(group && ungroup);
    EXPECT_TRUE(group->isEnabled());
    EXPECT_FALSE(ungroup->isEnabled());
    group->trigger();
    ASSERT_EQ(page(*window)->graphCount(), 2);
    // The group is the last graph in the page's list, so it is the one selected before ungrouping.
    const auto made = page(*window)->graphs().back();
    EXPECT_EQ(made->graphType(), KXGraphTypeGroup);
    window->preview()->setSelectedGraphs({made});
    QApplication::processEvents();
    EXPECT_TRUE(ungroup->isEnabled());
    ungroup->trigger();
    EXPECT_EQ(page(*window)->graphCount(), 3);
    // Undo takes back only the ungroup, so the page is back to the group and one box.
    window->undoAction();
    EXPECT_EQ(page(*window)->graphCount(), 2);
}

TEST_F(EditCommandsTest, TheCanvasContextMenuStartsWithGroupAndUngroup) {
    auto window = openWindow();
    // The view's context menu is the window's canvas context menu.
    ASSERT_EQ(window->preview()->contextMenu(), window->canvasContextMenu());
    const QList<QAction*> actions = window->canvasContextMenu()->actions();
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions[0]->objectName(), QStringLiteral("Group"));
    EXPECT_EQ(actions[1]->objectName(), QStringLiteral("Ungroup"));
    // The photo item is marked for the view, which shows it only for one photo.
    QAction* background = window->canvasContextMenu()->findChild<QAction*>("SetAsBackground");
    ASSERT_NE(background, nullptr);
    // The photo item carries the photo tag as its data, and the view reads that tag to decide.
    EXPECT_EQ(background->data().toInt(), KXMenuTagPhoto);
}

TEST_F(EditCommandsTest, TheFloatingPanelItemIsTitledByTheSetting) {
    auto window = openWindow();
    QAction* floating = menuItem(*window, "ShowHideFloatingPanel");
    // The floating panel setting starts on, so the item offers to hide it.
    ASSERT_TRUE(kx::UserDefaults::standard().boolValue(KXShowFloatingPanel));
    EXPECT_EQ(kxtest::shownText(floating), localized("Hide Floating Panel"));
    floating->trigger();
    // The title changes only when the items are validated again, so validation is run after each
    // trigger.
    window->validateMenuItems();
    EXPECT_FALSE(kx::UserDefaults::standard().boolValue(KXShowFloatingPanel));
    EXPECT_EQ(kxtest::shownText(floating), localized("Show Floating Panel"));
    QAction* resources = menuItem(*window, "ShowHideResourcePanel");
    EXPECT_EQ(kxtest::shownText(resources), localized("Hide Resource Inspector"));
    // Hiding the resource inspector flips its title to offer showing it.
    resources->trigger();
    window->validateMenuItems();
    EXPECT_EQ(kxtest::shownText(resources), localized("Show Resource Inspector"));
}

TEST_F(EditCommandsTest, ShortcutsAreTheDesktopsStandardKeysAndNoneIsTakenTwice) {
    auto window = openWindow();
    const struct {
        const char* name;
        QKeySequence keys;
    } expected[] = {{"Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
                    {"Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
                    {"Cut", QKeySequence(Qt::CTRL | Qt::Key_X)},
                    {"Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
                    {"Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
                    {"Delete", QKeySequence(Qt::Key_Delete)},
                    {"SelectAll", QKeySequence(Qt::CTRL | Qt::Key_A)},
                    {"Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
                    {"SaveAs", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
                    {"Print", QKeySequence(Qt::CTRL | Qt::Key_P)},
                    {"ZoomIn", QKeySequence(Qt::CTRL | Qt::Key_Plus)},
                    {"ZoomOut", QKeySequence(Qt::CTRL | Qt::Key_Minus)},
                    {"OpenProject", QKeySequence(Qt::CTRL | Qt::Key_O)},
                    {"CloseWindow", QKeySequence(Qt::CTRL | Qt::Key_W)}};
    // An action may hold several sequences; only that the expected one is among them is checked.
    for (const auto& e : expected)
        EXPECT_TRUE(menuItem(*window, e.name)->shortcuts().contains(e.keys)) << e.name;
    // Two actions of one window with the same keys would make both keys ambiguous, and neither would act.
    std::map<QString, QString> owners;
    for (QAction* action : window->findChildren<QAction*>()) {
        for (const QKeySequence& keys : action->shortcuts()) {
            // Sequences are keyed by their text; emplace fails on a duplicate, and at then names
            // the action that took it first.
            const auto [at, fresh] = owners.emplace(keys.toString(), action->objectName());
            EXPECT_TRUE(fresh) << keys.toString().toStdString() << " on " << at->second.toStdString() << " and "
                               << action->objectName().toStdString();
        }
    }
}

TEST_F(EditCommandsTest, TheShareItemTagged502AsksForTypeTwo) {
    // The tracker is set up with an empty ID so that share events are queued and can be read back.
    GAObject::initializeGATrackerWithID(QString());
    ASSERT_NE(GAObject::defaultObject(), nullptr);
    auto window = openWindow();
    QAction* share = menuItem(*window, "Share502");
    // The menu tag is kept as a property on the action, and 502 is the value tied to share type 2.
    EXPECT_EQ(share->property(kMenuTagProperty).toInt(), 502);
    // Only e-mail has a service on this desktop; the other items say why they are off.
    EXPECT_FALSE(share->isEnabled());
    EXPECT_FALSE(share->toolTip().isEmpty());
    EXPECT_TRUE(menuItem(*window, "Share500")->isEnabled());
    // The window's share command runs for tag 502 although its item is disabled.
    window->shareFormMenu(502);
    // The page is rendered on a worker; the run ends before the window goes.
    EXPECT_TRUE(kxtest::processEventsUntil([&] { return !window->shareViewController()->isRunning(); }));
    // The first queued event names the Share category and, percent-encoded, the analytics action
    // for type 2.
    const QList<QByteArray>& hits = GAObject::defaultObject()->eventQueue();
    ASSERT_FALSE(hits.isEmpty());
    EXPECT_TRUE(hits[0].contains("ec=Share")) << hits[0].toStdString();
    EXPECT_TRUE(hits[0].contains("ea=" + QUrl::toPercentEncoding(shareAnalyticsAction(2))))
        << hits[0].toStdString();
}

// A photo inspector that gave a photo a frame or a mask names its window; that window's resource panel then
// shows the frames or the masks, and no other window's does.
TEST_F(EditCommandsTest, AFrameOrMaskGivenInTheInspectorShowsThatResourceList) {
    auto window = openWindow();
    auto other = openWindow();
    const auto post = [](const QString& name, KXMainWindow& sender) {
        // The object posted is the window's address as a QWidget, so the receiver can tell its own
        // window from another.
        kx::NotificationCenter::defaultCenter().post(name, static_cast<const void*>(static_cast<QWidget*>(&sender)));
    };
    // The other window's shown tab is remembered so the test can check it stays put.
    const std::int64_t before = other->resourceVC()->shownTag();
    ASSERT_NE(before, KXResourceTagMask);
    post(KXSelectMaskResources, *window);
    EXPECT_EQ(window->resourceVC()->shownTag(), KXResourceTagMask);
    EXPECT_EQ(window->tbResource()->indexOfSelectedTabButton(), KXResourceTagMask);
    post(KXSelectFrameResources, *window);
    // A frame notice after a mask notice switches the same window's list to frames.
    EXPECT_EQ(window->resourceVC()->shownTag(), KXResourceTagFrame);
    EXPECT_EQ(other->resourceVC()->shownTag(), before);
}

// Whatever is selected, the Store item is as the Info.plist makes it: offered where a catalogue is named, and
// otherwise disabled, saying that the store is not set up (none is shipped).
TEST_F(EditCommandsTest, TheStoreItemIsAvailableWhateverIsSelectedWhereThereIsAStore) {
    for (const bool catalogue : {true, false}) {
        // Each pass names its case in failure messages.
        SCOPED_TRACE(catalogue);
        kx::ValueDictionary changes;
        if (catalogue)
            changes[QStringLiteral("ProductsListVersionURL")] = kx::Value("https://store.example.org/version.plist");
        // The Info.plist values are overridden while resources lives, and the window is built
        // inside that scope so it reads them.
        kxtest::ShippedResourcesWith resources(changes);
        AppDelegate delegate;
        KXMainWindow window(&delegate);
        window.validateMenuItems();
        QAction* store = item(window.menuBar(), "Store");
        ASSERT_NE(store, nullptr);
        // The item is on only where a catalogue is named, and its title is the same in both cases.
        EXPECT_EQ(store->isEnabled(), catalogue);
        EXPECT_EQ(kxtest::shownText(store), localized("Store"));
        if (!catalogue)
            EXPECT_EQ(store->toolTip(), localized("StoreNotSetUp"));
    }
}

// ---- saving as a template ----

class SaveTemplateCommandTest : public EditCommandsTest {
protected:
    void SetUp() override {
        EditCommandsTest::SetUp();
        // HOME and XDG_DATA_HOME point into the test's folder, so templates are written under
        // dir/data and nowhere else.
        home = std::make_unique<kxtest::EnvironmentOverride>("HOME", QFile::encodeName(dir.filePath("home")));
        data = std::make_unique<kxtest::EnvironmentOverride>("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
        // Questions come through the desktop; an alert with one button is a failure alert.
        desktop.answerAlert = [this](const kx::Alert& alert) {
            // The window's alert that the save failed is collected apart from the questions.
            if (alert.message == localized("SaveTemplateFailed")) {
                // Failure alerts are answered with their escape button and kept with their
                // details, apart from the questions.
                alerts << alert.message + QStringLiteral(" / ") + alert.details;
                return kx::AlertAnswer{kx::escapeButtonIndex(alert), false};
            }
            // Each question is recorded with its button titles and answered with the button at
            // index answer.
            questions << alert.message;
            lastButtons.clear();
            for (const kx::AlertButton& button : alert.buttons)
                lastButtons << button.title;
            return kx::AlertAnswer{answer, false};
        };
    }
    void TearDown() override {
        // Both variables are restored, in reverse order of setting, before the base teardown.
        data.reset();
        home.reset();
        EditCommandsTest::TearDown();
    }
    // Runs the command, typing the name into its sheet and pressing OK.
    void saveAsTemplate(KXMainWindow& window, const QString& name) {
        // The zero timer fires while saveAsTemplateAction is running, finds the visible sheet,
        // types the name and presses OK; typed shows it found one.
        bool typed = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* sheet = qobject_cast<KXSaveTemplateController*>(widget); sheet && sheet->isVisible()) {
                    sheet->tfName()->setText(name);
                    sheet->OKClicked();
                    typed = true;
                }
            }
        });
        window.saveAsTemplateAction();
        EXPECT_TRUE(typed);
    }
    QString myTemplates() const {
        // e.g. dir/data/ plus the bundle name plus /My Templates, the same path the command must
        // write under.
        return dir.filePath("data/") + kx::Bundle::main().infoValue("CFBundleName").toString() + "/My Templates";
    }

    std::unique_ptr<kxtest::EnvironmentOverride> home;
    std::unique_ptr<kxtest::EnvironmentOverride> data;
    QStringList questions;
    QStringList lastButtons;
    int answer = 0;
};

TEST_F(SaveTemplateCommandTest, ASlashIsDroppedAndTheTemplateGoesToTheDataFolder) {
    auto window = openWindow();
    // The slash is dropped from a/b, giving ab.tpl in the templates folder and nothing in the
    // working folder.
    saveAsTemplate(*window, QStringLiteral("a/b"));
    EXPECT_TRUE(QFileInfo(myTemplates() + "/ab.tpl").isDir()) << myTemplates().toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/ab.tpl"));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(SaveTemplateCommandTest, NamesThatAreNoFolderNameAreRefused) {
    auto window = openWindow();
    // Every name here is refused with one question; none may create a folder.
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("/./"),
                                QStringLiteral(".hidden")}) {
        questions.clear();
        // The refused name leaves the sheet open; a second timer cancels it.
        QTimer::singleShot(50, [] {
            // The zero timer in saveAsTemplate types and presses OK first; this one, at 50 ms,
            // then cancels the sheet the refusal left open.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* sheet = qobject_cast<KXSaveTemplateController*>(widget); sheet && sheet->isVisible())
                    sheet->cancelClicked();
        });
        saveAsTemplate(*window, name);
        EXPECT_EQ(questions.size(), 1) << name.toStdString();
    }
    // Hidden entries are listed too, so a saved .hidden would be found.
    EXPECT_TRUE(QDir(myTemplates()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(SaveTemplateCommandTest, AnExistingTemplateIsReplacedOnlyAfterReplace) {
    auto window = openWindow();
    saveAsTemplate(*window, QStringLiteral("Card"));
    const QString saved = myTemplates() + "/Card.tpl";
    ASSERT_TRUE(QFileInfo(saved).isDir());
    QFile marker(saved + "/marker");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    // Index 1 is the second button, Cancel; Replace is first.
    answer = 1;  // Cancel
    // Cancelling the question leaves the sheet open, so this timer closes it.
    QTimer::singleShot(50, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* sheet = qobject_cast<KXSaveTemplateController*>(widget); sheet && sheet->isVisible())
                sheet->cancelClicked();
    });
    saveAsTemplate(*window, QStringLiteral("Card"));
    ASSERT_EQ(questions.size(), 1);
    ASSERT_EQ(lastButtons.size(), 2);
    EXPECT_EQ(lastButtons[0], localized("Replace"));
    // The marker is still there, so the old template was not touched.
    EXPECT_TRUE(QFileInfo::exists(saved + "/marker"));

    answer = 0;  // Replace
    saveAsTemplate(*window, QStringLiteral("Card"));
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(QFileInfo(saved).isDir());
    // Replacing removes the old folder's contents, marker included.
    EXPECT_FALSE(QFileInfo::exists(saved + "/marker"));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(SaveTemplateCommandTest, AFailedSaveSaysSo) {
    auto window = openWindow();
    // A file where the templates folder should be: nothing can be written.
    QDir().mkpath(QFileInfo(myTemplates()).path());
    QFile blocker(myTemplates());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    saveAsTemplate(*window, QStringLiteral("Card"));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(localized("SaveTemplateFailed"))) << alerts[0].toStdString();
    // The blocking file is left as it was.
    EXPECT_TRUE(QFileInfo(myTemplates()).isFile());
}

// A template saved with a fill picture it cannot store (one beyond what the program decodes) is saved, and the
// person is told which picture it left out; a template that stores every picture says nothing.
TEST_F(SaveTemplateCommandTest, APictureTheTemplateCannotStoreIsNamed) {
    auto window = openWindow();
    // The home folder is made first, so both pictures can be written into it.
    QDir().mkpath(dir.filePath("home"));
    const QString huge = dir.filePath("home/huge.png");
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kxtest::pngOfSize(20000, 20000));
    file.close();
    QImage small(20, 20, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QString fine = dir.filePath("home/fine.png");
    ASSERT_TRUE(small.save(fine));
    QStringList told;
    // Every alert is recorded with its informative text and answered with its escape button.
    desktop.answerAlert = [&](const kx::Alert& alert) {
        told << alert.message + QStringLiteral(" / ") + alert.informative;
        return kx::AlertAnswer{kx::escapeButtonIndex(alert), false};
    };
    window->chooseShapeAtIndex(3);
    KXBackground* fill = page(*window)->graphs().back()->background();
    kx::UndoManager& undo = page(*window)->undoManager();
    // Both fill changes go into one undo group.
    undo.beginUndoGrouping();
    fill->setFillType(KXFillTypeCustomImage);
    fill->setCustomImagePath(fine);
    undo.endUndoGrouping();
    saveAsTemplate(*window, QStringLiteral("Fine"));
    EXPECT_TRUE(told.isEmpty()) << told.join(u'\n').toStdString();
    // A picture that can be stored is copied into the template's Data folder.
    EXPECT_TRUE(QFileInfo(myTemplates() + "/Fine.tpl/Data/fine.png").isFile());

    undo.beginUndoGrouping();
    fill->setCustomImagePath(huge);
    undo.endUndoGrouping();
    saveAsTemplate(*window, QStringLiteral("Huge"));
    // The template is still saved when a picture cannot be stored.
    EXPECT_TRUE(QFileInfo(myTemplates() + "/Huge.tpl/info.xml").isFile());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(localized("PicturesNotStoredInTemplate"))) << told[0].toStdString();
    // The single alert names the picture it left out.
    EXPECT_TRUE(told[0].contains(QStringLiteral("huge.png"))) << told[0].toStdString();
}

}  // namespace
