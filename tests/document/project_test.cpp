/*
 * Exercises a project's model and its package format. Document and version records must survive
 * keyed archiving, including keys a later version writes. Pages keep a valid current index, and
 * objects keep their share of the page when the size changes. Saving copies photos, masks and
 * fills into the package's Data folder and finds resources again by name on another machine.
 * Templates, hostile archives, failed and killed saves, and old XML files are covered too. Several
 * tests set process-wide state (the bundle's resource path, XDG variables, the page-size catalogue
 * and the image cache). Some run this executable again in a child process under strace or a helper
 * that saves.
 */
#include "project_test_support.h"
#include "document/project_info.h"

#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"
#include "model/background.h"
#include "model/frame.h"
#include "model/group.h"
#include "images/image_cache.h"
#include "model/text/advanced_text.h"
#include "model/page_size_manager.h"
#include "platform/foundation/notification_center.h"

#include "support/desktop_double.h"
#include "support/outside_tools.h"
#include "support/project_host_double.h"

#include <QImageReader>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace kxtest;

namespace {

// ---- version information and document attributes ----

TEST(VersionInfoTest, DocumentAttributesTravelThroughAnArchiveUnchangedAndMissingKeysReadNil) {
    // Every test of these groups registers the document classes before it archives or reads
    // anything.
    registerDocumentClasses();
    auto attribute = KXDocumentAttribute::documentAttribute();
    // The factory fills the company, while fields never set, such as the title, stay null rather
    // than empty.
    EXPECT_EQ(attribute->company, QStringLiteral("Morvane"));
    EXPECT_TRUE(attribute->title.isNull());
    attribute->title = QStringLiteral("Summer");
    attribute->keywords = QStringLiteral("beach, sea");
    const QByteArray data = kx::KeyedArchiver::archivedDataWithRootObject(kx::Value(attribute));
    // objectAs gives null when the decoded root is not a KXDocumentAttribute, hence the ASSERT
    // before any field is read.
    const auto back = kx::KeyedUnarchiver::unarchiveObjectWithData(data)->objectAs<KXDocumentAttribute>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, QStringLiteral("Summer"));
    EXPECT_EQ(back->keywords, QStringLiteral("beach, sea"));
    EXPECT_EQ(back->company, QStringLiteral("Morvane"));
    // Subject was never set and must come back null, not as an empty string.
    EXPECT_TRUE(back->subject.isNull());

    // A record archived with no fields decodes bare, not with the new-record defaults.
    const auto bare = kx::KeyedUnarchiver::unarchiveObjectWithData(
                          kx::KeyedArchiver::archivedDataWithRootObject(kx::Value(std::make_shared<KXDocumentAttribute>())))
                          ->objectAs<KXDocumentAttribute>();
    ASSERT_TRUE(bare);
    // Absent keys stay null after decoding. The factory's company default is applied only by
    // documentAttribute(), never by the decoder.
    EXPECT_TRUE(bare->company.isNull());
    EXPECT_TRUE(bare->author.isNull());

    // The version record carries its own company string, distinct from the document attribute's,
    // and a project version that must survive the trip.
    auto version = KXVersionInfo::versionInfo();
    version->projectVersion = 3;
    const auto v = kx::KeyedUnarchiver::unarchiveObjectWithData(kx::KeyedArchiver::archivedDataWithRootObject(kx::Value(version)))
                       ->objectAs<KXVersionInfo>();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->company, QStringLiteral("Morvane Technology"));
    EXPECT_EQ(v->projectVersion, 3);
}

// A document attribute record as a later version of the application writes it: more keys.
class LaterDocumentAttribute : public KXDocumentAttribute {
public:
    // Writes the base record's keys, then three extra keys of three kinds: an object string, an
    // integer written with encodeInteger, and an array mixing a string and an integer.
    void encodeWithCoder(kx::KeyedArchiver& coder) const override {
        KXDocumentAttribute::encodeWithCoder(coder);
        coder.encodeObject(kx::Value(QStringLiteral("Ana")), QStringLiteral("reviewer"));
        coder.encodeInteger(7, QStringLiteral("revision"));
        coder.encodeObject(kx::Value(kx::ValueArray{kx::Value("a"), kx::Value(2)}), QStringLiteral("tags"));
    }
};

TEST(VersionInfoTest, DocumentAttributeKeysOfALaterVersionSurviveALoadAndASave) {
    registerDocumentClasses();
    auto later = std::make_shared<LaterDocumentAttribute>();
    later->title = QStringLiteral("Wedding");
    const auto read = [](const QByteArray& data) {
        return kx::KeyedUnarchiver::unarchiveObjectWithData(data)->objectAs<KXDocumentAttribute>();
    };
    const auto once = read(kx::KeyedArchiver::archivedDataWithRootObject(kx::Value(later)));
    ASSERT_TRUE(once);
    // The second archive is written from the decoded plain KXDocumentAttribute, so the extra keys
    // can only survive if the base class kept them in otherFields and writes them back.
    const auto twice = read(kx::KeyedArchiver::archivedDataWithRootObject(kx::Value(once)));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->title, QStringLiteral("Wedding"));
    ASSERT_EQ(twice->otherFields.size(), 3u);
    EXPECT_EQ(twice->otherFields.at("reviewer").value.toString(), QStringLiteral("Ana"));
    // An object value is flagged as not in place, while the integer written with encodeInteger
    // comes back in place; the record keeps that distinction so it can write each key back the way
    // it came.
    EXPECT_FALSE(twice->otherFields.at("reviewer").inPlace);
    EXPECT_EQ(twice->otherFields.at("revision").value.toInteger(), 7);
    EXPECT_TRUE(twice->otherFields.at("revision").inPlace);
    const kx::ValueArray tags = twice->otherFields.at("tags").value.toArray();
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].toString(), QStringLiteral("a"));
    EXPECT_EQ(tags[1].toInteger(), 2);
}

// ---- pages ----

TEST(ProjectPagesTest, NewProjectHasOnePageAndIndexQueriesAnswerNullOutOfRange) {
    registerDocumentClasses();
    KXProject project;
    // A new project holds exactly one page, and that page is the current one.
    ASSERT_EQ(project.canvasCount(), 1);
    EXPECT_EQ(project.currentIndex(), 0);
    const KXCanvas* page = project.canvasAtIndex(0);
    ASSERT_TRUE(page);
    // The margin of a new page covers the whole page.
    EXPECT_EQ(page->marginRect(), (kx::Rect{{0, 0}, page->pixelSize()}));
    // Indices below zero or at the page count answer null rather than failing.
    EXPECT_EQ(project.canvasAtIndex(-1), nullptr);
    EXPECT_EQ(project.canvasAtIndex(1), nullptr);
    EXPECT_EQ(project.docAttribute()->company, QStringLiteral("Morvane"));
}

TEST(ProjectPagesTest, RemovingTheCurrentLastPageMovesTheIndexToTheNewLastPage) {
    registerDocumentClasses();
    KXProject project;
    project.createNewLayerWithCanvas(std::make_shared<KXCanvas>());
    project.createNewLayerWithCanvas(std::make_shared<KXCanvas>());
    // Three pages exist, so index 2 is the last, and it is the current one when it is removed.
    project.setCurrentIndex(2);
    project.removeCanvasLayer(project.canvasLayerAtIndex(2).get());
    EXPECT_EQ(project.canvasCount(), 2);
    EXPECT_EQ(project.currentIndex(), 1);
    project.removeAllCanvasLayers();
    EXPECT_EQ(project.canvasCount(), 0);
    // With no pages left the current index turns negative.
    EXPECT_LT(project.currentIndex(), 0);
}

// Old and new page size in pixels, and the relative rectangle the half-page shape must have after
// the rescale.
struct RescaleCase {
    double oldW, oldH, newW, newH;
    kx::Rect expected;
};

class ProjectRescaleTest : public ::testing::TestWithParam<RescaleCase> {};

TEST_P(ProjectRescaleTest, ObjectsKeepTheirShareOfTheAreaTheirAspectAndTheirCentre) {
    registerDocumentClasses();
    const RescaleCase c = GetParam();
    auto page = std::make_shared<KXCanvas>();
    // Only a proportional layout takes part in this rescale.
    page->setLayoutType(KXLayoutTypeProportional);
    const KXSize oldSize(c.oldW, c.oldH, KXSizeUnitPixel, 72);
    page->setPageSize(&oldSize);
    auto shape = std::make_shared<KXShape>();
    shape->setText(nullptr);
    page->addGraph(shape);
    // Shape covers the left half of the page: relative origin (0,0), width 0.5, full height.
    shape->setRelativeRect({0, 0, 0.5, 1});
    // Clears the undo stack so that canUndo afterwards shows whether the rescale itself added a
    // step.
    page->undoManager().removeAllActions();

    const KXSize newSize(c.newW, c.newH, KXSizeUnitPixel, 72);
    // The static call rescales a page that belongs to no project.
    KXProject::setPageSizeOfCanvas(*page, newSize);
    const kx::Rect r = shape->relativeRect();
    EXPECT_NEAR(r.origin.x, c.expected.origin.x, 1e-6);
    EXPECT_NEAR(r.origin.y, c.expected.origin.y, 1e-6);
    EXPECT_NEAR(r.size.width, c.expected.size.width, 1e-6);
    EXPECT_NEAR(r.size.height, c.expected.size.height, 1e-6);
    EXPECT_FALSE(page->undoManager().canUndo());  // the rescale adds no undo step
}

