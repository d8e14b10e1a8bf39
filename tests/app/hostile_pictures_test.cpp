// Hostile picture files, each made by a generator, on every road a person takes them: a package whose Data holds
// the file opened in its window, Insert > Photo, the image browser's thumbnail of it, and the image cache. On each
// road, in a fresh process, the file is refused, or drawn when it is sound, with at most 3 s of processor time and
// at most 1 GB more resident memory than the process held before.
#include "app_test_support.h"

#include "app/document_host.h"
#include "controls/thumbnail_maker.h"
#include "document/document_base.h"
#include "images/image_cache.h"
#include "support/bounded_run.h"
#include "support/event_wait.h"
#include "support/file_bytes.h"
#include "support/hostile_pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Where the files of a run are made, once for all its cases: the parent's folder, named to each child.
QString hostileFolder() {
    static QTemporaryDir folder;
    return folder.path();
}

// A package of two pages whose first page shows the picture of `name`, its Data holding `bytes` under that name.
// The package is saved with a small sound picture of the same kind in its place, then the file in Data is
// replaced, as a file another program wrote would be.
bool writePackageHolding(const QString& package, const QString& name, const QByteArray& bytes) {
    const QString stand = QDir(hostileFolder()).filePath(QStringLiteral("stand-in/") + name);
    QDir().mkpath(QFileInfo(stand).path());
    QByteArray small;
    if (name.endsWith(QLatin1String(".svg")))
        small = kxtest::svgDocument("<rect width=\"100\" height=\"100\" fill=\"#00ff00\"/>");
    else if (name.endsWith(QLatin1String(".jpng")))
        small = kxtest::jpngBytes(kxtest::baselineGreyJpeg(QSize(16, 16)),
                                  kxtest::flatPng(QSize(1, 1), qRgb(255, 255, 255), QImage::Format_Grayscale8));
    else
        small = kxtest::icoHolding(QSize(16, 16), kxtest::blankPng(QSize(16, 16)));
    if (!kxtest::writeFile(stand, small) || !kxtest::writeTwoPagePackage(package, {stand}))
        return false;
    const QString data = QDir(package).filePath(QStringLiteral("Data/") + name);
    return QFileInfo(data).isFile() && kxtest::writeFile(data, bytes);
}

class HostilePictures : public kxtest::WindowTest {
protected:
    // The application's document windows.
    KXAppDocumentHost host{nullptr};
    void SetUp() override {
        WindowTest::SetUp();
        kxtest::useDocumentControllerIn(dir);
    }
    void TearDown() override { kxtest::closeDocumentsAndRestoreDefaults(); }

    static KXMainWindow* windowOf(const KXDocument& document) {
        auto* controller = dynamic_cast<KXDocumentWindowController*>(document.mainWC().get());
        return controller ? controller->window() : nullptr;
    }

