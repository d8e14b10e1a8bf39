// A file of the package's own "Data" that no longer holds a picture (overwritten by another program, a sync
// client's placeholder): a save, a save as or a save to never passes it on silently. The picture of it the
// image cache holds is written in its place; without one, the file travels along unchanged under its name;
// either way the save names it. A copy an earlier autosave made that was spoilt since is not reused.
#include "package_test_support.h"

#include "images/image_cache.h"

#include <QImageReader>

using namespace kxtest;

namespace {

const QByteArray kPlaceholder = "sync: not downloaded\n";

void overwrite(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class UnreadableData : public PackageTest {
protected:
    void SetUp() override {
        PackageTest::SetUp();
        pages.emplace(flatPage);
    }
};

TEST_F(UnreadableData, ASaveKeepsAPackagePhotoThatNoLongerReadsAsItsHeldPictureOrAsItIs) {
    struct Case {
        const char* name;
        KXSaveOperation operation;
        bool shown;  // the photo was drawn (the cache holds a picture of it) before its file was spoilt
    };
    const Case cases[] = {
        {"save, drawn", KXSaveOperationSave, true},
        {"save, never drawn", KXSaveOperationSave, false},
        {"save as, drawn", KXSaveOperationSaveAs, true},
        {"save as, never drawn", KXSaveOperationSaveAs, false},
        {"save to, never drawn", KXSaveOperationSaveTo, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString package = at(QStringLiteral("%1/P.vrtp3").arg(++round));
        {
            KXProject project;
            const QString photo = writeImage(at(QStringLiteral("%1/photos/photo1.jpg").arg(round)), 640, 480);
            for (const double x : {0.05, 0.35, 0.65})
                addPhoto(*project.canvasAtIndex(0), photo, {x, 0.3, 0.3, 0.3});
            ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
        }
        const QString inData = package + "/Data/photo1.jpg";
        auto project = reopen(package);
        ASSERT_TRUE(project);
        ASSERT_EQ(photoPaths(*project), QStringList(3, inData));
        if (c.shown)
            ASSERT_FALSE(KXCacheManager::cacheManager().cacheWithPath(inData)->largeImage().isNull());
        overwrite(inData, kPlaceholder);

        const QString target = c.operation == KXSaveOperationSave ? package : at(QStringLiteral("%1/Other.vrtp3").arg(round));
        QString error;
        ASSERT_TRUE(project->saveAsProjectToPath(target, c.operation, &error)) << error.toStdString();
        const QString written = target + "/Data/photo1.jpg";
        ASSERT_EQ(project->photosNotStored().size(), 1u) << "the save names the photo";
        const KXPhotoNotStored& told = project->photosNotStored().front();
        EXPECT_EQ(told.path, inData);
        EXPECT_EQ(told.name, "photo1.jpg");
        EXPECT_FALSE(told.fileMissing);
        if (c.shown) {
            EXPECT_EQ(told.keptSize, kx::Size(640, 480));
            EXPECT_EQ(QImageReader(written).size(), QSize(640, 480)) << "the picture held is written in its place";
        } else {
            EXPECT_EQ(told.keptSize, kx::Size());
            EXPECT_EQ(contentOf(written), kPlaceholder) << "the file travels along as it is";
        }
        EXPECT_EQ(filesIn(target + "/Data"), QStringList{"photo1.jpg"});

        // Opened again, the three frames name the package's file; put back, the picture shows in all three.
        project.reset();
        project = reopen(target);
        ASSERT_TRUE(project);
        EXPECT_EQ(photoPaths(*project), QStringList(3, written));
        project.reset();
        writeImage(written, 320, 240);
        project = reopen(target);
        ASSERT_TRUE(project);
        EXPECT_EQ(photoPaths(*project), QStringList(3, written));
        EXPECT_EQ(KXCacheManager::cacheManager().cacheWithPath(written)->imageSize(), kx::Size(320, 240));
    }
}

// An autosave writes the same place again and again and links the copies it made there the last time; a copy
// that was spoilt since is copied again from the photo's own file.
TEST_F(UnreadableData, AnAutosaveCopiesAgainWhatItsLastCopyNoLongerHolds) {
    KXProject project;
    addPhoto(*project.canvasAtIndex(0), writeImage(at("photos/x.jpg"), 64, 48));
    const QString slot = at("Autosave/P.vrtp3");
    QDir().mkpath(at("Autosave"));
    QString error;
    ASSERT_TRUE(project.saveAsProjectToPath(slot, KXSaveOperationAutosaveElsewhere, &error)) << error.toStdString();
    ASSERT_EQ(QImageReader(slot + "/Data/x.jpg").size(), QSize(64, 48));
    overwrite(slot + "/Data/x.jpg", kPlaceholder);
    ASSERT_TRUE(project.saveAsProjectToPath(slot, KXSaveOperationAutosaveElsewhere));
    EXPECT_EQ(QImageReader(slot + "/Data/x.jpg").size(), QSize(64, 48));
    EXPECT_TRUE(project.photosNotStored().empty());
}

}  // namespace
