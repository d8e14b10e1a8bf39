// The template chooser: listing by category, choosing, favourites, zoom, and the user's own templates.
#include "controls/browser_test_support.h"
#include "controls/mouse_events.h"
#include "controls/widget_events.h"
#include "document/package_file_calls.h"
#include "document/project.h"
#include "document/version_info.h"
#include "images/file_utilities.h"
#include "model/canvas.h"
#include "library/project_open_panel.h"
#include "library/save_template.h"
#include "library/template_browser_view.h"
#include "library/template_favorites.h"
#include "library/template_store_banner.h"
#include "library/template_window_controller.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "support/event_wait.h"
#include "support/file_writes.h"
#include "template_test_support.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>

#include <cerrno>
#include <cmath>
#include <cstdio>

using Area = KXTemplateBrowserCell::Area;
using kx::templates::favoriteFolders;

namespace {

// Records every delegate callback as one string in `calls`, in call order, so a test can compare
// the chooser's whole report with one list, such as "template <folder> page 0" or "cancel".
struct ChooserRecordingDelegate : KXTemplateWindowControllerDelegate {
    QStringList calls;
    void templateWindowControllerOpenPorject(KXTemplateChooser*, const QString& path) override {
        calls << "project " + path;
    }
    void templateWindowControllerOpenTemplate(KXTemplateChooser*, const QString& folder, std::int64_t page) override {
        calls << QString("template %1 page %2").arg(folder).arg(page);
    }
    void templateWindowControllerDidCancel(KXTemplateChooser*) override { calls << "cancel"; }
};

// Each test builds its chooser through `open`, which always replaces the previous one, and checks
// results through the recording delegate and the fixture's `alerts`.
class TemplateChooserTest : public kxtest::TemplateFixture {
protected:
    // The chooser is destroyed first, while the package file calls and the fixture's settings and
    // resource paths are still in place, and only then are those reset.
    void TearDown() override {
        chooser.reset();
        // Clears the rename hook that AFailedRenameSaysSoAndChangesNothing installs, so no later
        // test inherits it.
        kx::setPackageFileCalls({});
        TemplateFixture::TearDown();
    }
    // Builds a new chooser, which replaces and destroys any earlier one. An empty `row` keeps the
    // row the chooser starts on, which is "All". Events are processed after showing the window and
    // again after choosing the row, so the listing exists before the test reads it.
    KXTemplateWindowController& open(const QString& row = {}) {
        chooser = KXTemplateWindowController::templateWC();
        chooser->setDelegate(&delegate);
        // A fixed window size gives the browser a known cell layout, so `areaRect` points land on
        // the intended arrow, star or badge.
        chooser->window()->resize(1000, 700);
        chooser->showWindow();
        QApplication::processEvents();
        if (!row.isEmpty())
            chooser->selectCategory(row);
        QApplication::processEvents();
        return *chooser;
    }
    // The item names in the order the browser shows them, so that indices match `cellRect` and
    // `areaRect`.
    QStringList names() const {
        QStringList all;
        for (const KXTemplateItem& item : chooser->images())
            all << item.name();
        return all;
    }
    // Returns -1 when no item has that name, because QStringList::indexOf does.
    int indexOf(const QString& name) const { return int(names().indexOf(name)); }
    // Presses and releases at the centre of one area of the cell at `index`, such as an arrow, the
    // star or the delete badge. The events go to the viewport, because that widget receives the
    // view's mouse input.
    void clickArea(int index, Area area) {
        const QPoint at = chooser->imageBrowser()->areaRect(index, area).center();
        kxtest::sendMouse(chooser->imageBrowser()->viewport(), QEvent::MouseButtonPress, at);
        kxtest::sendMouse(chooser->imageBrowser()->viewport(), QEvent::MouseButtonRelease, at);
    }
    // Sets the selection, the select index and the delete index together, because the rename and
    // remove actions read them. A right-click on an own template sets the last two the same way.
    void select(int index) {
        chooser->imageBrowser()->selectItem(index);
        chooser->imageBrowser()->setSelectIndex(index);
        chooser->imageBrowser()->setDeleteIndex(index);
    }

