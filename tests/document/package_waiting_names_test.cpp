// The names in a package's "Data" that images without a file wait on: a photo, a mask or a fill's own image that
// a save keeps by name comes back when its file is put back under that name, and no other file brought into
// "Data" ever takes the name in the meantime, whatever the order of the page, also after the project was opened
// again. Masks and the images of fills that live in "Data" travel along with every save.
#include "package_test_support.h"

#include "images/image_cache.h"
#include "model/background.h"
#include "model/calendar.h"
#include "model/frame.h"
#include "model/group.h"
#include "model/text/advanced_text.h"

using namespace kxtest;

namespace {

const QColor kOwnColor(0, 0, 255);
const QColor kNewcomerColor(0, 255, 0);

// The colour of the picture the cache reads for the path; invalid when it reads none.
QColor shownColor(const QString& path) {
    const KXCachePtr cache = KXCacheManager::cacheManager().cacheWithPath(path);
    const kx::Image picture = cache ? cache->originalImage() : kx::Image();
    return picture.isNull() ? QColor() : picture.qimage().pixelColor(picture.width() / 2, picture.height() / 2);
}

// Whether the colour is near the expected one (JPEG files shift colours a little).
bool showsNear(const QColor& shown, const QColor& expected) {
    return shown.isValid() && std::abs(shown.red() - expected.red()) < 16 && std::abs(shown.green() - expected.green()) < 16 &&
           std::abs(shown.blue() - expected.blue()) < 16;
}

KXGraph* graphOfType(KXCanvas& page, std::int32_t type) {
    for (const auto& graph : page.graphs())
        if (graph->graphType() == type)
            return graph.get();
    return nullptr;
}

KXPhoto* photoAt(const KXProject& project, std::size_t index) {
    const auto& graphs = project.canvasAtIndex(0)->graphs();
    return index < graphs.size() ? dynamic_cast<KXShape*>(graphs[index].get())->photo() : nullptr;
}

class WaitingNames : public PackageTest {
protected:
    void SetUp() override {
        PackageTest::SetUp();
        pages.emplace(flatPage);
    }
    // A photo of another folder with the same file name as the one that waits, placed first or last on the page.
    KXPhoto* addNewcomer(KXProject& project, const QString& name, bool first) {
        KXPhoto* added = addPhoto(*project.canvasAtIndex(0), writeImage(at("elsewhere/" + name), 50, 50, kNewcomerColor));
        if (first) {
            KXCanvas& page = *project.canvasAtIndex(0);
            const std::shared_ptr<KXGraph> graph = page.graphs().back();
            page.removeGraph(graph.get());
            page.insertGraph(graph, 0);
        }
        return added;
    }
};

// A photo saved by name only (its file went missing before the save, nothing of it was decoded) waits on that
// name in "Data": a photo of the same name added after the project is opened again takes another name, before
// or after the waiting photo on the page, and the waiting photo comes back as itself once its file is put back.
TEST_F(WaitingNames, APhotoKeptByNameKeepsItsNameAfterTheProjectIsOpenedAgain) {
    for (const bool newcomerFirst : {false, true}) {
        SCOPED_TRACE(newcomerFirst ? "newcomer first on the page" : "newcomer last on the page");
        const QString package = at(QStringLiteral("P%1.vrtp3").arg(newcomerFirst));
        {
            KXProject project;
            {
                const KXPhoto::DeferredDecoding notShown;
                addPhoto(*project.canvasAtIndex(0), writeImage(at("gone/a.jpg"), 60, 40, kOwnColor));
            }
            ASSERT_TRUE(QFile::remove(at("gone/a.jpg")));
            ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
            ASSERT_EQ(project.photosNotStored().size(), 1u);
        }
        auto project = reopen(package);
        ASSERT_TRUE(project);
        ASSERT_EQ(project->missingPhotos(), QStringList{"a.jpg"});
        addNewcomer(*project, "a.jpg", newcomerFirst);
        ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
        EXPECT_EQ(filesIn(package + "/Data"), QStringList{"a_1.jpg"});
        const std::size_t waiting = newcomerFirst ? 1 : 0, added = 1 - waiting;
        EXPECT_EQ(photoAt(*project, added)->imagePath(), package + "/Data/a_1.jpg");
        EXPECT_TRUE(showsNear(shownColor(photoAt(*project, added)->imagePath()), kNewcomerColor));

        project.reset();
        project = reopen(package);
        ASSERT_TRUE(project);
        EXPECT_EQ(project->missingPhotos(), QStringList{"a.jpg"}) << "the waiting photo shows no other picture";
        EXPECT_FALSE(shownColor(photoAt(*project, waiting)->imagePath()).isValid());
        EXPECT_TRUE(showsNear(shownColor(photoAt(*project, added)->imagePath()), kNewcomerColor));

        // Saved once more as it opened, and then its file put back: each photo shows its own picture.
        ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
        project.reset();
        writeImage(package + "/Data/a.jpg", 60, 40, kOwnColor);
        project = reopen(package);
        ASSERT_TRUE(project);
        EXPECT_EQ(project->missingPhotos(), QStringList());
        EXPECT_TRUE(showsNear(shownColor(photoAt(*project, waiting)->imagePath()), kOwnColor));
        EXPECT_TRUE(showsNear(shownColor(photoAt(*project, added)->imagePath()), kNewcomerColor));
    }
}

// A copy of a package whose "Data" lacks a photo or a mask: the photo and the mask wait on their names there;
// a photo of the same name added to the copy takes another name, shows its own picture right after the save
// and after an opening, and never becomes the waiting photo's picture nor the other photo's mask.
TEST_F(WaitingNames, WhatACopiedPackageLacksWaitsOnItsNameWhileAPhotoOfThatNameIsAdded) {
    struct Case {
        const char* name;
        bool mask;  // the waiting image is the mask of the package's photo, not its picture
    };
    for (const Case& c : {Case{"a.jpg", false}, Case{"heart.jpg", true}}) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString original = at(name + "/Original.vrtp3");
        const QString copy = at(name + "/Copy.vrtp3");
        {
            KXProject project;
            KXPhoto* photo = addPhoto(*project.canvasAtIndex(0), writeImage(at(name + "/photos/" + (c.mask ? "p.jpg" : name)), 60, 40, kOwnColor));
            if (c.mask) {
                photo->setMaskName(writeImage(original + "/Data/" + name, 20, 20, Qt::white));
                photo->setMaskEnabled(true);
            }
            ASSERT_TRUE(project.saveAsProjectToPath(original, KXSaveOperationSave));
            ASSERT_TRUE(QFileInfo::exists(original + "/Data/" + name)) << "a mask kept in Data travels along";
        }
        copyTreeOver(original, copy);
        ASSERT_TRUE(QFile::remove(copy + "/Data/" + name));

        auto project = reopen(copy);
        ASSERT_TRUE(project);
        EXPECT_EQ(c.mask ? project->missingMasks() : project->missingPhotos(), QStringList{name});
        addNewcomer(*project, name, false);
        ASSERT_TRUE(project->saveAsProjectToPath(copy, KXSaveOperationSave));
        const QString renamed = copy + "/Data/" + QFileInfo(name).completeBaseName() + "_1.jpg";
        EXPECT_EQ(photoAt(*project, 1)->imagePath(), renamed);
        EXPECT_TRUE(showsNear(shownColor(renamed), kNewcomerColor)) << "right after the save the added photo shows its own picture";
        EXPECT_FALSE(QFileInfo::exists(copy + "/Data/" + name));

        project.reset();
        project = reopen(copy);
        ASSERT_TRUE(project);
        EXPECT_EQ(c.mask ? project->missingMasks() : project->missingPhotos(), QStringList{name});
        KXPhoto* first = photoAt(*project, 0);
        if (c.mask)
            EXPECT_TRUE(first->maskImage().isNull()) << "the added photo is no mask";
        else
            EXPECT_FALSE(shownColor(first->imagePath()).isValid()) << "the waiting photo shows no other picture";
        EXPECT_TRUE(showsNear(shownColor(photoAt(*project, 1)->imagePath()), kNewcomerColor));

        // Put back, the waiting image is its own again.
        project.reset();
        writeImage(copy + "/Data/" + name, 20, 20, c.mask ? QColor(Qt::white) : kOwnColor);
        project = reopen(copy);
        ASSERT_TRUE(project);
        EXPECT_EQ(project->missingPhotos(), QStringList());
        EXPECT_EQ(project->missingMasks(), QStringList());
        if (c.mask)
            EXPECT_FALSE(photoAt(*project, 0)->maskImage().isNull());
        else
            EXPECT_TRUE(showsNear(shownColor(photoAt(*project, 0)->imagePath()), kOwnColor));
    }
}