// Worked case two: in 1000x500 the shape is 500x500 pixels, half the area. The new 500x1000 page
// keeps half its area at aspect 1, so 500x500 again, giving relative size 1 by 0.5. The centre
// stays at relative (0.25, 0.5), so the origin becomes (-0.25, 0.25). Doubling both sides in case
// one leaves the relative rectangle as it was.
INSTANTIATE_TEST_SUITE_P(Sizes, ProjectRescaleTest,
                         ::testing::Values(RescaleCase{1000, 500, 2000, 1000, {0, 0, 0.5, 1}},
                                           RescaleCase{1000, 500, 500, 1000, {-0.25, 0.25, 1, 0.5}}));

TEST(ProjectRescaleTest, APageOfTheProjectRescalesWhenItsSizeIsSetAndTextsScaleTheirFonts) {
    registerDocumentClasses();
    struct Case {
        double newW, newH;
        kx::Rect expected;
        double fontScale;
    };
    // Font scale follows the shape's linear size. In 2000x1000 the shape becomes 1000x1000 pixels,
    // twice as wide, so 1.5 becomes 3.0. In 500x1000 it stays 500x500, so 1.5 is kept.
    for (const Case& c : {Case{2000, 1000, {0, 0, 0.5, 1}, 3.0}, Case{500, 1000, {-0.25, 0.25, 1, 0.5}, 1.5}}) {
        KXProject project;
        KXCanvas& page = *project.canvasAtIndex(0);
        const KXSize oldSize(1000, 500, KXSizeUnitPixel, 72);
        page.setPageSize(&oldSize);
        auto shape = std::make_shared<KXShape>();
        shape->setPhoto(nullptr);
        auto text = KXAdvancedText::initWithOwner(shape.get(), QStringLiteral("Hello"));
        shape->setText(text);
        page.addGraph(shape);
        shape->setRelativeRect({0, 0, 0.5, 1});
        ASSERT_EQ(shape->graphType(), KXGraphTypeText);
        text->setFontScale(1.5);
        page.undoManager().removeAllActions();

        // Set on the page itself, not through the project: the project hears it.
        const KXSize newSize(c.newW, c.newH, KXSizeUnitPixel, 72);
        page.setPageSize(&newSize);
        const kx::Rect r = shape->relativeRect();
        EXPECT_NEAR(r.origin.x, c.expected.origin.x, 1e-6);
        EXPECT_NEAR(r.origin.y, c.expected.origin.y, 1e-6);
        EXPECT_NEAR(r.size.width, c.expected.size.width, 1e-6);
        EXPECT_NEAR(r.size.height, c.expected.size.height, 1e-6);
        EXPECT_NEAR(text->fontScale(), c.fontScale, 1e-9);
        EXPECT_FALSE(page.undoManager().canUndo());

        // Through the project, every page gets the size once (no second rescale).
        project.setPageSize(oldSize);
        EXPECT_NEAR(shape->relativeRect().size.width, 0.5, 1e-6);
        EXPECT_NEAR(text->fontScale(), 1.5, 1e-9);

        // A page taken out of the project is no longer watched.
        const auto layer = project.canvasLayerAtIndex(0);
        // After its layer is removed, the page no longer reports to the project, so a new size
        // leaves the shape and the font exactly as they were.
        project.removeCanvasLayer(layer.get());
        page.setPageSize(&newSize);
        EXPECT_EQ(shape->relativeRect(), (kx::Rect{0, 0, 0.5, 1}));
        EXPECT_NEAR(text->fontScale(), 1.5, 1e-9);
    }
}

// ---- saving and opening ----

class ProjectPackageTest : public ProjectTest {
protected:
    // A project whose first page shows the given images.
    std::unique_ptr<KXProject> projectWith(const QStringList& images) {
        // Each image becomes a photo on the first page, in list order, through addPhoto.
        auto project = std::make_unique<KXProject>();
        for (const QString& image : images)
            addPhoto(*project->canvasAtIndex(0), image);
        return project;
    }
    std::unique_ptr<KXProject> reopen(const QString& package) {
        QString error;
        // initWithPath gives null on failure and fills the error, which is printed if the
        // expectation fails.
        auto project = KXProject::initWithPath(package, &error);
        EXPECT_TRUE(project) << error.toStdString();
        return project;
    }
};

// Two sources share the name IMG_1.jpg, so the second copy takes IMG_1_1.jpg. The three uses of
// shared.png lead to one copy that all three photos point to.
TEST_F(ProjectPackageTest, TwoImagesOfOneNameGetFreeNamesAndOneSourceUsedThriceIsCopiedOnce) {
    const QString a = writeImage(at("one/IMG_1.jpg")), b = writeImage(at("two/IMG_1.jpg"), 50, 20);
    const QString c = writeImage(at("three/shared.png"));
    auto project = projectWith({a, b, c, c, c});
    const QString package = at("Trip.vrtp3");
    QString error;
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
    EXPECT_EQ(filesIn(package + "/Data"), (QStringList{"IMG_1.jpg", "IMG_1_1.jpg", "shared.png"}));
    const QString data = package + "/Data/";
    EXPECT_EQ(photoPaths(*project), (QStringList{data + "IMG_1.jpg", data + "IMG_1_1.jpg", data + "shared.png",
                                                  data + "shared.png", data + "shared.png"}));
    // The 50x20 size shows the renamed copy is the second source, not the first.
    EXPECT_EQ(QImage(data + "IMG_1_1.jpg").size(), QSize(50, 20));
    EXPECT_EQ(project->path(), package);
    EXPECT_TRUE(QFileInfo(package + "/info.xml").isFile());
    // No work folder is left beside the package.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot).filter(".saving-"),
              QStringList());
}

// Photo paths are resolved against the package's own Data folder, so renaming the package moves
// them along and nothing is reported missing.
TEST_F(ProjectPackageTest, AMovedPackageFindsItsPhotosInItsOwnData) {
    auto project = projectWith({writeImage(at("a.jpg")), writeImage(at("b.jpg"))});
    ASSERT_TRUE(project->saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationSave));
    ASSERT_TRUE(QDir().rename(at("P.vrtp3"), at("Moved.vrtp3")));
    auto back = reopen(at("Moved.vrtp3"));
    ASSERT_TRUE(back);
    EXPECT_EQ(photoPaths(*back), (QStringList{at("Moved.vrtp3/Data/a.jpg"), at("Moved.vrtp3/Data/b.jpg")}));
    EXPECT_TRUE(back->missingPhotos().isEmpty());
    EXPECT_EQ(back->path(), at("Moved.vrtp3"));
}

TEST_F(ProjectPackageTest, ResavingDropsUnreferencedDataImagesButKeepsEveryReferencedOneAndNeverFollowsSymlinks) {
    const QString outside = writeImage(at("outside/keep.jpg"));
    auto project = projectWith({writeImage(at("a.jpg")), writeImage(at("b.jpg"))});
    const QString package = at("P.vrtp3");
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
    // A symlink in Data to a file outside it, and a stray file.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(package + "/Data/link.jpg").constData()), 0);
    writeImage(package + "/Data/stray.jpg");
    // The second photo is referred to by a non-canonical path; the first is removed from the page.
    KXCanvas& page = *project->canvasAtIndex(0);
    auto* second = dynamic_cast<KXShape*>(page.graphAtIndex(1).get())->photo();
    // The non-canonical path must still be recognised as the Data copy of b.jpg, or the resave
    // would drop the photo's file.
    second->setImagePath(package + "/./Data/../Data/b.jpg");
    page.removeGraphAtIndex(0);
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
    // The stray file, the symlink and a.jpg, which no photo uses any more, are all removed. Only
    // the image still referenced stays.
    EXPECT_EQ(filesIn(package + "/Data"), QStringList{"b.jpg"});
    EXPECT_TRUE(QFileInfo(outside).isFile());  // the symlink's target outside Data survives
    auto back = reopen(package);
    ASSERT_TRUE(back);
    EXPECT_EQ(photoPaths(*back), QStringList{package + "/Data/b.jpg"});
}