    // Declared before `chooser`, so the chooser, which holds a pointer to it, is destroyed first.
    ChooserRecordingDelegate delegate;
    std::unique_ptr<KXTemplateWindowController> chooser;
};

TEST_F(TemplateChooserTest, TheCategoryRowsAndTheFirstListingIsAll) {
    builtIn("Collages", "Grid");
    open();
    EXPECT_EQ(chooser->tmpList(), (QStringList{"All", "Collages", "Cards", "Calendars", "My Templates", "Favorites"}));
    EXPECT_EQ(chooser->selectedCategory(), "All");
    // There is one group per Info.plist category, empty Cards and Calendars included. There is no
    // My Templates group because no user template exists.
    EXPECT_EQ(chooser->groupInfo().size(), 3u);
    // Only the selected row is bold.
    EXPECT_EQ(chooser->tvTmpList()->item(0)->font().bold(), true);
    EXPECT_EQ(chooser->tvTmpList()->item(1)->font().bold(), false);
    // The first item is preselected, which is why Choose starts enabled.
    EXPECT_EQ(chooser->imageBrowser()->selectedItems(), std::vector<int>{0});
    EXPECT_TRUE(chooser->btChoose()->isEnabled());
    // This world's Info.plist names no store catalogue: the banner that leads to the store is not shown.
    EXPECT_TRUE(chooser->storeBanner()->isHidden());
}

// The chooser opens, as the first window often does, within the screen's available area with room for its
// title bar: the test's screen is narrower than the chooser's usual 900 points.
TEST_F(TemplateChooserTest, ItOpensWithinTheScreen) {
    builtIn("Collages", "Grid");
    chooser = KXTemplateWindowController::templateWC();
    chooser->setDelegate(&delegate);
    chooser->showWindow();
    QApplication::processEvents();
    QWidget* window = chooser->window();
    const QRect available = window->screen()->availableGeometry();
    // Precondition: the test screen must be narrower than the chooser's usual width. On a wider
    // screen the check below would prove nothing about fitting.
    ASSERT_LT(available.width(), 900 + 10);
    // The frame is stretched upward by the style's title bar height, so the check also needs room
    // for a title bar above the window.
    const int titleBar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    EXPECT_TRUE(available.contains(window->frameGeometry().adjusted(0, -titleBar, 0, 0)))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " " << window->frameGeometry().width()
        << " x " << window->frameGeometry().height() << " in " << available.width() << " x " << available.height();
    // The Choose button, in global coordinates, must lie inside the available area as well.
    const QRect choose(chooser->btChoose()->mapToGlobal(QPoint(0, 0)), chooser->btChoose()->size());
    EXPECT_TRUE(available.contains(choose));
}

TEST_F(TemplateChooserTest, TheStoreBannerShowsWhereThereIsAStore) {
    // The extra Info.plist key names a store catalogue, and that alone makes the banner visible
    // with a store action set.
    setCategories({"Collages"}, "<key>ProductsListVersionURL</key><string>https://store.example.org/v.plist</string>");
    open();
    EXPECT_FALSE(chooser->storeBanner()->isHidden());
    EXPECT_TRUE(bool(chooser->storeBanner()->storeAction));
}

TEST_F(TemplateChooserTest, ChoosingReportsTheTemplateFolderAndPageAfterTheWindowClosed) {
    const QString grid = builtIn("Collages", "Grid");
    builtIn("Collages", "Mosaic");
    open("Collages");
    chooser->imageBrowser()->selectItem(indexOf("Grid"));
    // The window is already hidden when the call returns. Page 0 is the zero-based first page of a
    // one-page template.
    chooser->selectTemplateClicked();
    EXPECT_FALSE(chooser->window()->isVisible());
    EXPECT_EQ(delegate.calls, QStringList{"template " + grid + " page 0"});
}

TEST_F(TemplateChooserTest, NothingToChooseCancelsAndAProjectFileWinsOverATemplate) {
    builtIn("Collages", "Grid");
    open("Cards");  // empty
    // The Cards row lists nothing, so Choose is disabled. Choosing anyway reports a cancel and no
    // template.
    EXPECT_FALSE(chooser->btChoose()->isEnabled());
    chooser->selectTemplateClicked();
    EXPECT_EQ(delegate.calls, QStringList{"cancel"});

    chooser->showWindow();
    chooser->selectCategory("Collages");
    // The desktop double receives the panel instead of showing it. This answer fills in a path and
    // accepts, as a user picking a project would.
    m_desktop.answerDialog = [](QObject* dialog) {
        qobject_cast<KXProjectOpenPanel*>(dialog)->setChosenPath("/p/Trip.vrtp3");
        return int(QDialog::Accepted);
    };
    chooser->openExistingProject();
    EXPECT_EQ(delegate.calls.last(), "project /p/Trip.vrtp3");
    // The chooser keeps no project path after reporting it.
    EXPECT_TRUE(chooser->projPath().isEmpty());

    // A cancelled panel changes nothing.
    chooser->showWindow();
    m_desktop.answerDialog = [](QObject*) { return int(QDialog::Rejected); };
    chooser->openExistingProject();
    // The two calls are the earlier "cancel" and "project". A rejected panel adds nothing and
    // leaves the window open.
    EXPECT_EQ(delegate.calls.size(), 2);
    EXPECT_TRUE(chooser->window()->isVisible());

    // Closing the window is itself a cancel: it becomes the third call.
    chooser->window()->close();
    EXPECT_EQ(delegate.calls.last(), "cancel");
    EXPECT_FALSE(chooser->window()->isVisible());
}

// The Open Existing Project button's panel starts beside the project of the window the chooser belongs to,
// else in the folder of the project chosen last, else in the documents folder, never where the program was
// started from.
TEST_F(TemplateChooserTest, TheOpenPanelStartsBesideTheProjectElseWhereTheLastOneWasChosenElseInDocuments) {
    builtIn("Collages", "Grid");
    // HOME points at "home" in the fixture, so this is the documents folder the panel falls back
    // to. Trip.vrtp3 is a folder because a project is a package folder.
    ASSERT_TRUE(QDir().mkpath(at("home/Documents")));
    ASSERT_TRUE(QDir().mkpath(at("Trips/Trip.vrtp3")));
    ASSERT_TRUE(QDir().mkpath(at("Albums")));
    QString startedIn;
    QString answer;
    // Records where each panel started. It accepts only while `answer` is set, so clearing
    // `answer` turns later clicks into cancelled probes of the starting folder.
    m_desktop.answerDialog = [&](QObject* dialog) {
        auto* panel = qobject_cast<KXProjectOpenPanel*>(dialog);
        startedIn = panel ? panel->directory().absolutePath() : QString();
        if (answer.isEmpty() || !panel)
            return int(QDialog::Rejected);
        panel->setChosenPath(answer);
        return int(QDialog::Accepted);
    };
    open("Collages");
    ASSERT_TRUE(chooser->btOpen()->isVisible());

    // Nothing chosen before, and a chooser of its own: the documents folder.
    answer = at("Trips/Trip.vrtp3");
    // This is the first choice in this test and the chooser has no parent window, so the panel
    // starts in the documents folder.
    chooser->btOpen()->click();
    EXPECT_EQ(startedIn, at("home/Documents"));
    EXPECT_EQ(delegate.calls.last(), "project " + answer);

    // Then where that project was.
    answer.clear();
    chooser->showWindow();
    chooser->btOpen()->click();
    // The remembered folder is the parent of the package chosen last: Trips, not the package
    // itself.
    EXPECT_EQ(startedIn, at("Trips"));

    // On the window of a saved project: beside it.
    QWidget window;
    // The parent window's file path wins over the remembered Trips folder. The file need not
    // exist; only its folder is used.
    window.setWindowFilePath(at("Albums/Summer.vrtp3"));
    window.show();
    chooser->beginSheet(&window);
    chooser->btOpen()->click();
    EXPECT_EQ(startedIn, at("Albums"));
    // Closing the chooser reports a cancel, which ends the sheet.
    chooser->window()->close();
}

// `currentPage` counts from 1, while the browser's `pdfPage` and the reported page count from 0.
// At page 3 `pdfPage` is 2, and choosing at page 2 reports "page 1".
TEST_F(TemplateChooserTest, AThreePagePreviewTurnsThroughTwoNextClicksAndOpensAtItsPage) {
    const QString trip = userTemplate("Trip", 3);
    open("My Templates");
    KXTemplateBrowserView& view = *chooser->imageBrowser();
    ASSERT_EQ(names(), QStringList{"Trip"});
    // On the first page the previous arrow shows its disabled image and the next arrow its normal
    // one.
    EXPECT_EQ(view.areaImageName(0, Area::PreviousArrow), "PreTemplate_disable");
    EXPECT_EQ(view.areaImageName(0, Area::NextArrow), "NextTemplate");
    clickArea(0, Area::NextArrow);
    EXPECT_EQ(chooser->images()[0].currentPage(), 2);
    EXPECT_EQ(view.areaImageName(0, Area::PreviousArrow), "PreTemplate");
    EXPECT_EQ(view.areaImageName(0, Area::NextArrow), "NextTemplate");
    clickArea(0, Area::NextArrow);
    EXPECT_EQ(chooser->images()[0].currentPage(), 3);
    EXPECT_EQ(view.areaImageName(0, Area::NextArrow), "NextTemplate_disable");
    // The browser renders the preview's third PDF page: 3 - 1 = 2.
    EXPECT_EQ(view.browserModel().items()[0].pdfPage, 2);
    // A third click on the disabled arrow does nothing.
    clickArea(0, Area::NextArrow);
    EXPECT_EQ(chooser->images()[0].currentPage(), 3);
    clickArea(0, Area::PreviousArrow);
    EXPECT_EQ(chooser->images()[0].currentPage(), 2);

    chooser->selectTemplateClicked();
    EXPECT_EQ(delegate.calls, QStringList{"template " + trip + " page 1"});
}

TEST_F(TemplateChooserTest, DoubleClickingAPictureChoosesItButDoubleClickingAnArrowOnlyTurnsPages) {
    const QString trip = userTemplate("Trip", 3);
    open("My Templates");
    QWidget* viewport = chooser->imageBrowser()->viewport();
    // The event order of a real double click: press, release, double-click, release.
    auto doubleClick = [&](const QPoint& at) {
        kxtest::sendMouse(viewport, QEvent::MouseButtonPress, at);
        kxtest::sendMouse(viewport, QEvent::MouseButtonRelease, at);
        kxtest::sendMouse(viewport, QEvent::MouseButtonDblClick, at);
        kxtest::sendMouse(viewport, QEvent::MouseButtonRelease, at);
    };
    // The first press turns to page 2 and the double-click event turns to page 3, so a double
    // click on the arrow turns two pages and reports nothing.
    doubleClick(chooser->imageBrowser()->areaRect(0, Area::NextArrow).center());
    EXPECT_TRUE(delegate.calls.isEmpty());
    EXPECT_EQ(chooser->images()[0].currentPage(), 3);
    // A point 30 above the cell centre, taken as the picture rather than an arrow.
    doubleClick(chooser->imageBrowser()->cellRect(0).center() - QPoint(0, 30));
    // The third page reached by the arrow is reported as zero-based page 2.
    EXPECT_EQ(delegate.calls, QStringList{"template " + trip + " page 2"});
}

TEST_F(TemplateChooserTest, FavouritesSurviveARestartAndFollowARename) {
    const QString trip = userTemplate("Trip", 2);
    userTemplate("Other");
    open("My Templates");
    clickArea(indexOf("Trip"), Area::FavoriteStar);
    // The favourite stored is the template folder, not its preview file.
    EXPECT_EQ(favoriteFolders(), QStringList{trip});

    // A restart: the settings are read again by a new chooser.
    chooser.reset();
    // The same settings file as SetUp, so the new chooser reads the favourite written before.
    kx::UserDefaults::setStandardFilePath(at("home/config/settings.conf"));
    open("Favorites");
    EXPECT_EQ(names(), QStringList{"Trip"});
    EXPECT_TRUE(chooser->imageBrowser()->cellAt(0)->isFavorite);

    select(0);
    // The slash is dropped, so the folder becomes Voyage.tpl. The old folder is moved, not copied,
    // and its favourite entry is rewritten to the new path.
    chooser->renameTempalteWithName("Voy/age");
    EXPECT_EQ(names(), QStringList{"Voyage"});
    EXPECT_FALSE(QFileInfo::exists(trip));
    EXPECT_TRUE(QFileInfo::exists(myTemplates() + "/Voyage.tpl/QuickLook/Preview.pdf"));
    EXPECT_EQ(favoriteFolders(), QStringList{myTemplates() + "/Voyage.tpl"});
    chooser->selectCategory("Favorites");
    EXPECT_EQ(names(), QStringList{"Voyage"});
    EXPECT_TRUE(chooser->imageBrowser()->cellAt(0)->isFavorite);
}

TEST_F(TemplateChooserTest, ClearingAStarInFavoritesRemovesTheItemAndEveryCopy) {
    const QString a = builtIn("Cards", "A");
    const QString b = builtIn("Cards", "B");
    // Favourites keep duplicates: A is stored twice and listed once per entry.
    kx::templates::addFavorite(a);
    kx::templates::addFavorite(b);
    kx::templates::addFavorite(a);
    open("Favorites");
    EXPECT_EQ(names(), (QStringList{"A", "B", "A"}));
    // Clearing the star on one copy of A removes every entry for A, both from the listing and from
    // the settings.
    clickArea(0, Area::FavoriteStar);
    EXPECT_EQ(names(), QStringList{"B"});
    EXPECT_EQ(favoriteFolders(), QStringList{b});
}

TEST_F(TemplateChooserTest, DeletingAsksThenRemovesTheFolderTheItemAndItsFavouriteInAnyCase) {
    const QString mine = userTemplate("Mine");
    userTemplate("Kept");
    // The favourite is stored in upper case. Deleting the template still removes it, so the entry
    // is matched regardless of case.
    kx::templates::addFavorite(mine.toUpper());
    open("My Templates");
    const int index = indexOf("Mine");
    // `alertAnswer` is the index of the button the alert is answered with. In {"OK", "Cancel"}, 1
    // is Cancel.
    alertAnswer = 1;  // Cancel
    clickArea(index, Area::DeleteBadge);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "DeleteTemplate");
    EXPECT_EQ(alerts[0].buttons, (QStringList{"OK", "Cancel"}));
    EXPECT_TRUE(QFileInfo::exists(mine));

