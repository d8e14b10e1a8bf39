// Photos whose files go missing or stop holding a picture between opening and saving: a save keeps the
// largest picture it holds of each, else the photo's name, and says so; the photo comes back when its file is
// put back into the package's "Data". A copied package whose own "Data" lacks a photo, a mask or whose
// clip-art is gone keeps them the same way.
#include "package_test_support.h"

#include "document/project_data_pass.h"
#include "images/image_cache.h"

#include <QImageReader>

using namespace kxtest;

namespace {

enum class Change { Delete, Empty, Text };

// What happens to a photo's file while the project is open: a deletion, an emptied file, or a file whose
// bytes are no picture any more (overwritten, a sync client's placeholder).
void changeFile(const QString& path, Change change) {
    if (change == Change::Delete) {
        ASSERT_TRUE(QFile::remove(path)) << path.toStdString();
        return;
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    if (change == Change::Text)
        file.write("This file is only a placeholder; its content is in the cloud.\n");
}

QSize pixelsOf(const QString& path) {
    return QImageReader(path).size();
}

kx::Size sizeOf(const QSize& size) {
    return size.isEmpty() ? kx::Size() : kx::Size(size.width(), size.height());
}

class MissingFiles : public PackageTest {
protected:
    void SetUp() override {
        PackageTest::SetUp();
        pages.emplace(flatPage);
    }
};

TEST_F(MissingFiles, APhotoWhoseFileIsGoneOrHoldsNoPictureIsSavedAtTheLargestPictureHeldOrByItsName) {
    enum class Shown { Nothing, Thumbnail, Large };
    struct Case {
        const char* name;
        QSize size;
        bool inPackage;  // saved into the package before it is opened again; else placed from outside after
        Shown shown;     // what of it was decoded before its file changed
        Change change;
        QSize kept;      // what the package holds of it after the save; empty: its name only
    };
    const Case cases[] = {
        {"gone large.jpg", {1600, 1200}, false, Shown::Large, Change::Delete, {1200, 900}},
        {"gone shown small.jpg", {1000, 750}, true, Shown::Thumbnail, Change::Delete, {400, 300}},
        {"emptied.jpg", {800, 600}, false, Shown::Thumbnail, Change::Empty, {400, 300}},
        {"overwritten.png", {600, 400}, false, Shown::Large, Change::Text, {600, 400}},
        {"never shown.jpg", {1600, 1200}, false, Shown::Nothing, Change::Delete, {}},
        {"never shown in package.jpg", {600, 450}, true, Shown::Nothing, Change::Delete, {}},
        {"placeholder.jpg", {600, 450}, false, Shown::Nothing, Change::Text, {}},
    };
    const QString package = at("P.vrtp3");
    std::vector<const Case*> order;  // the photos in page order: those in the package first
    {
        KXProject first;
        for (const Case& c : cases)
            if (c.inPackage) {
                addPhoto(*first.canvasAtIndex(0), writeImage(at(QStringLiteral("photos/") + c.name), c.size.width(), c.size.height()));
                order.push_back(&c);
            }
        ASSERT_TRUE(first.saveAsProjectToPath(package, KXSaveOperationSave));
    }
    auto project = reopen(package);
    ASSERT_TRUE(project);
    // Placed on a page not shown yet: nothing of them is decoded until the case says so.
    const KXPhoto::DeferredDecoding notShown;
    for (const Case& c : cases)
        if (!c.inPackage) {
            addPhoto(*project->canvasAtIndex(0), writeImage(at(QStringLiteral("photos/") + c.name), c.size.width(), c.size.height()));
            order.push_back(&c);
        }
    const QStringList before = photoPaths(*project);
    ASSERT_EQ(before.size(), qsizetype(order.size()));
    for (std::size_t i = 0; i < order.size(); ++i) {
        const KXCachePtr cache = KXCacheManager::cacheManager().cacheWithPath(before[qsizetype(i)]);
        ASSERT_TRUE(cache) << order[i]->name;
        if (order[i]->shown == Shown::Thumbnail)
            ASSERT_FALSE(cache->thumbImage().isNull()) << order[i]->name;
        else if (order[i]->shown == Shown::Large)
            ASSERT_FALSE(cache->largeImage().isNull()) << order[i]->name;
        changeFile(before[qsizetype(i)], order[i]->change);
    }

    QString error;
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
    const std::vector<KXPhotoNotStored>& told = project->photosNotStored();
    ASSERT_EQ(told.size(), order.size());
    QStringList nameOnly;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Case& c = *order[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(told[i].path, before[qsizetype(i)]);
        EXPECT_EQ(told[i].name, QString::fromUtf8(c.name));
        EXPECT_EQ(told[i].fileMissing, c.change == Change::Delete);
        EXPECT_EQ(told[i].keptSize, sizeOf(c.kept));
        if (c.shown != Shown::Nothing)
            EXPECT_EQ(told[i].fullSize, sizeOf(c.size));
        const QString inData = package + "/Data/" + c.name;
        EXPECT_EQ(pixelsOf(inData), c.kept.isEmpty() ? QSize() : c.kept);
        if (c.kept.isEmpty())
            nameOnly << c.name;
    }

    // Opened again, the pictures kept are there and the others are missing by their names.
    project.reset();
    project = reopen(package);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->missingPhotos(), nameOnly);
    QStringList inData;
    for (const Case* c : order)
        inData << package + "/Data/" + c->name;
    for (qsizetype i = 0; i < inData.size(); ++i)
        if (!order[std::size_t(i)]->kept.isEmpty())
            EXPECT_EQ(photoPaths(*project).value(i), inData[i]);

    // Put back into "Data", every file is read again, at its own size.
    project.reset();
    for (const Case& c : cases)
        if (c.kept.isEmpty())
            writeImage(package + "/Data/" + c.name, c.size.width(), c.size.height());
    project = reopen(package);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->missingPhotos(), QStringList());
    EXPECT_EQ(photoPaths(*project), inData);
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i]->kept.isEmpty()) {
            const KXCachePtr cache = KXCacheManager::cacheManager().cacheWithPath(inData[qsizetype(i)]);
            ASSERT_TRUE(cache) << order[i]->name;
            EXPECT_EQ(cache->imageSize(), sizeOf(order[i]->size)) << order[i]->name;
        }
}