TEST_F(ProjectPackageTest, MissingPhotosAndClipartKeepTheirObjectsAndStoredPathsAcrossOpenAndSave) {
    auto project = projectWith({writeImage(at("here.jpg"))});
    const QString clipart = writeImage(res + "/Clipart/Animals/cat.png");
    // A photo whose file never existed, and a clip-art that exists only in the resources.
    addPhoto(*project->canvasAtIndex(0), at("gone/IMG_9.jpg"));  // never existed here
    addPhoto(*project->canvasAtIndex(0), clipart);
    const QString package = at("P.vrtp3");
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
    // On "another machine": the clip-art is gone from the resources.
    ASSERT_TRUE(QFile::remove(clipart));
    auto back = reopen(package);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->canvasAtIndex(0)->graphCount(), 3);
    // The missing photo waits on its name in the package's own "Data"; the clip-art on its place among the
    // clip-art.
    EXPECT_EQ(photoPaths(*back), (QStringList{package + "/Data/here.jpg", package + "/Data/IMG_9.jpg", clipart}));
    // Missing items are listed by file name alone.
    EXPECT_EQ(back->missingPhotos(), QStringList{"IMG_9.jpg"});
    EXPECT_EQ(back->missingCliparts(), QStringList{"cat.png"});
    // A later save cannot make the loss permanent.
    ASSERT_TRUE(back->saveAsProjectToPath(package, KXSaveOperationSave));
    auto again = reopen(package);
    ASSERT_TRUE(again);
    EXPECT_EQ(photoPaths(*again), (QStringList{package + "/Data/here.jpg", package + "/Data/IMG_9.jpg", clipart}));

    // The sheet hears the three lists once.
    struct FakeSheet : KXMissingResourcesSheet {
        // Records how often the sheet is shown, and the photo, clip-art and mask lists joined in
        // that order.
        void showInWindow(QObject*, const QStringList& p, const QStringList& c, const QStringList& m) override {
            ++shown;
            heard = p + c + m;
        }
        int shown = 0;
        QStringList heard;
    };
    FakeSheet* sheet = nullptr;
    {
        // The host double hands the project its sheet through makeSheet only while it lives, so
        // the call is made inside this block.
        ProjectHostDouble host;
        host.makeSheet = [&] {
            auto made = std::make_unique<FakeSheet>();
            sheet = made.get();
            return made;
        };
        again->showMissingFilesInWindow(nullptr);
    }
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->shown, 1);
    EXPECT_EQ(sheet->heard, (QStringList{"IMG_9.jpg", "cat.png"}));
}

// Sets an environment variable for the life of the object.
struct ScopedEnv {
    // Keeps the previous value, null when the variable was unset, so the destructor can restore or
    // remove it. The name pointer is kept, not copied, and must outlive the object.
    ScopedEnv(const char* name, const QString& value) : name(name), old(qgetenv(name)) {
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedEnv() {
        if (old.isNull())
            qunsetenv(name);
        else
            qputenv(name, old);
    }
    const char* name;
    QByteArray old;
};

// The application's bundle information in the resources folder, which gives the caches folder its name.
void writeBundleInfo(const QString& resources) {
    QFile plist(resources + "/Info.plist");
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
    // The CFBundleIdentifier given here names the caches folder, so content packs are looked for
    // under Caches/test.kollage/Boxes in the tests that set XDG_CACHE_HOME.
    plist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                "<key>CFBundleIdentifier</key><string>test.kollage</string>"
                "<key>CFBundleName</key><string>Kollage</string></dict></plist>\n");
    plist.close();
    // Makes the bundle read this Info.plist from the new resources folder.
    kx::Bundle::setMainResourcePath(resources);
}

// Runs a test of this executable in a child process under strace, tracing the calls named, and gives the lines
// of the trace; the child is told the package to open by KX_TRACED_PACKAGE.
QStringList traceChildTest(const QString& test, const QString& package, const QString& calls, const QString& traceFile) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Sharding and output variables of the parent run are removed, so the child runs its one test
    // whatever shard the parent belongs to.
    for (const char* sharding : {"GTEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_STATUS_FILE", "GTEST_OUTPUT"})
        environment.remove(QString::fromLatin1(sharding));
    environment.insert("KX_TRACED_PACKAGE", package);
    // The leak checker of a sanitizer build cannot run under a tracer.
    const QString asan = environment.value("ASAN_OPTIONS");
    // Leak detection is switched off by appending to any options already set, after a colon when
    // there are some.
    environment.insert("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "detect_leaks=0");
    QProcess tracer;
    tracer.setProcessEnvironment(environment);
    tracer.setProcessChannelMode(QProcess::MergedChannels);
    // The child tests are DISABLED_, so they never run in a normal pass. The extra flag makes them
    // run here. -f follows child processes and -o writes the trace to its own file, apart from the
    // test output.
    tracer.start("/usr/bin/strace", {"-f", "-qq", "-e", "trace=" + calls, "-o", traceFile, QCoreApplication::applicationFilePath(),
                                     "--gtest_filter=" + test, "--gtest_also_run_disabled_tests"});
    EXPECT_TRUE(tracer.waitForFinished(120000));
    const QByteArray said = tracer.readAll();
    EXPECT_EQ(tracer.exitCode(), 0) << said.toStdString();
    // Exit code zero alone is not enough: the output must show the one filtered test passing,
    // which also catches a filter that matched nothing.
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.toStdString();
    QFile trace(traceFile);
    EXPECT_TRUE(trace.open(QIODevice::ReadOnly));
    // Splitting on newlines leaves an empty last entry when the file ends with one.
    return QString::fromUtf8(trace.readAll()).split(u'\n');
}

// Opening a project looks up the folders where masks and frames may lie once, not once a photo: finding
// the content packs' and the custom masks' folders creates them when missing, a call to the file system
// each. The opening runs in a child process under strace, which lists the folders it was asked to create.
TEST_F(ProjectPackageTest, OpeningLooksUpTheResourceFoldersOnceNotOncePerPhoto) {
    KX_REQUIRE_TOOLS("/usr/bin/strace");
    writeBundleInfo(res);
    ScopedEnv cache("XDG_CACHE_HOME", at("Caches"));
    ScopedEnv data("XDG_DATA_HOME", at("share"));
    // The person's custom masks folder holds a mask, and thirty photos each name a mask and a
    // frame on paths that do not exist here. Opening must therefore search for each of them.
    writeImage(at("share/Kollage/Custom Resources/Mask/heart.jpg"));
    const QString image = writeImage(at("a.jpg"));
    constexpr int kPhotos = 30;
    {
        KXProject project;
        for (int i = 0; i < kPhotos; ++i) {
            KXPhoto* photo = addPhoto(*project.canvasAtIndex(0), image);
            photo->setMaskName(at("old/Mask/heart.png"));
            photo->setFrame(KXFrame::frameWithName(at("old/Resources/Frame/Rustic/Wood.png")));
        }
        ASSERT_TRUE(project.saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationSave));
    }
    int boxes = 0, masks = 0;
    // Only directory creations are traced, so each hit is one attempt to create a resource folder.
    for (const QString& line : traceChildTest("ProjectPackageTest.DISABLED_OpenTracedPackage", at("P.vrtp3"), "mkdir,mkdirat",
                                              at("trace.txt"))) {
        // A search repeated for each photo would give thirty or more hits per folder, far past the
        // bounds checked below.
        boxes += line.contains("/Boxes\"");
        masks += line.contains("Custom Resources/Mask\"");
    }
    EXPECT_GE(boxes, 1) << "the content packs' folder is looked up";
    EXPECT_LE(boxes, 4) << "once for each kind of resource at most";
    EXPECT_EQ(masks, 1);
}

// Run by the test above in a child process: opens the package it names.
TEST_F(ProjectPackageTest, DISABLED_OpenTracedPackage) {
    // The path comes from the parent through the environment, since the child is started with
    // gtest arguments alone.
    const QString package = qEnvironmentVariable("KX_TRACED_PACKAGE");
    ASSERT_FALSE(package.isEmpty());
    writeBundleInfo(res);
    const auto project = reopen(package);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->canvasAtIndex(0)->graphs().size(), 30u);
}

// A user template keeps its photos' paths and leaves the photos out: a project made from it shows those
// frames empty, and the opening asks the disk nothing about the paths it names (which lead to the disk of
// whoever made the template).
TEST_F(ProjectPackageTest, AProjectMadeFromAUserTemplateLooksUpNoneOfItsPhotoPaths) {
    KX_REQUIRE_TOOLS("/usr/bin/strace");
    const QString templateFolder = at("My Templates/Mine.tpl");
    QDir().mkpath(at("My Templates"));
    {
        KXProject project;
        addPhoto(*project.canvasAtIndex(0), writeImage(at("first.jpg")));
        addPhoto(*project.canvasAtIndex(0), writeImage(at("second.jpg")));
        ASSERT_TRUE(project.saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationSave));
        // The first two photos already have package paths from the save, and the third lies
        // elsewhere. The template is saved from this state.
        addPhoto(*project.canvasAtIndex(0), writeImage(at("elsewhere/third.jpg")));
        ASSERT_TRUE(project.saveAsTemplateToPath(templateFolder));
    }
    // %file traces every system call that takes a file name, so any look-up of the three photo
    // paths would show in the trace.
    const QStringList trace = traceChildTest("ProjectPackageTest.DISABLED_OpenTracedTemplate", templateFolder, "%file",
                                             at("trace.txt"));
    // At least one line must exist, or the loop below would pass on an empty trace.
    ASSERT_GT(trace.size(), 1);
    for (const QString& line : trace)
        for (const char* photo : {"first.jpg", "second.jpg", "third.jpg"})
            EXPECT_FALSE(line.contains(QLatin1String(photo))) << line.toStdString();
}

