#include "controls/checkbox_alert.h"
#include "controls/widget_events.h"
#include "library/resource_folders.h"
#include "library/resource_view_controller.h"
#include "library/resource_photo_scan.h"
#include "resource_fixture.h"
#include "support/desktop_double.h"
#include "support/event_wait.h"
#include "support/file_writes.h"

#include <QApplication>
#include <QThreadPool>
#include <QComboBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using kxtest::ResourceWorld;
using kxtest::processEventsUntil;

QStringList popUpItems(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemData(i, Qt::AccessibleDescriptionRole).toString() == "separator" ? "-" : box->itemText(i));
    return items;
}

QStringList listedNames(const KXResourceListViewController* list) {
    QStringList out;
    for (const KXResourceBrowserItem& item : list->resources())
        out.append(QFileInfo(item.path()).fileName());
    return out;
}

// Five clip-art categories, two frame and mask categories each.
struct PanelWorld : ResourceWorld {
    PanelWorld() {
        for (const char* category : {"Animals", "Food", "Party", "Sports", "Travel"})
            image(resources() + "/Clipart/" + category + "/" + category + "_1.png");
        image(resources() + "/Frame/Simple/plain.png");
        image(resources() + "/Frame/Fun/film.jpng");
        image(resources() + "/Mask/Circle/circle.jpg");
        image(resources() + "/Mask/Shape/star.jpg");
    }
};

class ResourcePanel : public ::testing::Test {
protected:
    void makePanel() { panel = std::make_unique<KXResourceViewController>(); }
    KXResourceListViewController* list(std::int64_t tag) { return panel->controllerWithTag(tag); }

    kxtest::DesktopDouble desktop;
    PanelWorld world;
    std::unique_ptr<KXResourceViewController> panel;
};

TEST_F(ResourcePanel, PopUpsHoldTheCategoriesOfEachKind) {
    makePanel();
    // Directory order is the file system's; compare the categories as sets and the frame around them exactly.
    QStringList clipart = popUpItems(list(KXResourceTagClipart)->pubResource());
    ASSERT_EQ(clipart.size(), 8);
    EXPECT_EQ(clipart.mid(5), QStringList({"-", "-", "My Cliparts"}));
    QStringList categories = clipart.mid(0, 5);
    categories.sort();
    EXPECT_EQ(categories, QStringList({"Animals", "Food", "Party", "Sports", "Travel"}));
    // With a search service (none in this world's Info.plist) the results get an item after the categories.
    list(KXResourceTagClipart)->setSearchServiceAddress(QStringLiteral("https://search.example.org/"));
    EXPECT_EQ(popUpItems(list(KXResourceTagClipart)->pubResource()).mid(5),
              QStringList({"-", "Search results", "-", "My Cliparts"}));

    const QStringList frames = popUpItems(list(KXResourceTagFrame)->pubResource());
    ASSERT_EQ(frames.size(), 4);
    EXPECT_EQ(frames.first(), "All");
    EXPECT_EQ(frames.last(), "-");

    const QStringList masks = popUpItems(list(KXResourceTagMask)->pubResource());
    ASSERT_EQ(masks.size(), 6);
    EXPECT_EQ(masks.first(), "All");
    EXPECT_EQ(masks.mid(3), QStringList({"-", "-", "My Masks"}));

    // Only clip-art searches; frames and masks have no own folder or context menu beyond what the table says.
    EXPECT_FALSE(list(KXResourceTagClipart)->btSearch()->isHidden());
    EXPECT_TRUE(list(KXResourceTagFrame)->btSearch()->isHidden());
    EXPECT_TRUE(list(KXResourceTagMask)->btSearch()->isHidden());
    EXPECT_TRUE(list(KXResourceTagFrame)->customPath().isEmpty());
    EXPECT_EQ(list(KXResourceTagMask)->customPath(), world.custom("Mask"));
    EXPECT_TRUE(list(KXResourceTagClipart)->allowRightClick());
    EXPECT_FALSE(list(KXResourceTagFrame)->allowRightClick());
    EXPECT_EQ(list(KXResourceTagFrame)->imageBrowserView()->idString(), "Frame");
}