// A save keeps a free name in "Data" for a photo it has no picture of: a file of the same name that another
// photo brings in takes another name, so that the file put back is this photo's and no other picture shows in
// its place.
TEST_F(MissingFiles, AnotherPhotoNeverTakesTheNameAMissingPhotoComesBackUnder) {
    const QString package = at("P.vrtp3");
    KXProject project;
    {
        const KXPhoto::DeferredDecoding notShown;
        addPhoto(*project.canvasAtIndex(0), writeImage(at("gone/a.jpg"), 60, 40, QColor(0, 0, 255)));
    }
    addPhoto(*project.canvasAtIndex(0), writeImage(at("other/a.jpg"), 50, 50, QColor(0, 255, 0)));
    ASSERT_TRUE(QFile::remove(at("gone/a.jpg")));
    ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
    EXPECT_EQ(filesIn(package + "/Data"), QStringList{"a_1.jpg"});
    EXPECT_EQ(photoPaths(project), (QStringList{at("gone/a.jpg"), package + "/Data/a_1.jpg"}));
    ASSERT_EQ(project.photosNotStored().size(), 1u);
    EXPECT_EQ(project.photosNotStored()[0].name, "a.jpg");

    writeImage(package + "/Data/a.jpg", 60, 40, QColor(0, 0, 255));
    auto back = reopen(package);
    ASSERT_TRUE(back);
    EXPECT_EQ(photoPaths(*back), (QStringList{package + "/Data/a.jpg", package + "/Data/a_1.jpg"}));
    EXPECT_EQ(back->missingPhotos(), QStringList());
}