// Run by the test above in a child process: opens the template it names.
TEST_F(ProjectPackageTest, DISABLED_OpenTracedTemplate) {
    const QString folder = qEnvironmentVariable("KX_TRACED_PACKAGE");
    ASSERT_FALSE(folder.isEmpty());
    const auto project = reopen(folder);
    ASSERT_TRUE(project);
    const auto& graphs = project->canvasAtIndex(0)->graphs();
    ASSERT_EQ(graphs.size(), 3u);
    for (const auto& graph : graphs)
        EXPECT_TRUE(dynamic_cast<KXShape*>(graph.get())->photo()->imagePath().isEmpty());
    EXPECT_TRUE(project->missingPhotos().isEmpty());
}

// Deleting an object takes it out of the wrap list of every text at once, drawn or not: a save in between
// (an autosave, the text off screen) keeps no copy of the deleted object, nor the path of its photo.
TEST_F(ProjectPackageTest, ADeletedObjectLeavesEveryWrapListAtOnce) {
    KXProject project;
    KXCanvas& page = *project.canvasAtIndex(0);
    auto shape = std::make_shared<KXShape>();
    shape->setPhoto(nullptr);
    shape->setText(KXAdvancedText::initWithOwner(shape.get(), QStringLiteral("Words that flow around a photo")));
    page.addGraph(shape);
    shape->setRelativeRect({0.1, 0.1, 0.8, 0.8});
    // The photo sits inside the text's area and has text wrap switched on.
    addPhoto(page, writeImage(at("wrapped-photo.jpg")), {0.3, 0.3, 0.3, 0.3});
    KXGraph* wrapped = page.graphs().back().get();
    wrapped->setTextWrapEnabled(true);
    // Moving the text lays it out again, and that fills its wrap list, which the assertion below
    // relies on.
    shape->setRelativeRect({0.1, 0.1, 0.8, 0.75});  // the text takes its new place around the photo
    const std::vector<KXGraph*> before = shape->text()->wrapGraphs();
    ASSERT_NE(std::find(before.begin(), before.end(), wrapped), before.end()) << "the text flows around the photo";

    page.removeGraph(wrapped);
    // The wrap list is emptied when the graph is removed, not later, so a save right after keeps
    // no reference to it.
    EXPECT_TRUE(shape->text()->wrapGraphs().empty());
    const QString package = at("P.vrtp3");
    ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
    QFile archive(package + "/info.xml");
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    // The archive is searched for the photo's file name: any trace of the removed graph, or of its
    // photo's path, would show it.
    EXPECT_FALSE(archive.readAll().contains("wrapped-photo")) << "the archive keeps no copy of the deleted photo";
    const auto reopened = reopen(package);
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->canvasAtIndex(0)->graphs().size(), 1u);
    EXPECT_TRUE(dynamic_cast<KXShape*>(reopened->canvasAtIndex(0)->graphs().front().get())->text()->wrapGraphs().empty());
}

// A picture the person linked into their own masks folder is a reference, kept by the save as it is and read
// where the link leads by the opening; a picture reached through a folder they linked there is no reference
// (the folder may lead anywhere): the save keeps it in the package's "Data", and the opening reads it there.
// Either way nothing is listed, and the photo has its mask after an opening as before the save.
TEST_F(ProjectPackageTest, PicturesLinkedIntoThePersonsMasksFolderKeepTheirMaskThroughASave) {
    writeBundleInfo(res);
    ScopedEnv cache("XDG_CACHE_HOME", at("Caches"));
    ScopedEnv data("XDG_DATA_HOME", at("share"));
    const QString masks = at("share/Kollage/Custom Resources/Mask");
    QDir().mkpath(masks);
    // A single picture symlinked into the masks folder.
    ASSERT_TRUE(QFile::link(writeImage(at("elsewhere/heart.jpg"), 30, 30), masks + "/heart.jpg"));
    writeImage(at("elsewhere/shapes/star.jpg"), 30, 30);
    // A whole folder symlinked into the masks folder, with a picture inside it.
    ASSERT_TRUE(QFile::link(at("elsewhere/shapes"), masks + "/shapes"));
    struct Case {
        const char* name;
        QString mask;
        QString keptAs;  // in the package written
    };
    const QString package = at("P.vrtp3");
    // Case one: the linked picture stays a reference to the masks folder. Case two: the picture
    // reached through a linked folder is copied into Data as star.jpg.
    const Case cases[] = {{"a linked picture", masks + "/heart.jpg", masks + "/heart.jpg"},
                          {"a picture of a linked folder", masks + "/shapes/star.jpg", package + "/Data/star.jpg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            KXProject project;
            KXPhoto* photo = addPhoto(*project.canvasAtIndex(0), writeImage(at("a.jpg")));
            photo->setMaskName(c.mask);
            photo->setMaskEnabled(true);
            ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
            // Neither mask is left unstored: one stays a reference and the other is copied.
            EXPECT_TRUE(project.photosNotStored().empty());
            EXPECT_EQ(photo->maskName(), c.keptAs);
        }
        const auto project = reopen(package);
        ASSERT_TRUE(project);
        EXPECT_EQ(project->missingMasks(), QStringList());
        KXPhoto* photo = dynamic_cast<KXShape*>(project->canvasAtIndex(0)->graphs().front().get())->photo();
        EXPECT_EQ(photo->maskName(), c.keptAs);
        // The kept path must lead to a real file after reopening, through the link in case one and
        // in Data in case two.
        EXPECT_TRUE(QFileInfo(photo->maskName()).isFile());
    }
}

TEST_F(ProjectPackageTest, ClipartFramesAndMasksAreFoundAgainInTheResourcesTheCustomFoldersAndTheContentPacks) {
    QFile plist(res + "/Info.plist");
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
    // Same bundle information as writeBundleInfo, so the caches folder is named test.kollage.
    plist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                "<key>CFBundleIdentifier</key><string>test.kollage</string>"
                "<key>CFBundleName</key><string>Kollage</string></dict></plist>\n");
    plist.close();
    kx::Bundle::setMainResourcePath(res);
    ScopedEnv cache("XDG_CACHE_HOME", at("Caches"));
    ScopedEnv data("XDG_DATA_HOME", at("share"));
    const QString boxes = at("Caches/test.kollage/Boxes");
    const QString custom = at("share/Kollage/Custom Resources");

    KXProject project;
    KXCanvas& page = *project.canvasAtIndex(0);
    // Stored paths of another machine; none of them exists here.
    const QString dog = at("Old.app/Contents/Resources/Clipart/Animals/dog.png");
    const QString mine = at("old/share/Kollage/Custom Resources/Clipart/mine.png");
    const QString rose = at("old/Caches/x/Boxes/Flowers/Clipart/Flowers/rose.png");
    const QString cat = at("Old.app/Contents/Resources/Clipart/Animals/cat.png");
    for (const QString& path : {dog, mine, rose, cat})
        addPhoto(page, path);
    KXPhoto* framed = addPhoto(page, writeImage(at("a.jpg")));
    auto frame = KXFrame::frameWithName(at("old/Resources/Frame/Rustic/Wood.png"));
    framed->setFrame(frame);
    framed->setMaskName(at("old/Mask/heart.png"));
    ASSERT_TRUE(project.saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationSave));
    // None of the stored clip-art paths exists here, and only the photo's own image is copied into
    // Data.
    EXPECT_EQ(filesIn(at("P.vrtp3/Data")), QStringList{"a.jpg"});  // clip-art is never copied

    // What this machine has: the dog only as a JPNG of another case in its category, the cat only in
    // another category, the user's own clip-art and mask, a content pack with the rose and the frame.
    QDir().mkpath(res + "/Clipart/Animals");
    // An empty file is enough: the search goes by name, and dog.png is found as DOG.jpng in the
    // same category, despite the different case and extension.
    QFile jpng(res + "/Clipart/Animals/DOG.jpng");
    ASSERT_TRUE(jpng.open(QIODevice::WriteOnly));
    jpng.close();
    // cat.png exists only under another category folder, so the search must not take it.
    writeImage(res + "/Clipart/Other/cat.png");
    const QString mineHere = writeImage(custom + "/Clipart/mine.png");
    const QString maskHere = writeImage(custom + "/Mask/heart.jpg");
    // The rose is found in a content pack, one folder deeper and in capitals.
    const QString roseHere = writeImage(boxes + "/Flowers/Clipart/Flowers/Red/ROSE.png");
    const QString frameHere = writeImage(boxes + "/Pack/Frame/Rustic/wood.png");

    auto back = reopen(at("P.vrtp3"));
    ASSERT_TRUE(back);
    // Found clip-art take the path found here. The cat keeps its stored path and is listed as
    // missing, and the photo's own image opens from Data.
    EXPECT_EQ(photoPaths(*back), (QStringList{res + "/Clipart/Animals/DOG.jpng", mineHere, roseHere, cat,
                                              at("P.vrtp3/Data/a.jpg")}));
    EXPECT_EQ(back->missingCliparts(), QStringList{"cat.png"});  // a clip-art of another category is not it
    const KXPhoto* read = dynamic_cast<KXShape*>(back->canvasAtIndex(0)->graphAtIndex(4).get())->photo();
    ASSERT_TRUE(read->frame());
    // The frame is found in the content pack under the same category, despite the different case
    // of its file name.
    EXPECT_EQ(read->frame()->name(), frameHere);
    EXPECT_EQ(read->frame()->style(), 1);
    // The mask is found in the custom Mask folder although its extension differs.
    EXPECT_EQ(read->maskName(), maskHere);
    EXPECT_TRUE(back->missingMasks().isEmpty());
}