TEST_F(ResourcePanel, AStartIndexPastTheCategoriesShowsTheLastOne) {
    makePanel();
    // The clip-art list asks for its ninth category; there are five.
    KXResourceListViewController* clipart = list(KXResourceTagClipart);
    EXPECT_EQ(clipart->categoryIdx(), 4);
    EXPECT_EQ(clipart->pubResource()->currentIndex(), 4);
    EXPECT_EQ(listedNames(clipart), QStringList({clipart->pubResource()->currentText() + "_1.png"}));
    // The frame list starts on "All": every frame.
    QStringList frames = listedNames(list(KXResourceTagFrame));
    frames.sort();
    EXPECT_EQ(frames, QStringList({"film.jpng", "plain.png"}));

    KXResourceListViewController empty({}, 8, nullptr);
    EXPECT_EQ(empty.categoryIdx(), 0);
}

TEST_F(ResourcePanel, ZoomIsReadFromTheKeyItIsWrittenTo) {
    makePanel();
    EXPECT_EQ(list(KXResourceTagMask)->slZoom()->value(), 40);  // the default 0.4
    list(KXResourceTagMask)->slZoom()->setValue(75);
    list(KXResourceTagFrame)->slZoom()->setValue(20);
    EXPECT_NEAR(kx::UserDefaults::standard().doubleValue("Mask"), 0.75, 1e-6);
    EXPECT_NEAR(list(KXResourceTagMask)->imageBrowserView()->zoomValue(), 0.75, 1e-6);

    // A new panel (the next run) starts where the last one stopped, each kind on its own.
    makePanel();
    EXPECT_EQ(list(KXResourceTagMask)->slZoom()->value(), 75);
    EXPECT_EQ(list(KXResourceTagFrame)->slZoom()->value(), 20);
    EXPECT_EQ(list(KXResourceTagClipart)->slZoom()->value(), 40);
}

// A zoom slider moved a hundred steps from the keyboard (Home, then the right arrow) writes the settings file
// at most twice, never on the window's thread, and the file ends with where the slider stopped.
TEST_F(ResourcePanel, AHundredZoomStepsWriteTheSettingsFileAtMostTwice) {
    makePanel();
    struct Case {
        const char* name;
        QSlider* slider;
        QString key;
    };
    const Case cases[] = {{"Photos tab", panel->findChild<QSlider*>(QStringLiteral("slImage")), QStringLiteral("Photo")},
                          {"Masks tab", list(KXResourceTagMask)->slZoom(), QStringLiteral("Mask")}};
    const QString path = kx::UserDefaults::standard().filePath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.slider, nullptr);
        const kxtest::FileWrites writes(path);
        kxtest::pressKey(c.slider, Qt::Key_Home);
        for (int step = 1; step < 100; ++step)
            kxtest::pressKey(c.slider, Qt::Key_Right);
        ASSERT_EQ(c.slider->value(), 99);
        EXPECT_NEAR(kx::UserDefaults::standard().doubleValue(c.key), 0.99, 1e-6);
        ASSERT_TRUE(processEventsUntil([&] { return std::abs(kx::UserDefaults(path).doubleValue(c.key) - 0.99) < 1e-6; }));
        EXPECT_GE(writes.count(), 1);
        EXPECT_LE(writes.count(), 2);
        EXPECT_TRUE(writes.allOffThisThread());
    }
}

TEST_F(ResourcePanel, TabsByTag) {
    makePanel();
    EXPECT_EQ(panel->shownTag(), KXResourceTagPhoto);
    for (std::int64_t tag = 0; tag <= 3; ++tag)
        EXPECT_EQ(panel->tagOfView(panel->viewWithTag(tag)), tag);
    EXPECT_EQ(panel->viewWithTag(4), nullptr);
    EXPECT_EQ(panel->tagOfView(panel.get()), KXResourceTagNotFound);
    EXPECT_EQ(panel->controllerWithTag(0), nullptr);
    panel->showViewWithTag(KXResourceTagFrame);
    EXPECT_EQ(panel->shownTag(), KXResourceTagFrame);
    panel->showViewWithTag(KXResourceTagNotFound);
    EXPECT_EQ(panel->shownTag(), KXResourceTagFrame);
}