    // 0 answers OK, and the delete goes ahead.
    alertAnswer = 0;
    clickArea(indexOf("Mine"), Area::DeleteBadge);
    EXPECT_FALSE(QFileInfo::exists(mine));
    EXPECT_EQ(names(), QStringList{"Kept"});
    EXPECT_TRUE(favoriteFolders().isEmpty());
}

TEST_F(TemplateChooserTest, DeletingInACategoryKeepsTheRestOfTheListing) {
    // Only the user's own are ever deleted, and a built-in category relists nothing.
    builtIn("Cards", "A");
    builtIn("Cards", "B");
    open("Cards");
    // The item is removed from the listing although it is built in.
    select(indexOf("A"));
    chooser->removeCustomTemplate();
    EXPECT_EQ(names(), QStringList{"B"});
    // The built-in's files stay on disk.
    EXPECT_TRUE(QFileInfo::exists(resources() + "/Templates/Cards/A/Preview.jpg"));
}

TEST_F(TemplateChooserTest, RenamingOverAnotherTemplateReplacesItAndLeavesTheRestAlone) {
    const QString card = userTemplate("Card");
    // A marker in Card's info.xml, used to show which folder survives under the name "Card 2".
    writeFile(card + "/info.xml", "card");
    userTemplate("Card 2");
    const QString old = userTemplate("Card 2 old");
    open("My Templates");
    select(indexOf("Card"));
    // Renaming to the template's own name is a no-op and does not delete the folder.
    chooser->renameTempalteWithName("Card");  // the same name: nothing
    EXPECT_TRUE(QFileInfo::exists(card));
    chooser->renameTempalteWithName("Card 2");
    QStringList shown = names();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"Card 2", "Card 2 old"}));
    // Finding "card" here proves that Card 2.tpl is now the renamed Card. "Card 2 old" shares the
    // prefix and is not touched.
    QFile info(myTemplates() + "/Card 2.tpl/info.xml");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    EXPECT_EQ(info.readAll(), "card");
    EXPECT_FALSE(QFileInfo::exists(card));
    EXPECT_TRUE(QFileInfo::exists(old));
}