// The own image of a fill (the page's background, an object's, a text's, one inside a group, a group's own, a
// calendar's) that is missing when the package is opened keeps its path: the saves keep its name (no photo added
// later takes it), and the image comes back once its file is put back into "Data".
TEST_F(WaitingNames, AFillsOwnImageMissingAtOpeningComesBackOnceItsFileIsBack) {
    struct Holder {
        const char* name;
        std::function<KXBackground*(KXCanvas&)> fill;
    };
    const auto firstShape = [](KXCanvas& page) { return dynamic_cast<KXShape*>(page.graphs().front().get()); };
    const Holder holders[] = {
        {"page", [](KXCanvas& page) { return page.background(); }},
        {"object", [&](KXCanvas& page) { return firstShape(page)->background(); }},
        {"text", [&](KXCanvas& page) { return dynamic_cast<KXAdvancedText*>(firstShape(page)->text())->background(); }},
        {"inside a group",
         [](KXCanvas& page) {
             for (const auto& graph : page.graphs())
                 if (!graph->graphs().empty())
                     return graph->graphs().front()->background();
             return static_cast<KXBackground*>(nullptr);
         }},
        {"a group's own", [](KXCanvas& page) { return graphOfType(page, KXGraphTypeGroup)->background(); }},
        {"calendar", [](KXCanvas& page) { return graphOfType(page, KXGraphTypeCalendar)->background(); }},
    };
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.name);
        const QString package = at(QStringLiteral("%1/P.vrtp3").arg(QString::fromLatin1(holder.name)));
        QDir().mkpath(QFileInfo(package).path());
        {
            KXProject project;
            KXCanvas& page = *project.canvasAtIndex(0);
            auto shape = std::make_shared<KXShape>();
            page.addGraph(shape);
            shape->setRelativeRect({0.1, 0.1, 0.3, 0.3});
            shape->setFillEnabled(true);
            KXCanvas::GraphList grouped;
            for (const double x : {0.5, 0.7}) {
                auto inner = std::make_shared<KXShape>();
                page.addGraph(inner);
                inner->setRelativeRect({x, 0.5, 0.2, 0.2});
                inner->setFillEnabled(true);
                grouped.push_back(inner);
            }
            ASSERT_TRUE(page.groupGraphs(grouped));
            graphOfType(page, KXGraphTypeGroup)->setFillEnabled(true);
            auto calendar = KXCalendar::calendarWithRelativeRect({0.1, 0.6, 0.3, 0.3});
            page.addGraph(calendar);
            calendar->setFillEnabled(true);
            KXBackground* fill = holder.fill(page);
            ASSERT_TRUE(fill);
            fill->setFillType(KXFillTypeCustomImage);
            fill->setImageType(KXImageTypeStretch);
            fill->setCustomImagePath(writeImage(at(QStringLiteral("pictures/%1/own.jpg").arg(holder.name)), 40, 40, kOwnColor));
            QString error;
            ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
            EXPECT_EQ(fill->customImagePath(), package + "/Data/own.jpg");
        }
        ASSERT_TRUE(QFile::remove(package + "/Data/own.jpg"));

        auto project = reopen(package);
        ASSERT_TRUE(project);
        EXPECT_EQ(project->missingPhotos(), QStringList{"own.jpg"});
        KXBackground* fill = holder.fill(*project->canvasAtIndex(0));
        EXPECT_EQ(fill->customImagePath(), package + "/Data/own.jpg");
        addNewcomer(*project, "own.jpg", false);
        ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
        EXPECT_EQ(filesIn(package + "/Data"), QStringList{"own_1.jpg"});
        project.reset();
        project = reopen(package);
        ASSERT_TRUE(project);
        EXPECT_EQ(holder.fill(*project->canvasAtIndex(0))->customImagePath(), package + "/Data/own.jpg");
        EXPECT_EQ(project->missingPhotos(), QStringList{"own.jpg"});

        project.reset();
        writeImage(package + "/Data/own.jpg", 40, 40, kOwnColor);
        project = reopen(package);
        ASSERT_TRUE(project);
        EXPECT_EQ(project->missingPhotos(), QStringList());
        EXPECT_TRUE(showsNear(shownColor(holder.fill(*project->canvasAtIndex(0))->customImagePath()), kOwnColor));
    }
}

}  // namespace