TEST_F(ProjectPackageTest, NamesFromTheFileNeverLeaveTheDataFolderNorFollowSymlinks) {
    const QString secret = writeImage(at("secret/private.jpg"));
    // One path names a missing photo, and the other ends in "..", a name that is no file.
    auto project = projectWith({at("elsewhere/private.jpg"), at("elsewhere/..")});
    ASSERT_TRUE(project->saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationSave));
    // A planted symlink in Data by the name of the missing photo points outside.
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(at("P.vrtp3/Data/private.jpg")).constData()), 0);
    auto back = reopen(at("P.vrtp3"));
    ASSERT_TRUE(back);
    // Neither has a place of its name in "Data" to wait on: the photos keep their frames, empty.
    EXPECT_EQ(back->canvasAtIndex(0)->graphCount(), 2);
    // The opening neither follows the link nor uses "..": both photos keep their objects with
    // empty paths.
    EXPECT_EQ(photoPaths(*back), (QStringList{QString(), QString()}));
    // Only the real file name is listed; the ".." entry is not.
    EXPECT_EQ(back->missingPhotos(), QStringList{"private.jpg"});
}

TEST_F(ProjectPackageTest, ATemplateOpensWithItsPhotoFramesEmptyAndNothingMissing) {
    auto project = projectWith({writeImage(at("a.jpg")), at("gone.jpg")});
    const QString tpl = at("My Templates/Card.tpl");
    QDir().mkpath(at("My Templates"));
    QString posted;
    {
        // The observer lives only in this block, while the template is saved, and stores the name
        // the notification carries.
        const auto token = kx::NotificationCenter::defaultCenter().addObserver(
            KXReloadAllTemplateData, project.get(),
            [&](const kx::Notification& n) { posted = n.userInfo.at(QStringLiteral("tempName")).toString(); });
        ASSERT_TRUE(project->saveAsTemplateToPath(tpl));
    }
    // The notified name is the template's path without its .tpl extension.
    EXPECT_EQ(posted, at("My Templates/Card"));
    EXPECT_FALSE(QFileInfo::exists(tpl + "/Data"));
    // Saving as a template never makes the project point at the template, so its path stays as it
    // was: empty here.
    EXPECT_TRUE(project->path().isEmpty());
    auto back = reopen(tpl);
    ASSERT_TRUE(back);
    EXPECT_EQ(photoPaths(*back), (QStringList{QString(), QString()}));
    // Photos a template leaves out open empty and are not listed as missing, although gone.jpg
    // never existed.
    EXPECT_TRUE(back->missingPhotos().isEmpty());
    EXPECT_TRUE(back->path().isEmpty());
}

TEST_F(ProjectPackageTest, AnExistingFileAtTheTargetIsReplacedByAPackage) {
    QFile file(at("P.vrtp3"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    auto project = projectWith({writeImage(at("a.jpg"))});
    // A plain file at the target path is replaced by a package folder.
    ASSERT_TRUE(project->saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationSave));
    EXPECT_TRUE(QFileInfo(at("P.vrtp3/info.xml")).isFile());
}

TEST_F(ProjectPackageTest, AnAutosaveKeepsThePathAndTheQuickLookFolder) {
    auto project = projectWith({writeImage(at("a.jpg"))});
    ASSERT_TRUE(project->saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationSave));
    writeImage(at("P.vrtp3/QuickLook/Thumbnail.jpg"), 7, 7);
    // An autosave elsewhere writes a copy without moving the project's path.
    ASSERT_TRUE(project->saveAsProjectToPath(at("Auto.vrtp3"), KXSaveOperationAutosaveElsewhere));
    ASSERT_TRUE(project->saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationAutosaveInPlace));
    EXPECT_EQ(project->path(), at("P.vrtp3"));
    // Saving in place keeps the QuickLook thumbnail that was already in the package; the 7x7 size
    // proves it is the old file.
    EXPECT_EQ(QImage(at("P.vrtp3/QuickLook/Thumbnail.jpg")).size(), QSize(7, 7));
}

TEST_F(ProjectPackageTest, TheArchiveReadsWithAnOutsidePropertyListReader) {
    auto project = projectWith({writeImage(at("a.jpg"))});
    project->docAttribute()->title = QStringLiteral("Holiday");
    ASSERT_TRUE(project->saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationSave));
    // Reads the archive with Python's plistlib: $top's root is an index into $objects, each
    // reference's .data is such an index, and $class leads to the class name. It prints the root's
    // class, its keys, the classes of two of its values, the title and the page classes.
    const QString script = QStringLiteral(
        "import plistlib,sys\n"
        "a=plistlib.load(open(sys.argv[1],'rb'))\n"
        "o=a['$objects']\n"
        "r=o[a['$top']['root'].data]\n"
        "cls=lambda d:o[d['$class'].data]['$classname']\n"
        "keys=[o[k.data] for k in r['NS.keys']]\n"
        "vals=dict(zip(keys,[o[v.data] for v in r['NS.objects']]))\n"
        "print(cls(r),sorted(keys),cls(vals['versionInfo']),cls(vals['docData']),o[vals['docData']['title'].data],"
        "[cls(o[p.data]) for p in vals['canvas']['NS.objects']])\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, at("P.vrtp3/info.xml")});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(),
              "NSMutableDictionary ['canvas', 'docData', 'versionInfo'] KXVersionInfo KXDocumentAttribute Holiday ['KXCanvas']")
        << python.readAllStandardError().toStdString();
}

TEST_F(ProjectPackageTest, DocumentAttributesOfALaterVersionAreWrittenBackUnchanged) {
    // An empty project: only its document record is of interest.
    auto project = projectWith({});
    auto later = std::make_shared<LaterDocumentAttribute>();
    later->author = QStringLiteral("Ana");
    project->setDocAttribute(later);
    ASSERT_TRUE(project->saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationSave));
    auto back = reopen(at("P.vrtp3"));
    ASSERT_TRUE(back);
    // Saved again from the opened copy, so the extra keys must have passed through a load and a
    // save.
    ASSERT_TRUE(back->saveAsProjectToPath(at("Q.vrtp3"), KXSaveOperationSave));
    const QString script = QStringLiteral(
        "import plistlib,sys\n"
        "a=plistlib.load(open(sys.argv[1],'rb'))\n"
        "o=a['$objects']\n"
        "r=o[a['$top']['root'].data]\n"
        "keys=[o[k.data] for k in r['NS.keys']]\n"
        "d=o[dict(zip(keys,r['NS.objects']))['docData'].data]\n"
        "tags=o[d['tags'].data]\n"
        "print(o[d['author'].data],o[d['reviewer'].data],d['revision'],[o[t.data] for t in tags['NS.objects']])\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, at("Q.vrtp3/info.xml")});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(), "Ana Ana 7 ['a', 2]")
        << python.readAllStandardError().toStdString();
}

// ---- inserting pages and hostile files ----