TEST_F(TemplateChooserTest, AFailedRenameSaysSoAndChangesNothing) {
    const QString card = userTemplate("Card");
    const QString card2 = userTemplate("Card 2");
    open("My Templates");
    const QStringList before = names();
    // The first call stands in for renames. It fails with EACCES only when the source is Card.tpl,
    // and every other move goes through std::rename on the real file system.
    kx::setPackageFileCalls({[](const QString& from, const QString& to, unsigned) {
                                 if (QFileInfo(from).fileName() == "Card.tpl") {
                                     errno = EACCES;
                                     return -1;
                                 }
                                 return std::rename(QFile::encodeName(from).constData(),
                                                    QFile::encodeName(to).constData());
                             },
                             {}});
    select(indexOf("Card"));
    chooser->renameTempalteWithName("Card 2");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "RenameTemplateFailed");
    // The failure alert names the package that could not be moved.
    EXPECT_TRUE(alerts[0].informative.contains("Card.tpl"));
    EXPECT_TRUE(QFileInfo::exists(card + "/info.xml"));
    EXPECT_TRUE(QFileInfo::exists(card2 + "/info.xml"));
    // Both folders keep their files and the listing is unchanged.
    EXPECT_EQ(names(), before);
}

TEST_F(TemplateChooserTest, AnOlderPlainFolderIsNeverReplacedUnasked) {
    // Plain folders without the .tpl extension, each holding a JPEG. The two colours make their
    // contents differ.
    writeJpeg(myTemplates() + "/Old/page.jpg");
    writeJpeg(myTemplates() + "/New/page.jpg", Qt::red);
    open("My Templates");
    select(indexOf("Old"));
    // The target name is taken by another plain folder, so the rename fails with an alert and
    // replaces nothing.
    chooser->renameTempalteWithName("New");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "RenameTemplateFailed");
    EXPECT_TRUE(QFileInfo::exists(myTemplates() + "/Old/page.jpg"));
    EXPECT_TRUE(QFileInfo::exists(myTemplates() + "/New/page.jpg"));
    chooser->renameTempalteWithName("Newer");
    EXPECT_TRUE(QFileInfo::exists(myTemplates() + "/Newer/page.jpg"));
    // After a successful rename, the item's path points at the page inside the moved folder.
    EXPECT_EQ(chooser->images()[std::size_t(indexOf("Newer"))].path(), myTemplates() + "/Newer/page.jpg");
}