TEST_F(ResourcePanel, PhotosTabListsThePicturesFolderRecursively) {
    ResourceWorld::image(world.path("home/Pictures/b.png"));
    ResourceWorld::image(world.path("home/Pictures/Trip/c.jpg"));
    ResourceWorld::image(world.path("home/Pictures/A.png"));
    ResourceWorld::image(world.path("home/Pictures/.thumbnails/hidden.png"));
    QFile text(world.path("home/Pictures/notes.txt"));
    text.open(QIODevice::WriteOnly);
    text.write("not a picture");
    text.close();
    // A link to a folder is not followed: it could lead out of the tree or round in a loop.
    ResourceWorld::image(world.path("elsewhere/far.png"));
    QFile::link(world.path("elsewhere"), world.path("home/Pictures/Link"));
    QFile::link(world.path("home/Pictures"), world.path("home/Pictures/Trip/Loop"));
    makePanel();
    panel->currentImages();
    ASSERT_TRUE(processEventsUntil([&] { return !panel->isListingPhotos(); }));
    QStringList photos;
    for (const QString& path : panel->currentImages())
        photos.append(QFileInfo(path).fileName());
    EXPECT_EQ(photos, QStringList({"A.png", "b.png", "c.jpg"}));
    EXPECT_EQ(panel->photoBrowser()->browserModel().itemCount(), 3);
    EXPECT_FALSE(panel->btFillRandomly()->isEnabled());
    panel->setCanFillRandomly(true);
    EXPECT_TRUE(panel->btFillRandomly()->isEnabled());
}