// A copy of a package stores the original's paths, which still lead to files; the copy reads only its own
// "Data". What that lacks (a photo, a mask) and clip-art found nowhere keep their names through a save, and
// come back once their files are where the copy looks for them, also when a file is put back while the copy is
// open and saved.
TEST_F(MissingFiles, ACopiedPackageKeepsWhatItsDataLacksUntilTheFilesAreBack) {
    const QString original = at("Original.vrtp3");
    const QString copy = at("Copy.vrtp3");
    const QString oldClipart = at("Old.app/Contents/Resources/Clipart/Animals/gnu.png");
    const QString mask = original + "/Data/heart.jpg";
    {
        // As an older version stored it: a mask kept in "Data", and clip-art of another installation.
        KXProject project;
        KXCanvas& page = *project.canvasAtIndex(0);
        addPhoto(page, writeImage(original + "/Data/a.jpg"));
        addPhoto(page, writeImage(original + "/Data/b.jpg"));
        addPhoto(page, writeImage(oldClipart, 20, 20));
        KXPhoto* masked = addPhoto(page, writeImage(original + "/Data/c.jpg"));
        masked->setMaskName(writeImage(mask, 20, 20, Qt::white));
        masked->setMaskEnabled(true);
        ASSERT_TRUE(project.saveDataToPath(original + "/info.xml"));
    }
    copyTreeOver(original, copy);
    for (const char* name : {"a.jpg", "b.jpg", "heart.jpg"})
        ASSERT_TRUE(QFile::remove(copy + "/Data/" + name));

    const QString clipartHere = res + "/Clipart/Animals/gnu.png";
    const QStringList kept{copy + "/Data/a.jpg", copy + "/Data/b.jpg", clipartHere, copy + "/Data/c.jpg"};
    auto project = reopen(copy);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->missingPhotos(), (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_EQ(project->missingCliparts(), QStringList{"gnu.png"});
    EXPECT_EQ(project->missingMasks(), QStringList{"heart.jpg"});
    EXPECT_EQ(photoPaths(*project), kept);
    // A file put back while the copy is open is saved with it.
    writeImage(copy + "/Data/b.jpg");
    ASSERT_TRUE(project->saveAsProjectToPath(copy, KXSaveOperationSave));
    // What is still missing is listed again: the package does not hold it.
    QStringList told;
    for (const KXPhotoNotStored& picture : project->photosNotStored())
        told << picture.name;
    EXPECT_EQ(told, (QStringList{"a.jpg", "heart.jpg"}));
    EXPECT_EQ(filesIn(copy + "/Data"), (QStringList{"b.jpg", "c.jpg"}));

    project.reset();
    project = reopen(copy);
    ASSERT_TRUE(project);
    EXPECT_EQ(photoPaths(*project), kept);
    EXPECT_EQ(project->missingPhotos(), QStringList{"a.jpg"});
    EXPECT_EQ(project->missingCliparts(), QStringList{"gnu.png"});
    EXPECT_EQ(project->missingMasks(), QStringList{"heart.jpg"});

    project.reset();
    writeImage(copy + "/Data/a.jpg");
    writeImage(copy + "/Data/heart.jpg", 20, 20, Qt::white);
    writeImage(clipartHere, 20, 20);
    project = reopen(copy);
    ASSERT_TRUE(project);
    EXPECT_EQ(photoPaths(*project), kept);
    EXPECT_EQ(project->missingPhotos(), QStringList());
    EXPECT_EQ(project->missingCliparts(), QStringList());
    EXPECT_EQ(project->missingMasks(), QStringList());
    const auto& graphs = project->canvasAtIndex(0)->graphs();
    ASSERT_EQ(graphs.size(), 4u);
    KXPhoto* masked = dynamic_cast<KXShape*>(graphs[3].get())->photo();
    EXPECT_EQ(masked->maskName(), copy + "/Data/heart.jpg");
    EXPECT_FALSE(masked->maskImage().isNull());
}

}  // namespace