TEST_F(TemplateChooserTest, OnlyOwnTemplatesGetTheContextMenu) {
    builtIn("Collages", "Grid");
    userTemplate("Mine");
    open("All");
    int menus = 0;
    // Instead of showing the menu, the presenter counts it and checks that it is the chooser's
    // right-click menu.
    chooser->setMenuPresenter([&](QMenu* menu, const QPoint&) {
        EXPECT_EQ(menu, chooser->rightMenu());
        ++menus;
    });
    KXTemplateBrowserView& view = *chooser->imageBrowser();
    const QPoint builtInCell = view.cellRect(indexOf("Grid")).center();
    // A right-click on a built-in template shows no menu.
    kxtest::sendMouse(view.viewport(), QEvent::MouseButtonPress, builtInCell, Qt::RightButton);
    EXPECT_EQ(menus, 0);
    const int mine = indexOf("Mine");
    kxtest::sendMouse(view.viewport(), QEvent::MouseButtonPress, view.cellRect(mine).center(), Qt::RightButton);
    EXPECT_EQ(menus, 1);
    // A right-click on an own template selects it and marks it for deletion, so rename and delete
    // act on it.
    EXPECT_EQ(view.selectIndex(), mine);
    EXPECT_EQ(view.deleteIndex(), mine);
    chooser->renameAction();
    ASSERT_NE(chooser->renameWC(), nullptr);
    // The rename sheet starts with the template's current name.
    EXPECT_EQ(chooser->renameWC()->tfName()->text(), "Mine");
    chooser->renameWC()->tfName()->setText("Ours");
    chooser->renameWC()->okAction();
    // OK renames the folder to Ours.tpl and updates the item in place at the same index.
    EXPECT_TRUE(QFileInfo::exists(myTemplates() + "/Ours.tpl"));
    EXPECT_EQ(chooser->images()[std::size_t(mine)].name(), "Ours");
}