// The pictures folder is read on a worker: showing the tab returns before a single picture is listed, and
// the pictures arrive in batches as the walk goes, each added after those already shown.
TEST_F(ResourcePanel, PhotosAreListedInBatchesWithoutHoldingTheWindow) {
    const int count = 3 * KXPhotoFolderScan::kBatchSize + 10;
    for (int i = 0; i < count; ++i)
        QFile(world.path(QStringLiteral("home/Pictures/p%1.jpg").arg(i, 4, 10, QLatin1Char('0')))).open(QIODevice::WriteOnly);
    makePanel();
    int insertions = 0;
    QObject::connect(&panel->photoBrowser()->browserModel(), &QAbstractItemModel::rowsInserted,
                     [&] { ++insertions; });
    bool listed = false;
    QObject::connect(panel.get(), &KXResourceViewController::photosListed, [&] { listed = true; });
    panel->show();
    EXPECT_TRUE(panel->isListingPhotos());
    EXPECT_TRUE(panel->currentImages().isEmpty());
    ASSERT_TRUE(processEventsUntil([&] { return listed; }));
    EXPECT_GE(insertions, 4);
    const QStringList photos = panel->currentImages();
    ASSERT_EQ(photos.size(), count);
    EXPECT_TRUE(std::is_sorted(photos.begin(), photos.end()));
    EXPECT_EQ(panel->photoBrowser()->browserModel().itemCount(), count);

    // Listing again, twice over before anything arrives: only the last walk's pictures are shown, once each.
    panel->reloadPhotos();
    panel->reloadPhotos();
    ASSERT_TRUE(processEventsUntil([&] { return !panel->isListingPhotos(); }));
    EXPECT_EQ(panel->currentImages(), photos);
    EXPECT_EQ(panel->photoBrowser()->browserModel().itemCount(), count);
    // A panel that goes while its walk runs takes nothing down with it.
    panel->reloadPhotos();
    panel.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// The Photos tab opens at the top of the list, however many pictures arrive and however the tab is sized.
TEST_F(ResourcePanel, PhotosListOpensAtTheTop) {
    for (int i = 0; i < 2 * KXPhotoFolderScan::kBatchSize + 7; ++i)
        ResourceWorld::image(world.path(QStringLiteral("home/Pictures/p%1.png").arg(i, 4, 10, QLatin1Char('0'))));
    makePanel();
    bool listed = false;
    QObject::connect(panel.get(), &KXResourceViewController::photosListed, [&] { listed = true; });
    panel->resize(260, 400);
    panel->show();
    ASSERT_TRUE(processEventsUntil([&] { return listed; }));
    QScrollBar* bar = panel->photoBrowser()->verticalScrollBar();
    // Wait out the thumbnails and the delayed layouts.
    processEventsUntil([] { return false; }, 500);
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(panel->photoBrowser()->indexAt(QPoint(8, 8)).row(), 0);
}

TEST_F(ResourcePanel, ImportedFilesGetFreeNamesAndAreListed) {
    makePanel();
    const QString star = ResourceWorld::image(world.path("in/Star.png"));
    KXResourceListViewController* masks = list(KXResourceTagMask);
    desktop.answerOpen = [&](const kx::FileChooser&) { return QStringList{star}; };
    masks->importResources();
    masks->importResources();
    EXPECT_EQ(masks->pubResource()->currentText(), "My Masks");
    EXPECT_TRUE(masks->btImport()->isVisibleTo(masks));
    EXPECT_EQ(listedNames(masks), QStringList({"Star.png", "Star_001.png"}));
    // Leaving the own category hides the buttons again.
    masks->pubResource()->setCurrentIndex(0);
    masks->categoryChanged();
    EXPECT_FALSE(masks->btImport()->isVisibleTo(masks));
}

// An import after the person's own folder was removed makes the folder again and lists what it brought in; a
// picture whose name starts with a dot comes in under its name without the dots, so that it is listed and
// can be removed like any other.
TEST_F(ResourcePanel, AnImportMakesTheOwnFolderAgainAndListsAPictureNamedWithALeadingDot) {
    makePanel();
    const QString moon = ResourceWorld::image(world.path("in/Moon.png"));
    const QString star = ResourceWorld::image(world.path("in/..Star.png"));
    KXResourceListViewController* masks = list(KXResourceTagMask);
    desktop.answerOpen = [&](const kx::FileChooser&) { return QStringList{moon}; };
    masks->importResources();
    ASSERT_EQ(listedNames(masks), QStringList({"Moon.png"}));
    ASSERT_TRUE(QDir(world.custom("Mask")).removeRecursively());

    desktop.answerOpen = [&](const kx::FileChooser&) { return QStringList{moon, star}; };
    masks->importResources();
    EXPECT_EQ(listedNames(masks), QStringList({"Moon.png", "Star.png"}));
    EXPECT_EQ(QDir(world.custom("Mask")).entryList(QDir::Files | QDir::Hidden).size(), 2);

    kx::UserDefaults::standard().setValue(KXNotAskDeleteCustomResource, kx::Value(true));
    masks->imageBrowserView()->selectItem(1);
    masks->removeAction();
    EXPECT_EQ(listedNames(masks), QStringList({"Moon.png"}));
    EXPECT_EQ(QDir(world.custom("Mask")).entryList(QDir::Files | QDir::Hidden), QStringList({"Moon.png"}));
}

TEST_F(ResourcePanel, CancelWithDontAskTickedStoresTheFlagAndDeletesNothing) {
    makePanel();
    KXResourceListViewController* clipart = list(KXResourceTagClipart);
    const QString own = ResourceWorld::image(world.custom("Clipart") + "/mine.png");
    clipart->pubResource()->setCurrentIndex(clipart->pubResource()->count() - 1);
    clipart->categoryChanged();
    ASSERT_EQ(listedNames(clipart), QStringList({"mine.png"}));
    clipart->imageBrowserView()->selectItem(0);
    EXPECT_TRUE(clipart->btRemove()->isEnabled());

    int asked = 0;
    desktop.answerDialog = [&](QObject* dialog) {
        auto* alert = qobject_cast<KXCheckBoxAlert*>(dialog);
        ++asked;
        EXPECT_EQ(alert->checkboxState(), 0);
        alert->setCheckboxState(1);
        return int(KXAlertAlternateReturn);
    };
    clipart->removeAction();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(QFileInfo::exists(own));
    EXPECT_TRUE(kx::UserDefaults::standard().boolValue(KXNotAskDeleteCustomResource));

    // No further question: the next removal deletes at once.
    clipart->removeAction();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_TRUE(listedNames(clipart).isEmpty());
}

TEST_F(ResourcePanel, OkWithoutTheTickDeletesAndKeepsAsking) {
    makePanel();
    KXResourceListViewController* clipart = list(KXResourceTagClipart);
    const QString own = ResourceWorld::image(world.custom("Clipart") + "/mine.png");
    desktop.answerOpen = [](const kx::FileChooser&) { return QStringList(); };
    clipart->importResources();  // selects the own category; the chooser gives nothing
    clipart->imageBrowserView()->selectItem(0);
    desktop.answerDialog = [](QObject*) { return int(KXAlertDefaultReturn); };
    clipart->removeAction();
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_FALSE(kx::UserDefaults::standard().boolValue(KXNotAskDeleteCustomResource));
}

TEST_F(ResourcePanel, DraggingCarriesTheResourceFilesNotTheirThumbnails) {
    const QString cat = ResourceWorld::image(world.resources() + "/Clipart/Pets/Cat.png");
    const QString dog = ResourceWorld::image(world.resources() + "/Clipart/Pets/Dog.png");
    ResourceWorld::image(world.resources() + "/Clipart/Pets/Thumbnails/Cat.jpg");
    makePanel();
    KXResourceListViewController* clipart = list(KXResourceTagClipart);
    clipart->pubResource()->setCurrentText("Pets");
    clipart->categoryChanged();
    ASSERT_EQ(listedNames(clipart), QStringList({"Cat.png", "Dog.png"}));

    kx::ImageBrowserView* view = clipart->imageBrowserView();
    QModelIndexList rows;
    for (int item = 0; item < 2; ++item)
        rows.append(view->model()->index(view->browserModel().rowForItem(item), 0));
    std::unique_ptr<QMimeData> data(view->model()->mimeData(rows));
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat("text/uri-list"));
    EXPECT_EQ(data->urls(), QList<QUrl>({QUrl::fromLocalFile(cat), QUrl::fromLocalFile(dog)}));
    EXPECT_TRUE(view->model()->flags(rows.first()) & Qt::ItemIsDragEnabled);
}