    // Waits for the decodes the window started, and for what they handed back.
    static void settle() {
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            KXCache::decodePool().waitForDone();
            QThreadPool::globalInstance()->waitForDone();
        }
        QApplication::processEvents();
    }

    // What the page shows in the middle of its photo: the photo, or the page behind it.
    static QString shownInThePhoto(const KXCanvas& page) {
        if (page.graphs().empty())
            return QStringLiteral("no photo");
        const kx::Rect photo = page.graphs().front()->relativeRect();
        const kx::Image drawn = page.outputImageWithSize({800, 600});
        // The page's y axis runs up; the image's rows run down.
        const QColor shown = drawn.pixelColor(int((photo.origin.x + photo.size.width / 2) * 800),
                                              int((1 - photo.origin.y - photo.size.height / 2) * 600));
        return shown == QColor(Qt::white) ? QStringLiteral("nothing shown") : QStringLiteral("photo shown");
    }

    // The roads, each doing what a person does with the file at `path` (a package's, for the first) and
    // answering what came of it.
    std::map<std::string, std::function<QString(const QString& path)>> roads() {
        return {
            {"open a package holding it",
             [](const QString& package) {
                 kxtest::markBoundedWorkStart();
                 QString error;
                 const auto document = std::dynamic_pointer_cast<KXDocument>(
                     kx::DocumentController::shared().openDocumentWithContentsOfURL(package, &error));
                 if (!document || !kxtest::processEventsUntil([&] { return windowOf(*document) != nullptr; }))
                     return QStringLiteral("not opened: ") + error;
                 KXMainWindow* window = windowOf(*document);
                 window->grab();
                 settle();
                 return shownInThePhoto(*window->project()->canvasAtIndex(0));
             }},
            {"insert it as a photo",
             [this](const QString& file) {
                 auto window = openWindow();
                 desktop.answerOpen = [file](const kx::FileChooser&) { return QStringList{file}; };
                 window->validateMenuItems();
                 QAction* item = window->findChild<QAction*>(QStringLiteral("InsertPhoto"));
                 kxtest::markBoundedWorkStart();
                 item->trigger();
                 settle();
                 if (page(*window)->graphCount() == 0)
                     return QStringLiteral("refused");
                 window->grab();
                 settle();
                 return QStringLiteral("placed, ") + shownInThePhoto(*page(*window));
             }},
            {"its thumbnail",
             [](const QString& file) {
                 kx::ImageBrowserItem item;
                 item.uid = file;
                 item.path = file;
                 kxtest::markBoundedWorkStart();
                 const kx::Image thumbnail = kx::makeThumbnail(item, 256);
                 return thumbnail.isNull() ? QStringLiteral("none") : QStringLiteral("made");
             }},
            {"the image cache",
             [](const QString& file) {
                 kxtest::markBoundedWorkStart();
                 const KXCachePtr entry = KXCacheManager::cacheManager().readableCacheWithPath(file);
                 if (!entry)
                     return QStringLiteral("none");
                 const bool drawn = !entry->largeImage().isNull() && !entry->imageWithSize({2000, 2000}).isNull();
                 return drawn ? QStringLiteral("made") : QStringLiteral("none");
             }},
        };
    }
};

// The outcome each road should have for a sound file and for a hostile one.
QString expectedAnswer(const std::string& road, bool readable) {
    if (road == "open a package holding it")
        return readable ? QStringLiteral("photo shown") : QStringLiteral("nothing shown");
    if (road == "insert it as a photo")
        return readable ? QStringLiteral("placed, photo shown") : QStringLiteral("refused");
    return readable ? QStringLiteral("made") : QStringLiteral("none");
}

}  // namespace

// The child: one file on one road, named "<file>|<road>" by the test below.
TEST_F(HostilePictures, DISABLED_OneRoad) {
    const QStringList named = kxtest::boundedCaseName().split(u'|');
    ASSERT_EQ(named.size(), 2);
    auto all = roads();
    const auto road = all.find(named[1].toStdString());
    ASSERT_NE(road, all.end());
    kxtest::reportBoundedAnswer(road->second(named[0]));
}

TEST_F(HostilePictures, AreRefusedOrDrawnWithinBoundsOnEveryRoad) {
    for (const kxtest::HostilePicture& picture : kxtest::hostilePictures()) {
        SCOPED_TRACE(picture.name);
        const QByteArray bytes = picture.make();
        ASSERT_LT(bytes.size(), 3 << 20);
        const QString name = QString::fromLatin1(picture.fileName);
        const QString file = QDir(hostileFolder()).filePath(name);
        ASSERT_TRUE(kxtest::writeFile(file, bytes));
        const QString package = QDir(hostileFolder()).filePath(name + QStringLiteral(".vrtp3"));
        ASSERT_TRUE(writePackageHolding(package, name, bytes));
        for (const auto& [road, unused] : roads()) {
            SCOPED_TRACE(road);
            const QString path = road == "open a package holding it" ? package : file;
            // A sound picture of a gigabyte is made in memory the process never had.
            kxtest::BoundedRunLimits limits;
            limits.leavingOutFreshMemory = picture.readable;
            const kxtest::BoundedRun run = kxtest::runBounded(QStringLiteral("HostilePictures.DISABLED_OneRoad"),
                                                              path + u'|' + QString::fromStdString(road), limits);
            EXPECT_TRUE(run.withinLimits(limits)) << run.describe(limits);
            EXPECT_EQ(run.answer, expectedAnswer(road, picture.readable)) << run.describe(limits);
            std::printf("[ measured ] %s, %s: %s\n", picture.name, road.c_str(), run.describe(limits).c_str());
        }
    }
}