TEST_F(TemplateChooserTest, TheZoomIsRememberedWithAHalfAsDefault) {
    open();
    // With nothing stored, the zoom is 0.5.
    EXPECT_DOUBLE_EQ(chooser->imageBrowser()->zoomValue(), 0.5);
    chooser->maxValue();
    EXPECT_DOUBLE_EQ(chooser->imageBrowser()->zoomValue(), 1.0);
    chooser.reset();
    // A new chooser reads the stored 1.0, and its slider is set to the maximum.
    open();
    EXPECT_DOUBLE_EQ(chooser->imageBrowser()->zoomValue(), 1.0);
    EXPECT_EQ(chooser->slZoom()->value(), chooser->slZoom()->maximum());
    chooser->minValue();
    // The minimum is stored as 0 under KXTemplateZoom.
    EXPECT_FLOAT_EQ(float(kx::UserDefaults::standard().doubleValue("KXTemplateZoom")), 0.0f);
}

// The zoom slider moved a hundred steps from the keyboard (Home, then the right arrow) writes the settings
// file at most twice, never on the window's thread, and the file ends with where the slider stopped.
TEST_F(TemplateChooserTest, AHundredZoomStepsWriteTheSettingsFileAtMostTwice) {
    open();
    QSlider* slider = chooser->slZoom();
    // The writes counted are the writes to the standard settings file.
    const QString path = kx::UserDefaults::standard().filePath();
    const kxtest::FileWrites writes(path);
    // Home puts the slider at 0. The 99 right-arrow presses then bring it to 99, and the zoom
    // follows as value / 100 = 0.99.
    kxtest::pressKey(slider, Qt::Key_Home);
    for (int step = 1; step < 100; ++step)
        kxtest::pressKey(slider, Qt::Key_Right);
    ASSERT_EQ(slider->value(), 99);
    EXPECT_DOUBLE_EQ(chooser->imageBrowser()->zoomValue(), 0.99);
    ASSERT_TRUE(kxtest::processEventsUntil(
        [&] { return std::abs(kx::UserDefaults(path).doubleValue("KXTemplateZoom") - 0.99) < 1e-6; }));
    EXPECT_GE(writes.count(), 1);
    EXPECT_LE(writes.count(), 2);
    // The writes happen away from the thread that handled the key presses.
    EXPECT_TRUE(writes.allOffThisThread());
}