TEST_F(ResourcePanel, AnImportRelistsEveryListShowingTheOwnCategory) {
    makePanel();
    KXResourceViewController other;
    KXResourceListViewController* shown = other.controllerWithTag(KXResourceTagMask);
    shown->pubResource()->setCurrentIndex(shown->pubResource()->count() - 1);
    shown->categoryChanged();
    KXResourceListViewController* frames = other.controllerWithTag(KXResourceTagFrame);
    const QStringList framesBefore = listedNames(frames);
    ASSERT_TRUE(listedNames(shown).isEmpty());

    list(KXResourceTagMask)->importFiles({ResourceWorld::image(world.path("in/oval.png"))});
    EXPECT_EQ(listedNames(shown), QStringList({"oval.png"}));
    EXPECT_EQ(listedNames(frames), framesBefore);
}

struct PanelRecordingDelegate : KXResourceViewControllerDelegate {
    void resourceViewControllerAddResources(KXResourceViewController*, const QStringList& paths) override {
        added = paths;
    }
    QStringList added;
};

TEST_F(ResourcePanel, TheAddItemHandsTheClipartSelectionToTheDelegate) {
    PanelRecordingDelegate delegate;
    panel = std::make_unique<KXResourceViewController>(&delegate);
    KXResourceListViewController* clipart = list(KXResourceTagClipart);
    clipart->imageBrowserView()->selectItem(0);
    ASSERT_EQ(panel->mAdd()->actions().size(), 1);
    panel->mAdd()->actions().first()->trigger();
    EXPECT_EQ(delegate.added, clipart->selectedResoucesPaths());
    EXPECT_EQ(delegate.added.size(), 1);
}

}  // namespace