TEST_F(ProjectPackageTest, InsertedPagesComeAfterTheIndexAndTakeTheFirstPageSize) {
    // The template: two pages with 5 and 6 graphs, of another size.
    KXProject tpl;
    tpl.createNewLayerWithCanvas(std::make_shared<KXCanvas>());
    const KXSize other(300, 200, KXSizeUnitPixel, 72);
    tpl.setPageSize(other);
    for (int page = 0; page < 2; ++page)
        for (int i = 0; i < 5 + page; ++i)
            addPhoto(*tpl.canvasAtIndex(page), {});
    ASSERT_TRUE(tpl.saveAsTemplateToPath(at("T.tpl")));

    struct Case {
        std::int64_t index;
        std::vector<std::int64_t> counts;
    };
    // The project has pages with 0, 1 and 2 graphs, and the template adds pages with 5 and 6.
    // Index 1 puts them after page 1, giving 0,1,5,6,2. An index past the end, or -1, appends
    // them, giving 0,1,2,5,6. Every page also ends up with page 0's size, not the template's
    // 300x200.
    for (const Case& c : {Case{1, {0, 1, 5, 6, 2}}, Case{7, {0, 1, 2, 5, 6}}, Case{-1, {0, 1, 2, 5, 6}}}) {
        KXProject project;
        for (int i = 1; i < 3; ++i) {
            project.createNewLayerWithCanvas(std::make_shared<KXCanvas>());
            for (int g = 0; g < i; ++g)
                addPhoto(*project.canvasAtIndex(i), {});
        }
        QString error;
        ASSERT_TRUE(project.insertCanvasLayerWithPath(at("T.tpl"), c.index, &error)) << error.toStdString();
        std::vector<std::int64_t> counts;
        for (std::int64_t i = 0; i < project.canvasCount(); ++i) {
            counts.push_back(project.canvasAtIndex(i)->graphCount());
            EXPECT_EQ(project.canvasAtIndex(i)->pixelSize(), project.canvasAtIndex(0)->pixelSize());
        }
        EXPECT_EQ(counts, c.counts) << "index " << c.index;
    }
}

// Writes an archive whose root is the given value as info.xml of a package.
QString writePackage(const QString& package, const kx::Value& root) {
    // Creates the package folder and writes the given value as the root of its info.xml.
    QDir().mkpath(package);
    EXPECT_TRUE(kx::KeyedArchiver::archiveRootObject(root, package + "/info.xml"));
    return package;
}