TEST_F(TemplateChooserTest, ASavedTemplateAppearsInMyTemplates) {
    open("My Templates");
    EXPECT_TRUE(names().isEmpty());
    const QString saved = userTemplate("Saved");
    // The notification carries the template path without its extension. My Templates relists when
    // it arrives, with no reopening.
    kx::NotificationCenter::defaultCenter().post(KXReloadAllTemplateData, nullptr,
                                                 {{"tempName", kx::Value(deletingPathExtension(saved))}});
    EXPECT_EQ(names(), QStringList{"Saved"});
}

TEST_F(TemplateChooserTest, AProjectSavedAsATemplateIsListedAndOpensAgain) {
    registerDocumentClasses();
    open("My Templates");
    KXProject project;
    // A new project already holds one canvas, so adding one makes two.
    project.createNewLayerWithCanvas(std::make_shared<KXCanvas>());
    ASSERT_EQ(project.canvasCount(), 2);
    KXSaveTemplateController sheet;
    sheet.tfName()->setText("Trip/2024");
    // The sheet has not been accepted yet, so nothing is written.
    EXPECT_FALSE(writeProjectAsTemplate(sheet, project));  // not accepted yet
    sheet.OKClicked();
    QString error;
    ASSERT_TRUE(writeProjectAsTemplate(sheet, project, &error)) << error.toStdString();
    // The slash is dropped from "Trip/2024", giving the folder name Trip2024.tpl.
    const QString folder = myTemplates() + "/Trip2024.tpl";
    EXPECT_EQ(names(), QStringList{"Trip2024"});
    // The two canvases make a multi-page preview.
    EXPECT_TRUE(chooser->images()[0].isMultiplePage());
    std::unique_ptr<KXProject> reopened = KXProject::initWithPath(folder + "/info.xml", &error);
    ASSERT_NE(reopened, nullptr) << error.toStdString();
    EXPECT_EQ(reopened->canvasCount(), 2);

    // Saved again under the same name after "Replace": one template, the new one.
    KXProject single;
    // The name already exists, so accepting alerts "FileExisted". `alertAnswer` is 0, which
    // answers with the alert's first button.
    sheet.OKClicked();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "FileExisted");
    ASSERT_TRUE(writeProjectAsTemplate(sheet, single, &error)) << error.toStdString();
    EXPECT_EQ(KXProject::initWithPath(folder + "/info.xml", &error)->canvasCount(), 1);
    // Only the one package remains, with no leftover entries, hidden ones included.
    EXPECT_EQ(QDir(myTemplates()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Trip2024.tpl"});
    EXPECT_EQ(names(), QStringList{"Trip2024"});
}

TEST_F(TemplateChooserTest, EveryBuiltInTemplateShowsAThumbnailAndOpensIntoAProject) {
    // Uses the real templates from the source tree instead of the fixture's resources.
    kx::Bundle::setMainResourcePath(QStringLiteral(KX_SOURCE_DIR "/resources"));
    open("All");
    const std::vector<KXTemplateItem>& items = chooser->images();
    // subfoldersInFolder with `true` counts the category folders as well as the template folders
    // in them. Subtracting one per group leaves the number of templates, and that number must
    // match the listed items.
    const int folders = int(subfoldersInFolder(QStringLiteral(KX_SOURCE_DIR "/resources/Templates"), true).size()) -
                        int(chooser->groupInfo().size());
    ASSERT_GT(folders, 0);
    EXPECT_EQ(int(items.size()), folders);
    for (const kx::ImageBrowserGroup& group : chooser->groupInfo())
        EXPECT_GT(group.count, 0) << group.title.toStdString();
    KXTemplateBrowserView& view = *chooser->imageBrowser();
    // Thumbnails arrive asynchronously, so the test waits until every item has one before checking
    // them.
    ASSERT_TRUE(kxtest::waitUntil([&] {
        for (int i = 0; i < int(items.size()); ++i)
            if (!view.browserModel().hasThumbnail(i))
                return false;
        return true;
    }));
    for (int i = 0; i < int(items.size()); ++i) {
        EXPECT_FALSE(view.browserModel().thumbnail(i).isNull()) << items[i].name().toStdString();
        // Each template folder must hold exactly one .tpl file, and that file is the project that
        // gets opened.
        const QStringList files = filesInFolder(items[i].templateFolder(), "tpl", false);
        ASSERT_EQ(files.size(), 1) << items[i].name().toStdString();
        QString error;
        std::unique_ptr<KXProject> project = KXProject::initWithPath(files.first(), &error);
        ASSERT_NE(project, nullptr) << items[i].name().toStdString() << ": " << error.toStdString();
        EXPECT_GE(project->canvasCount(), 1);
    }
}

TEST(ProjectOpenPanel, APackageFolderOrItsInfoFileIsChosenAsADocument) {
    QTemporaryDir dir;
    const QString package = dir.filePath("Trip.vrtp3");
    QDir().mkpath(package);
    // Opening for writing creates an empty info.xml inside the package folder.
    QFile(package + "/info.xml").open(QIODevice::WriteOnly);
    QDir().mkpath(dir.filePath("Plain"));
    // A folder with a package extension and no info.xml still counts, and the extension matches in
    // upper case.
    QDir().mkpath(dir.filePath("Card.VRTPKG"));
    EXPECT_EQ(openablePackageForPath(package), package);
    EXPECT_EQ(openablePackageForPath(package + "/info.xml"), package);
    EXPECT_EQ(openablePackageForPath(dir.filePath("Card.VRTPKG")), dir.filePath("Card.VRTPKG"));
    EXPECT_TRUE(openablePackageForPath(dir.filePath("Plain")).isEmpty());
    // A missing path gives no package even when it has a package extension.
    EXPECT_TRUE(openablePackageForPath(dir.filePath("Missing.vrtp3")).isEmpty());

    KXPackageIconProvider icons;
    EXPECT_EQ(icons.type(QFileInfo(package)), kx::localized("ProjectFileType"));
    // A plain folder is not given the project file type.
    EXPECT_NE(icons.type(QFileInfo(dir.filePath("Plain"))), kx::localized("ProjectFileType"));

    KXProjectOpenPanel panel;
    panel.setDirectory(dir.path());
    panel.selectFile(package);
    // Accepting with a package selected takes the package folder as the chosen document.
    panel.accept();
    EXPECT_EQ(panel.result(), QDialog::Accepted);
    EXPECT_EQ(panel.chosenPath(), package);
}

TEST(ProjectOpenPanel, EnteringAPackageOpensIt) {
    QTemporaryDir dir;
    const QString package = dir.filePath("Trip.vrtplite");
    QDir().mkpath(package);
    KXProjectOpenPanel panel;
    panel.setDirectory(dir.path());
    panel.open();
    // Entering a package folder accepts the panel with that package instead of browsing into it,
    // and closes the panel.
    emit panel.directoryEntered(package);
    EXPECT_EQ(panel.result(), QDialog::Accepted);
    EXPECT_EQ(panel.chosenPath(), package);
    EXPECT_FALSE(panel.isVisible());
}

}  // namespace