// A frame of the own package brings its mask along under its own name. A photo that waits on the mask's name
// (its file, of that name, gone before it was ever drawn) never takes the mask as its own file put back,
// whichever save writes the package and whenever the frame's files are named: it is listed as not stored,
// shows no picture after an opening, and the frame keeps its mask.
TEST_F(WaitingNames, APhotoWaitingOnTheNameOfAFramesMaskNeverTakesTheMask) {
    for (const KXSaveOperation operation : {KXSaveOperationSaveAs, KXSaveOperationSaveTo, KXSaveOperationSave}) {
        SCOPED_TRACE(testing::Message() << "save kind " << operation);
        const QString folder = at(QStringLiteral("%1").arg(operation));
        const QString package = folder + "/P.vrtp3";
        const QString target = operation == KXSaveOperationSave ? package : folder + "/Q.vrtp3";
        {
            KXProject project;
            KXPhoto* framed = addPhoto(*project.canvasAtIndex(0), writeImage(folder + "/photo.jpg", 60, 40, kOwnColor));
            ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
            writeImage(package + "/Data/border.png", 50, 50, kNewcomerColor);
            writeImage(package + "/Data/border.jpg", 50, 50, Qt::white);  // the frame's grey mask
            framed->setFrame(KXFrame::frameWithName(package + "/Data/border.png"));
            framed->setFrameEnabled(true);
            ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
        }
        auto project = reopen(package);
        ASSERT_TRUE(project);
        const QString usb = writeImage(folder + "/usb/border.jpg", 60, 40, kNewcomerColor);
        {
            const KXPhoto::DeferredDecoding notDrawn;
            addPhoto(*project->canvasAtIndex(0), usb);
        }
        ASSERT_TRUE(QFile::remove(usb));
        QString error;
        ASSERT_TRUE(project->saveAsProjectToPath(target, operation, &error)) << error.toStdString();
        ASSERT_EQ(project->photosNotStored().size(), 1u);
        EXPECT_EQ(project->photosNotStored().front().path, usb);

        project.reset();
        project = reopen(target);
        ASSERT_TRUE(project);
        EXPECT_EQ(project->missingPhotos().size(), 1) << "the waiting photo is listed";
        EXPECT_FALSE(shownColor(photoAt(*project, 1)->imagePath()).isValid())
            << photoAt(*project, 1)->imagePath().toStdString() << " shows a picture";
        const std::shared_ptr<KXFrame>& frame = photoAt(*project, 0)->frame();
        ASSERT_TRUE(frame);
        EXPECT_FALSE(frame->frameMaskImage().isNull());
        EXPECT_TRUE(showsNear(shownColor(photoAt(*project, 0)->imagePath()), kOwnColor));
    }
}