TEST_F(ProjectPackageTest, UnreadableOrHostileArchivesGiveAnErrorAndLeaveTheProjectAsItWas) {
    auto project = projectWith({writeImage(at("a.jpg"))});
    ASSERT_TRUE(project->saveAsProjectToPath(at("Good.vrtp3"), KXSaveOperationSave));
    const QString goodPath = project->path();
    kx::ValueDictionary noPages{{QStringLiteral("canvas"), kx::Value(kx::ValueArray{})}};
    kx::ValueDictionary strings{{QStringLiteral("canvas"), kx::Value(kx::ValueArray{kx::Value("x")})}};
    auto page = std::make_shared<KXCanvas>();
    kx::ValueDictionary badDoc{{QStringLiteral("canvas"), kx::Value(kx::ValueArray{kx::Value(page)})},
                               {QStringLiteral("docData"), kx::Value(std::make_shared<KXCanvas>())}};
    QDir().mkpath(at("Garbage.vrtp3"));
    QFile garbage(at("Garbage.vrtp3/info.xml"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("bplist00\xff\xff garbage");
    garbage.close();
    QDir().mkpath(at("Empty.vrtp3"));
    QFile(at("Empty.vrtp3/info.xml")).open(QIODevice::WriteOnly);
    QDir().mkpath(at("NoArchive.vrtp3"));
    // Each entry breaks the open in its own way: bytes that are no archive, an empty archive, a
    // folder without one, no folder at all, an empty page list, pages that are strings, a document
    // record of the wrong class, and a root that is not a dictionary.
    const QStringList hostile{at("Garbage.vrtp3"), at("Empty.vrtp3"), at("NoArchive.vrtp3"), at("nothing.vrtp3"),
                              writePackage(at("NoPages.vrtp3"), kx::Value(noPages)),
                              writePackage(at("Strings.vrtp3"), kx::Value(strings)),
                              writePackage(at("BadDoc.vrtp3"), kx::Value(badDoc)),
                              writePackage(at("NotADict.vrtp3"), kx::Value("root"))};
    for (const QString& path : hostile) {
        const auto before = project->canvasLayerAtIndex(0);
        QString error;
        // Each path must also fail through insertion and through initWithPath.
        EXPECT_FALSE(project->loadProjectWithPath(path, &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(project->insertCanvasLayerWithPath(path, 0, &error));
        EXPECT_FALSE(KXProject::initWithPath(path));
        EXPECT_EQ(project->canvasCount(), 1);
        // The same layer object, not just the same count, shows the project's pages were never
        // replaced.
        EXPECT_EQ(project->canvasLayerAtIndex(0), before);
        EXPECT_EQ(project->path(), goodPath);
    }
}

// ---- faults during a save ----

TEST_F(ProjectPackageTest, AFailedSaveLeavesTheOldPackageWholeAndThePathsAsTheyWere) {
    const QString package = at("P.vrtp3");
    auto project = projectWith({writeImage(at("a.jpg"))});
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
    const QByteArray oldArchive = [&] {
        QFile f(package + "/info.xml");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QString other = writeImage(at("other/b.jpg"));
    KXPhoto* added = addPhoto(*project->canvasAtIndex(0), other);
    // The target's parent is a file, so nothing can be written there (permissions do not stop root).
    QString error;
    // Parent of the target is an existing file, so the save cannot write anywhere.
    EXPECT_FALSE(project->saveAsProjectToPath(at("a.jpg/Sub.vrtp3"), KXSaveOperationSaveAs, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(project->path(), package);
    // The new photo keeps its source path, because a failed save must not point photos into a
    // package that was never written.
    EXPECT_EQ(added->imagePath(), other);
    QFile f(package + "/info.xml");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Archive bytes are identical, so the old package was not touched.
    EXPECT_EQ(f.readAll(), oldArchive);
    EXPECT_EQ(photoPaths(*reopen(package)), QStringList{package + "/Data/a.jpg"});
}

// The helper's executable path comes from the build through KX_SAVE_HELPER.
QString helperPath() { return QStringLiteral(KX_SAVE_HELPER); }

// Runs the helper; it saves the package `rounds` times, alternating its photo set.
QProcess* startHelper(const QStringList& arguments) {
    // The caller owns the returned process, and each test wraps it in a unique_ptr.
    auto* process = new QProcess;
    process->start(helperPath(), arguments);
    EXPECT_TRUE(process->waitForStarted(30000));
    return process;
}

TEST_F(ProjectPackageTest, AFullDiskFailsTheSaveAndTheOldPackageOpensWithEveryPhoto) {
    const QString package = at("P.vrtp3");
    auto project = projectWith({writeImage(at("a.jpg")), writeImage(at("b.jpg"))});
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
    writeImage(at("big.png"), 1200, 1200, QColor(1, 2, 3));
    // The helper adds the big image and saves with every file limited to 64 KiB.
    std::unique_ptr<QProcess> helper(startHelper({package, QStringLiteral("add"), at("big.png"), QStringLiteral("65536")}));
    ASSERT_TRUE(helper->waitForFinished(60000));
    // Exit code 1 is the helper's report of a failed save.
    EXPECT_EQ(helper->exitCode(), 1) << helper->readAllStandardError().toStdString();
    auto back = reopen(package);
    ASSERT_TRUE(back);
    EXPECT_EQ(photoPaths(*back), (QStringList{package + "/Data/a.jpg", package + "/Data/b.jpg"}));
    // Each remaining photo must decode, not only exist.
    for (const QString& photo : photoPaths(*back))
        EXPECT_FALSE(QImage(photo).isNull());
}

// Reads the helper's lines until one equals `line`; false when the helper ends first.
bool readUntilLine(QProcess& helper, const QByteArray& line) {
    for (;;) {
        // Complete lines already buffered are consumed first, then the loop waits for more.
        while (helper.canReadLine()) {
            if (helper.readLine().trimmed() == line)
                return true;
        }
        // Returns false when no more output arrives within 30 seconds, which covers a helper that
        // has ended.
        if (!helper.waitForReadyRead(30000))
            return false;
    }
}

TEST_F(ProjectPackageTest, ASaveKilledAtAnyPointLeavesAPackageThatOpensWithEveryPhoto) {
    const QString package = at("P.vrtp3");
    QStringList images;
    for (int i = 0; i < 6; ++i)
        images << writeImage(at(QStringLiteral("src/p%1.jpg").arg(i)), 600, 400, QColor(i * 40, 20, 20));
    auto project = projectWith(images);
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
    // The helper announces each save; the kill follows the announcement of save number `round` after a spread
    // of extra work on our side, so that kills land at different points of a save.
    int killedMidSave = 0;
    // Microseconds slept after the announcement, round by round: round 4, for example, waits for
    // "saving 1" and then sleeps 6 ms before the kill.
    const int spreads[] = {0, 0, 200, 1000, 3000, 6000, 12000, 25000};
    for (int round = 0; round < int(std::size(spreads)); ++round) {
        std::unique_ptr<QProcess> helper(startHelper({package, QStringLiteral("churn"), at("src"), QStringLiteral("0")}));
        // The helper numbers its saves, and round % 3 picks which save's announcement to wait for.
        const QByteArray saving = "saving " + QByteArray::number(round % 3);
        ASSERT_TRUE(readUntilLine(*helper, saving)) << helper->readAllStandardError().toStdString();
        ::usleep(useconds_t(spreads[round]));
        helper->kill();
        ASSERT_TRUE(helper->waitForFinished(30000));
        // Killed mid-save when the save it announced never reported its end.
        const QList<QByteArray> rest = helper->readAllStandardOutput().trimmed().split('\n');
        const QByteArray saved = "saved " + QByteArray::number(round % 3);
        // A kill counts as mid-save when neither the end of that save nor the start of the next
        // one was printed.
        if (!rest.contains(saved) && !rest.contains("saving " + QByteArray::number(round % 3 + 1)))
            ++killedMidSave;
        auto back = reopen(package);
        ASSERT_TRUE(back) << "killed in round " << round;
        const QStringList paths = photoPaths(*back);
        // At least three photos must survive whichever photo set the helper was saving, and each
        // must decode.
        EXPECT_GE(paths.size(), 3);
        for (const QString& photo : paths)
            EXPECT_FALSE(QImage(photo).isNull()) << photo.toStdString() << " in round " << round;
    }
    // Checks that the spreads really reach into a save, so the rounds above did test interrupted
    // saves.
    EXPECT_GE(killedMidSave, 1) << "no kill landed while a save was under way";
}

}  // namespace

namespace {

TEST_F(ProjectTest, APageNearACatalogueSizeTakesItAndKeepsItsMarginDistances) {
    KXPageSizeManager& catalogue = KXPageSizeManager::pageSizeManager();
    // Adds an A4 entry at 300 dpi to the shared page-size catalogue, taken out again once the
    // project is read.
    catalogue.addPredefineSizeWithWidth(210, 297, 300, KXSizeUnitMillimeter, false, QStringLiteral("Snap A4 test"));
    const std::shared_ptr<KXSize> entry = catalogue.sizeAtIndex(catalogue.indexOfsize(
        std::make_shared<KXSize>(2480, 3508, KXSizeUnitPixel, 300).get(), true));
    ASSERT_TRUE(entry);
    const kx::Size snapped = entry->sizeWithUnit(KXSizeUnitPixel);
    // The entry's pixel size must differ from 2480x3508, or the test could not tell a snapped page
    // from an unchanged one.
    ASSERT_NE(snapped, (kx::Size{2480, 3508}));

    KXProject project;
    KXCanvas& page = *project.canvasAtIndex(0);
    const KXSize saved(2480, 3508, KXSizeUnitPixel, 300);
    page.setPageSize(&saved);
    // Right gap 2480-(100+2280) = 100 and bottom gap 3508-(120+3288) = 100.
    page.setMarginRect({100, 120, 2280, 3288});  // 100 from the right edge, 100 from the bottom
    addPhoto(page, {}, {0.1, 0.2, 0.3, 0.4});
    ASSERT_TRUE(project.saveAsProjectToPath(at("A4.vrtp3"), KXSaveOperationSave));
    auto back = KXProject::initWithPath(at("A4.vrtp3"));
    // The entry is removed before the first assertion, so a failed check cannot leave it in the
    // shared catalogue.
    catalogue.removeSizeByDescription(QStringLiteral("Snap A4 test"));
    ASSERT_TRUE(back);
    const KXCanvas& read = *back->canvasAtIndex(0);
    const kx::Size pixels = read.pixelSize();
    // On opening, the page takes the catalogue entry's size.
    EXPECT_NEAR(pixels.width, snapped.width, 1e-3);
    EXPECT_NEAR(pixels.height, snapped.height, 1e-3);
    const kx::Rect m = read.marginRect();
    EXPECT_DOUBLE_EQ(m.origin.x, 100);
    EXPECT_DOUBLE_EQ(m.origin.y, 120);
    // The margin keeps its left and top origin and its 100-pixel distance from the right and
    // bottom edges of the new size.
    EXPECT_NEAR(pixels.width - (m.origin.x + m.size.width), 100, 1e-3);
    EXPECT_NEAR(pixels.height - (m.origin.y + m.size.height), 100, 1e-3);
    // Relative rectangles do not change when the page snaps.
    EXPECT_EQ(read.graphAtIndex(0)->relativeRect(), (kx::Rect{0.1, 0.2, 0.3, 0.4}));
}

}  // namespace

namespace {

TEST_F(ProjectTest, CustomBackgroundImagesTravelInDataAndResourceBackgroundsAreFoundByName) {
    KXProject project;
    KXCanvas& page = *project.canvasAtIndex(0);
    auto custom = std::make_shared<KXBackground>();
    custom->setFillType(KXFillTypeCustomImage);
    custom->setCustomImagePath(writeImage(at("mine/paper.png")));
    page.setBackground(custom);
    // A graph whose fill shows a colour now but still names a custom image keeps that image.
    auto shape = std::make_shared<KXShape>();
    shape->setText(nullptr);
    page.addGraph(shape);
    auto inactive = std::make_shared<KXBackground>();
    // This fill keeps its default fill type, so it shows no image, but it still names one.
    inactive->setCustomImagePath(writeImage(at("mine/old.png")));
    shape->setBackground(inactive);
    shape->setFillEnabled(true);
    // A resource background of the Stretch list (image type 2: it covers the page keeping its proportions), on
    // another page: it comes back as it was set, whatever its folder is called.
    project.createNewLayerWithCanvas(std::make_shared<KXCanvas>());
    auto resource = std::make_shared<KXBackground>();
    resource->setFillType(KXFillTypeImage);
    // The type is set as a bare number here and compared with KXImageTypeStretchCrop after
    // reopening.
    resource->setImageType(2);
    // Stored path from another machine. It is found again under the resources'
    // Background/Nature/Stretch folder written below.
    resource->setImagePath(at("OldApp/Resources/Background/Nature/Stretch/sky.jpg"));
    project.canvasAtIndex(1)->setBackground(resource);
    const QString shipped = writeImage(res + "/Background/Nature/Stretch/sky.jpg");

    // A custom image on a graph inside a group.
    auto inner = std::make_shared<KXShape>();
    inner->setText(nullptr);
    auto innerFill = std::make_shared<KXBackground>();
    innerFill->setFillType(KXFillTypeCustomImage);
    innerFill->setCustomImagePath(writeImage(at("mine/grouped.png")));
    inner->setBackground(innerFill);
    inner->setFillEnabled(true);
    auto partner = std::make_shared<KXShape>();
    partner->setText(nullptr);
    // The grouped shape's fill must be reached through the group's graphs when the package is
    // saved.
    page.addGraph(KXGroup::groupGraphWithGraphs({inner, partner}));

    ASSERT_TRUE(project.saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationSave));
    // The images of fills are copied in, those that fills show and those they keep while they show a colour.
    EXPECT_EQ(filesIn(at("P.vrtp3/Data")), (QStringList{"grouped.png", "old.png", "paper.png"}));
    EXPECT_EQ(custom->customImagePath(), at("P.vrtp3/Data/paper.png"));
    KXBackground* groupedFill = page.graphAtIndex(1)->graphs().at(0)->background();
    EXPECT_EQ(groupedFill->customImagePath(), at("P.vrtp3/Data/grouped.png"));
    EXPECT_EQ(shape->background()->customImagePath(), at("P.vrtp3/Data/old.png"));
    // A fill turned to a colour keeps the custom image the package already holds.
    custom->setFillType(KXFillTypeColor);
    ASSERT_TRUE(project.saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationSave));
    EXPECT_EQ(filesIn(at("P.vrtp3/Data")), (QStringList{"grouped.png", "old.png", "paper.png"}));
    custom->setFillType(KXFillTypeCustomImage);
    ASSERT_TRUE(project.saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationSave));

    // After the move, custom paths follow the package, and the resource background is found in
    // this machine's resources.
    ASSERT_TRUE(QDir().rename(at("P.vrtp3"), at("Moved.vrtp3")));
    auto back = KXProject::initWithPath(at("Moved.vrtp3"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->canvasAtIndex(0)->background()->customImagePath(), at("Moved.vrtp3/Data/paper.png"));
    const auto group = back->canvasAtIndex(0)->graphAtIndex(1);
    ASSERT_EQ(group->graphType(), KXGraphTypeGroup);
    EXPECT_EQ(group->graphs().at(0)->background()->customImagePath(), at("Moved.vrtp3/Data/grouped.png"));
    EXPECT_EQ(back->canvasAtIndex(1)->background()->imagePath(), shipped);
    EXPECT_EQ(back->canvasAtIndex(1)->background()->imageType(), KXImageTypeStretchCrop);
}

TEST_F(ProjectTest, PastedImagesKnownOnlyToTheImageCacheAreWrittenIntoDataInTheFormatTheirNamesAsk) {
    KXProject project;
    KXCanvas& page = *project.canvasAtIndex(0);
    QImage green(64, 48, QImage::Format_RGB32);
    green.fill(QColor(20, 200, 40));
    KXCacheManager& manager = KXCacheManager::cacheManager();
    struct Case {
        QString stored, name;
        QByteArray format;
    };
    const std::vector<Case> cases{{at("clipboard/pasted.png"), "pasted.png", "png"},
                                  {at("clipboard/pasted.jpg"), "pasted.jpg", "jpeg"},
                                  {at("other/pasted.png"), "pasted_1.png", "png"}};
    std::vector<KXCachePtr> entries;
    std::vector<KXPhoto*> photos;
    for (const Case& c : cases) {
        // The image exists only in the cache under a path that is not on disk, as a pasted image
        // does.
        entries.push_back(KXCache::initWithImage(kx::Image(green), c.stored));
        ASSERT_TRUE(entries.back());
        manager.addCache(entries.back(), c.stored);
        photos.push_back(addPhoto(page, c.stored));
    }
    // This path is neither on disk nor in the cache.
    KXPhoto* unknown = addPhoto(page, at("clipboard/never-cached.png"));
    ASSERT_TRUE(project.saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationSave));
    // Both pasted.png sources share a name, so the one from "other" is written as pasted_1.png.
    EXPECT_EQ(filesIn(at("P.vrtp3/Data")), (QStringList{"pasted.jpg", "pasted.png", "pasted_1.png"}));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const QString written = at("P.vrtp3/Data/") + cases[i].name;
        EXPECT_EQ(photos[i]->imagePath(), written);
        QImageReader reader(written);
        // The format follows the extension: .jpg is written as JPEG, .png as PNG.
        EXPECT_EQ(reader.format(), cases[i].format) << cases[i].name.toStdString();
        EXPECT_EQ(reader.size(), QSize(64, 48));
        // The photo keeps the image it showed: the cache entry now answers for the new path too.
        EXPECT_EQ(manager.caches().value(written), entries[i]);
    }
    EXPECT_EQ(unknown->imagePath(), at("clipboard/never-cached.png"));  // nothing to write: the path stays
    for (std::size_t i = 0; i < cases.size(); ++i)
        project.canvasAtIndex(0)->removeGraphAtIndex(0);
}

}  // namespace

namespace {

TEST_F(ProjectTest, MasksAreFoundInContentPacksAndAMissingMaskKeepsItsNameAndIsListedOnce) {
    QFile plist(res + "/Info.plist");
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
    // This Info.plist has only the identifier, enough to name the caches folder.
    plist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                "<key>CFBundleIdentifier</key><string>test.kollage</string></dict></plist>\n");
    plist.close();
    kx::Bundle::setMainResourcePath(res);  // reads the new Info.plist
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(at("cache")));
    // A content pack holds Heart.jpg one folder deeper, in another case and with another
    // extension.
    const QString inPack = writeImage(at("cache/test.kollage/Boxes/Hearts/Mask/Big/Heart.jpg"));

    KXProject project;
    KXPhoto* found = addPhoto(*project.canvasAtIndex(0), writeImage(at("a.jpg")));
    found->setMaskName(at("old machine/Mask/heart.png"));
    KXPhoto* lost = addPhoto(*project.canvasAtIndex(0), writeImage(at("b.jpg")));
    lost->setMaskName(at("old machine/Mask/star.png"));
    KXPhoto* lostAgain = addPhoto(*project.canvasAtIndex(0), writeImage(at("c.jpg")));
    lostAgain->setMaskName(at("old machine/Mask/STAR.png"));
    ASSERT_TRUE(project.saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationSave));
    // XDG_CACHE_HOME is restored right after loading and before the first assertion, so a failed
    // assertion cannot leave it pointing at this test's folder.
    auto back = KXProject::initWithPath(at("P.vrtp3"));
    if (oldCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", oldCache);
    ASSERT_TRUE(back);
    QStringList masks;
    for (const auto& graph : back->canvasAtIndex(0)->graphs())
        masks << dynamic_cast<KXShape*>(graph.get())->photo()->maskName();
    // Found nowhere, the other two wait on their names in the package's own "Data".
    EXPECT_EQ(masks, (QStringList{inPack, at("P.vrtp3/Data/star.png"), at("P.vrtp3/Data/STAR.png")}));
    // Two photos miss the star mask under names differing in case, yet it is listed once.
    EXPECT_EQ(back->missingMasks(), QStringList{"star.jpg"});
}

}  // namespace

namespace {

TEST_F(ProjectTest, OlderPackagesAndXMLTemplatesAreReadThroughTheXMLReader) {
    const QString clipart = writeImage(res + "/Clipart/Animals/cat.png");
    QDir().mkpath(at("Old.vrtp/Contents"));
    // Empty files: the XML reader is replaced by a double, so only the paths matter.
    QFile(at("Old.vrtp/Contents/page.vrtp")).open(QIODevice::WriteOnly);
    QFile(at("Card.tpl")).open(QIODevice::WriteOnly);

    struct Call {
        QString path;
        bool templateFile;
        QString lookedUp;
    };
    std::vector<Call> calls;
    bool fail = false;
    // Held in an optional so that reset() can remove the double partway through and bring back the
    // built-in reader.
    std::optional<ProjectHostDouble> host(std::in_place);
    // The XML reader reports a broken file once through its presenter (an alert in the application).
    int reported = 0;
    DesktopDouble desktop;
    // Counts the alerts raised and answers each one with its escape button.
    desktop.answerAlert = [&](const kx::Alert& alert) {
        ++reported;
        return kx::AlertAnswer{kx::escapeButtonIndex(alert), false};
    };
    host->xmlReader = [&](const QString& path, bool templateFile, const KXProject::ResourceLookup& lookup,
                          KXProject::XMLProjectContent* content, QString* error) {
        // Records each call with the result of the resource lookup the project hands the reader,
        // here for "CAT.png" among the clip-art.
        calls.push_back({path, templateFile, lookup(QStringLiteral("CAT.png"), QStringLiteral("Clipart"))});
        if (fail) {
            *error = QStringLiteral("not well-formed");
            return false;
        }
        content->pages = {std::make_shared<KXCanvas>(), std::make_shared<KXCanvas>()};
        // Two names differing only in case: the project lists them once.
        content->missingPhotos = {QStringLiteral("a.jpg"), QStringLiteral("A.JPG")};
        content->missingMasks = {QStringLiteral("star.jpg")};
        return true;
    };

    KXProject project;
    QString error;
    ASSERT_TRUE(project.loadProjectWithPath(at("Old.vrtp"), &error)) << error.toStdString();
    EXPECT_EQ(project.canvasCount(), 2);
    EXPECT_EQ(project.path(), at("Old.vrtp"));
    EXPECT_EQ(project.missingPhotos(), QStringList{"a.jpg"});
    EXPECT_EQ(project.missingMasks(), QStringList{"star.jpg"});

    KXProject fromTemplate;
    ASSERT_TRUE(fromTemplate.loadProjectWithPath(at("Card.tpl"), &error)) << error.toStdString();
    EXPECT_EQ(fromTemplate.canvasCount(), 2);
    // A project opened from a template keeps an empty path, so a later save asks for a new place.
    EXPECT_TRUE(fromTemplate.path().isEmpty());

    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].path, at("Old.vrtp"));
    EXPECT_FALSE(calls[0].templateFile);
    EXPECT_EQ(calls[1].path, at("Card.tpl"));
    EXPECT_TRUE(calls[1].templateFile);
    // The lookup finds cat.png in the resources although it was asked for "CAT.png".
    EXPECT_EQ(calls[0].lookedUp, clipart);  // the project's own resource search

    // A file the reader refuses leaves the project as it was.
    fail = true;
    const auto page = project.canvasLayerAtIndex(0);
    EXPECT_FALSE(project.loadProjectWithPath(at("Card.tpl"), &error));
    // The reader's error text reaches the caller unchanged.
    EXPECT_EQ(error, QStringLiteral("not well-formed"));
    EXPECT_EQ(project.canvasCount(), 2);
    EXPECT_EQ(project.canvasLayerAtIndex(0), page);

    // The built-in reader again: an empty XML file is an error, and the project stays as it was.
    host.reset();
    EXPECT_FALSE(project.loadProjectWithPath(at("Old.vrtp"), &error));
    // The built-in reader reports the broken file through the desktop's alert once and also gives
    // an error.
    EXPECT_EQ(reported, 1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(project.canvasLayerAtIndex(0), page);
}

}  // namespace
