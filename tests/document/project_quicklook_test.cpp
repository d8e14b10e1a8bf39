// The Quick Look files of packages and templates, read back with outside tools.
#include "project_test_support.h"

#include "document/page_pictures.h"
#include "model/background.h"
#include "platform/foundation/property_list.h"
#include "support/outside_tools.h"
#include "support/project_host_double.h"
#include "support/run_program.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <vector>

using namespace kxtest;

namespace {

// An unreadable path gives an empty array rather than a failure, so callers compare or parse
// whatever came back.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A PDF without the dates of its making, which differ from one writing to the next.
QByteArray withoutDates(QByteArray pdf) {
    static const QRegularExpression dates(QStringLiteral("/(CreationDate|ModDate) *\\([^)]*\\)"));
    // The Latin-1 round trip maps every byte to one character and back, so binary PDF streams
    // survive the removal unchanged.
    return QString::fromLatin1(pdf).remove(dates).toLatin1();
}

// Output of a tool on a file.
QString run(const QString& program, const QStringList& arguments) {
    // Only standard output is returned; a tool that runs past 60 seconds is reported, and whatever
    // it printed is still returned.
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The fixture installs a renderer host after the base setup and removes it before the base
// teardown. Each picture a save draws leaves its size in renderedSizes, so tests can tell which
// pages were drawn and at what size.
class QuickLookTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        // Draws the page fitted into the size, in a grey that tells its number of graphs.
        pages.emplace([this](KXCanvas& page, const kx::Size& box) {
            const kx::Size pixels = page.pixelSize();
            // The page is fitted into the box keeping its aspect ratio: a 3000 x 2000 page drawn
            // for a 900 x 600 box scales by 0.3 to 900 x 600.
            const double scale = std::min(box.width / pixels.width, box.height / pixels.height);
            QImage image(int(std::lround(pixels.width * scale)), int(std::lround(pixels.height * scale)), QImage::Format_RGB32);
            // Page i of projectOfPages holds i photos, so its grey is 40 × i: page 2 is filled
            // with 80.
            image.fill(QColor(40 * int(page.graphCount()), 40 * int(page.graphCount()), 40 * int(page.graphCount())));
            renderedSizes.push_back(image.size());
            return kx::Image(image);
        });
    }
    void TearDown() override {
        // The host is removed before ProjectTest tears down.
        pages.reset();
        ProjectTest::TearDown();
    }
    // A project of pages of the pixel size; page i holds i photos.
    std::unique_ptr<KXProject> projectOfPages(int pages, double width, double height) {
        auto project = std::make_unique<KXProject>();
        for (int i = 1; i < pages; ++i)
            project->createNewLayerWithCanvas(std::make_shared<KXCanvas>());
        project->setPageSize(KXSize(width, height, KXSizeUnitPixel, 72));
        for (int i = 0; i < pages; ++i)
            for (int g = 0; g < i; ++g)
                addPhoto(*project->canvasAtIndex(i), {});
        renderedSizes.clear();
        return project;
    }
    std::vector<QSize> renderedSizes;
    // Held in an optional so that SetUp can construct it with a lambda capturing this, and
    // TearDown can destroy it at a chosen moment.
    std::optional<ProjectHostDouble> pages;
};

TEST_F(QuickLookTest, AProjectSaveWritesAThumbnailAndAPreviewOfEveryPageThatOutsideToolsRead) {
    auto project = projectOfPages(3, 3000, 2000);
    const QString package = at("P.vrtp3");
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
    EXPECT_EQ(filesIn(package + "/QuickLook"), (QStringList{"Preview.pdf", "PreviewFingerprints", "Thumbnail.jpg"}));
    // A 3000 x 2000 page gives a 256 x 171 thumbnail: 2000 × 256 / 3000 = 170.67, rounded to 171.
    EXPECT_EQ(run("identify", {"-format", "%m %w %h", package + "/QuickLook/Thumbnail.jpg"}), "JPEG 256 171");
    // Every page rendered at twice the 450 x 300 box.
    EXPECT_EQ(renderedSizes, (std::vector<QSize>{{256, 171}, {900, 600}, {900, 600}, {900, 600}}));
    const QString info = run("pdfinfo", {package + "/QuickLook/Preview.pdf"});
    EXPECT_TRUE(info.contains(QRegularExpression("Title: +preview\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Subject: +None\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Keywords: +None\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Author: ")));
    EXPECT_TRUE(info.contains(QRegularExpression("Pages: +3\\n")));
    EXPECT_TRUE(info.contains(QRegularExpression("Page size: +450 x 300 pts")));
    // pdfimages lists one line per embedded image; the lines naming jpeg are the page pictures.
    const QStringList images = run("pdfimages", {"-list", package + "/QuickLook/Preview.pdf"}).split('\n').filter(" jpeg ");
    ASSERT_EQ(images.size(), 3);
    for (const QString& line : images)
        EXPECT_TRUE(line.contains(QRegularExpression("image +900 +600 "))) << line.toStdString();
    // The pages' greys come back from the PDF in page order.
    run("pdftoppm", {"-r", "72", "-png", package + "/QuickLook/Preview.pdf", at("page")});
    for (int i = 0; i < 3; ++i) {
        const QImage page(at(QStringLiteral("page-%1.png").arg(i + 1)));
        ASSERT_FALSE(page.isNull());
        EXPECT_NEAR(qGray(page.pixel(225, 150)), 40 * i, 4) << "page " << i;
    }
}

// A one-page template gets only a thumbnail, 600 x 600 for its 1000 x 1000 page, and a three-page
// template gets only a preview.
TEST_F(QuickLookTest, TemplatesGetAThumbnailForOnePageAndAPreviewForMore) {
    auto one = projectOfPages(1, 1000, 1000);
    ASSERT_TRUE(one->saveAsTemplateToPath(at("One.tpl")));
    EXPECT_EQ(filesIn(at("One.tpl/QuickLook")), QStringList{"Thumbnail.jpg"});
    EXPECT_EQ(run("identify", {"-format", "%w %h", at("One.tpl/QuickLook/Thumbnail.jpg")}), "600 600");
    auto three = projectOfPages(3, 1000, 1000);
    ASSERT_TRUE(three->saveAsTemplateToPath(at("Three.tpl")));
    EXPECT_EQ(filesIn(at("Three.tpl/QuickLook")), QStringList{"Preview.pdf"});
    EXPECT_TRUE(run("pdfinfo", {at("Three.tpl/QuickLook/Preview.pdf")}).contains(QRegularExpression("Pages: +3\\n")));
}

// A save draws the pictures of the pages that changed since the last save and takes the others as they were
// drawn; a page counts as changed by whatever edit, undo included.
TEST_F(QuickLookTest, ASaveDrawsAgainOnlyThePagesThatChanged) {
    auto project = projectOfPages(5, 3000, 2000);
    const QString package = at("P.vrtp3");
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
    // Five pages give six drawings: the thumbnail from page 0 and five preview pages. The second
    // save with no edits draws nothing.
    EXPECT_EQ(renderedSizes.size(), 6u);
    renderedSizes.clear();
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
    EXPECT_TRUE(renderedSizes.empty());
    const QSize preview(900, 600), thumbnail(256, 171);
    // Page 3 holds three photos, so graphs()[1] exists. Page 0 feeds the thumbnail, so an edit
    // there draws both the thumbnail and that page's preview.
    KXCanvas& third = *project->canvasAtIndex(3);
    KXCanvas& first = *project->canvasAtIndex(0);
    struct Case {
        const char* edit;
        std::function<void()> apply;
        std::vector<QSize> drawn;
    };
    // The cases run in order on one project, each edit followed by a save. Undo counts as a
    // change, and resizing every page draws all six pictures at their new sizes: 256 x 256 and 900
    // x 900 for a square page.
    const Case cases[] = {
        {"a page's fill", [&] { third.background()->setColor1(kx::Color::srgb(0.2, 0.3, 0.4)); }, {preview}},
        {"a photo moved",
         [&] {
             third.graphs()[1]->setRelativeRect({0.5, 0.5, 0.2, 0.2});
             QCoreApplication::processEvents();  // the event's undo step closes
         },
         {preview}},
        {"its undo", [&] { third.undoManager().undo(); }, {preview}},
        {"a photo on the first page", [&] { addPhoto(first, {}); }, {thumbnail, preview}},
        {"nothing", [] {}, {}},
        {"every page's size", [&] { project->setPageSize(KXSize(2000, 2000, KXSizeUnitPixel, 72)); },
         {{256, 256}, {900, 900}, {900, 900}, {900, 900}, {900, 900}, {900, 900}}},
    };
    for (const Case& c : cases) {
        c.apply();
        renderedSizes.clear();
        ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave)) << c.edit;
        EXPECT_EQ(renderedSizes, c.drawn) << c.edit;
    }
    // A renderer set anew draws every page again.
    ProjectHostDouble again(KXProject::pageRenderer());
    renderedSizes.clear();
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
    EXPECT_EQ(renderedSizes.size(), 6u);
}

// A save archives each page once, in the project's archive, and its pictures' fingerprints take the pages'
// archives from there: no page is archived again on its own, however many pages there are or changed.
TEST_F(QuickLookTest, ASaveArchivesNoPageAgainForThePicturesFingerprints) {
    // Each save must leave the cumulative count of pages archived alone unchanged, including a
    // Save As to a new package that draws nothing.
    const QSize preview(900, 600);
    auto project = projectOfPages(5, 3000, 2000);
    const QString package = at("P.vrtp3");
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
    struct Case {
        const char* save;
        std::function<void()> edit;
        QString path;
        KXSaveOperation operation;
        std::vector<QSize> drawn;
    };
    const Case cases[] = {
        {"in place, one page changed",
         [&] {
             project->canvasAtIndex(2)->graphs()[0]->setRelativeRect({0.5, 0.5, 0.2, 0.2});
             QCoreApplication::processEvents();
         },
         package, KXSaveOperationSave, {preview}},
        {"in place, nothing changed", [] {}, package, KXSaveOperationSave, {}},
        {"in place, two pages changed",
         [&] {
             project->canvasAtIndex(3)->background()->setColor1(kx::Color::srgb(0.2, 0.3, 0.4));
             project->canvasAtIndex(4)->background()->setColor1(kx::Color::srgb(0.4, 0.3, 0.2));
         },
         package, KXSaveOperationSave, {preview, preview}},
        {"as a new package", [] {}, at("New.vrtp3"), KXSaveOperationSaveAs, {}},
    };
    for (const Case& c : cases) {
        c.edit();
        renderedSizes.clear();
        // The counter runs for the whole process, so only the difference across the save is
        // checked.
        const std::int64_t before = KXPagePictures::pagesArchivedAloneCount();
        ASSERT_TRUE(project->saveAsProjectToPath(c.path, c.operation)) << c.save;
        EXPECT_EQ(KXPagePictures::pagesArchivedAloneCount() - before, 0) << c.save;
        EXPECT_EQ(renderedSizes, c.drawn) << c.save;
    }
}

// A save of a package just opened takes the pictures its Quick Look files hold for the pages that are as they
// were drawn, the files they show included, and draws every other page; its preview is the one a save drawing
// every page writes.
TEST_F(QuickLookTest, TheFirstSaveAfterOpeningDrawsOnlyThePagesThatChangedSinceTheirPicturesWereDrawn) {
    const QSize preview(900, 600), thumbnail(256, 171);
    // Sets both access and modification times to whole seconds; timeOf returns only the seconds
    // part of the modification time.
    const auto setTime = [](const QString& path, std::int64_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    const auto timeOf = [](const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return std::int64_t(st.st_mtim.tv_sec);
    };
    struct Case {
        const char* change;
        std::function<void(const QString& package, KXProject& opened)> apply;
        std::vector<QSize> drawn;
    };
    const Case cases[] = {
        {"nothing", [](const QString&, KXProject&) {}, {}},
        {"a photo moved on its page",
         [](const QString&, KXProject& opened) { opened.canvasAtIndex(1)->graphs().front()->setRelativeRect({0.5, 0.5, 0.2, 0.2}); },
         {preview}},
        {"a photo's file touched",
         [&](const QString& package, KXProject&) { setTime(package + "/Data/photo1.jpg", 1000000000); },
         {preview}},
        {"a photo's file grown, its time kept",
         [&](const QString& package, KXProject&) {
             const QString file = package + "/Data/photo2.jpg";
             const std::int64_t time = timeOf(file);
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("x");
             f.close();
             setTime(file, time);
         },
         {preview}},
        {"a photo's file replaced by another of its size and time",
         [&](const QString& package, KXProject&) {
             const QString file = package + "/Data/photo1.jpg";
             const std::int64_t time = timeOf(file);
             const QString other = package + "/other.jpg";
             ASSERT_TRUE(QFile::copy(file, other));
             setTime(other, time);
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
         },
         {preview}},
        {"the first page's photo file touched",
         [&](const QString& package, KXProject&) { setTime(package + "/Data/photo0.jpg", 1000000000); },
         {thumbnail, preview}},
    };
    int round = 0;
    for (const Case& c : cases) {
        // Each case gets its own package, saved in a block so that the writing project is gone
        // before the package is opened.
        const QString package = at(QStringLiteral("P%1.vrtp3").arg(round++));
        {
            auto project = projectOfPages(3, 3000, 2000);
            for (int i = 0; i < 3; ++i)
                addPhoto(*project->canvasAtIndex(i), writeImage(at(QStringLiteral("photo%1.jpg").arg(i)), 40, 30, QColor(60 * i, 90, 200)));
            ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave)) << c.change;
        }
        auto opened = KXProject::initWithPath(package);
        ASSERT_TRUE(opened) << c.change;
        c.apply(package, *opened);
        // Lets a pending edit's undo step close before the save, as in the earlier test.
        QCoreApplication::processEvents();
        renderedSizes.clear();
        ASSERT_TRUE(opened->saveAsProjectToPath(package, KXSaveOperationSave)) << c.change;
        EXPECT_EQ(renderedSizes, c.drawn) << c.change;
        // The preview a save built from kept pictures must equal, dates aside, the one a Save To
        // writes with a fresh host drawing every page.
        const QByteArray taken = withoutDates(readAll(package + "/QuickLook/Preview.pdf"));
        ProjectHostDouble again(KXProject::pageRenderer());
        ASSERT_TRUE(opened->saveAsProjectToPath(at("Full.vrtp3"), KXSaveOperationSaveTo)) << c.change;
        EXPECT_EQ(taken, withoutDates(readAll(at("Full.vrtp3/QuickLook/Preview.pdf")))) << c.change;
        // The full copy is removed so that the next round's Save To starts from nothing.
        ASSERT_TRUE(QDir(at("Full.vrtp3")).removeRecursively());
    }
}

// What a package says of its pictures is data from anywhere: when it is missing, damaged, of another program
// or points at bytes that are not the picture, the first save draws every page it cannot vouch for, and saves.
TEST_F(QuickLookTest, AMissingOrDamagedFingerprintFileDrawsThePagesAgainAndTheSaveSucceeds) {
    const QSize preview(900, 600), thumbnail(256, 171);
    // all is every picture of a three-page package drawn again: the thumbnail and three preview
    // pages.
    const std::vector<QSize> all{thumbnail, preview, preview, preview};
    // Parses the fingerprints property list, requires a dictionary root, applies the change and
    // writes it back in binary form.
    const auto rewrite = [](const QString& file, const std::function<void(kx::ValueDictionary&)>& change) {
        const std::optional<kx::Value> root = kx::readPropertyList(readAll(file));
        ASSERT_TRUE(root && root->type() == kx::Value::Type::Dictionary);
        kx::ValueDictionary dictionary = root->toDictionary();
        change(dictionary);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(kx::writePropertyList(kx::Value(dictionary), kx::PropertyListFormat::Binary));
    };
    const auto replaceFile = [](const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    };
    struct Case {
        const char* damage;
        std::function<void(const QString& quickLook)> apply;
        std::vector<QSize> drawn;
    };
    // Each damage is applied to the QuickLook folder of a freshly saved package before it is
    // opened; drawn lists what the first save after opening must draw.
    const Case cases[] = {
        {"none (the pictures taken)", [](const QString&) {}, {}},
        {"missing, as a package of an older version",
         [](const QString& q) { ASSERT_TRUE(QFile::remove(q + "/PreviewFingerprints")); }, all},
        {"cut short",
         [&](const QString& q) { replaceFile(q + "/PreviewFingerprints", readAll(q + "/PreviewFingerprints").left(100)); }, all},
        {"not a property list", [&](const QString& q) { replaceFile(q + "/PreviewFingerprints", "not a list"); }, all},
        {"a folder", [](const QString& q) {
             ASSERT_TRUE(QFile::remove(q + "/PreviewFingerprints"));
             ASSERT_TRUE(QDir().mkpath(q + "/PreviewFingerprints"));
         }, all},
        {"drawn by another version",
         [&](const QString& q) { rewrite(q + "/PreviewFingerprints", [](kx::ValueDictionary& d) { d["drawnBy"] = kx::Value("0.0-other"); }); },
         all},
        {"a picture that is not where it says",
         [&](const QString& q) {
             rewrite(q + "/PreviewFingerprints", [](kx::ValueDictionary& d) {
                 kx::ValueArray pictures = d["pictures"].toArray();
                 for (kx::Value& picture : pictures) {
                     kx::ValueDictionary entry = picture.toDictionary();
                     // Shifting every picture's offset by one byte makes the bytes read there
                     // disagree with the recorded picture.
                     entry["offset"] = kx::Value(entry["offset"].toInteger() + 1);
                     picture = kx::Value(entry);
                 }
                 d["pictures"] = kx::Value(pictures);
             });
         },
         all},
        {"pictures past the end of their files",
         [&](const QString& q) {
             rewrite(q + "/PreviewFingerprints", [](kx::ValueDictionary& d) {
                 kx::ValueArray pictures = d["pictures"].toArray();
                 for (kx::Value& picture : pictures) {
                     kx::ValueDictionary entry = picture.toDictionary();
                     // An offset of 2^40 lies past the end of any of these files.
                     entry["offset"] = kx::Value(std::int64_t(1) << 40);
                     picture = kx::Value(entry);
                 }
                 d["pictures"] = kx::Value(pictures);
             });
         },
         all},
        {"pictures whose bytes and digest agree but that are not JPEG images of their size",
         [&](const QString& q) {
             const QByteArray head = readAll(q + "/Preview.pdf").left(200);
             // The entries point at the first 200 bytes of the PDF with a matching SHA-256 digest.
             // The bytes verify, yet they are not a JPEG of the recorded size.
             rewrite(q + "/PreviewFingerprints", [&head](kx::ValueDictionary& d) {
                 kx::ValueArray pictures = d["pictures"].toArray();
                 for (kx::Value& picture : pictures) {
                     kx::ValueDictionary entry = picture.toDictionary();
                     entry["file"] = kx::Value("Preview.pdf");
                     entry["offset"] = kx::Value(std::int64_t(0));
                     entry["length"] = kx::Value(std::int64_t(head.size()));
                     entry["digest"] = kx::Value(QCryptographicHash::hash(head, QCryptographicHash::Sha256));
                     picture = kx::Value(entry);
                 }
                 d["pictures"] = kx::Value(pictures);
             });
         },
         all},
        {"pictures larger than their box",
         [&](const QString& q) {
             rewrite(q + "/PreviewFingerprints", [](kx::ValueDictionary& d) {
                 kx::ValueArray pictures = d["pictures"].toArray();
                 for (kx::Value& picture : pictures) {
                     kx::ValueDictionary entry = picture.toDictionary();
                     entry["width"] = kx::Value(std::int64_t(90000));
                     entry["height"] = kx::Value(std::int64_t(90000));
                     picture = kx::Value(entry);
                 }
                 d["pictures"] = kx::Value(pictures);
             });
         },
         all},
        {"a preview that is a link to the pictures of another package",
         [&](const QString& q) {
             // q is the package's QuickLook folder, so ../.. is the folder holding the package;
             // Preview.pdf becomes a link leading out of it.
             const QString elsewhere = q + "/../../Elsewhere.pdf";
             ASSERT_TRUE(QFile::rename(q + "/Preview.pdf", elsewhere));
             ASSERT_TRUE(QFile::link(elsewhere, q + "/Preview.pdf"));
         },
         {preview, preview, preview}},
        {"a preview from another package",
         [&](const QString& q) { replaceFile(q + "/Preview.pdf", readAll(q + "/Thumbnail.jpg")); }, {preview, preview, preview}},
        // The JPEG stream stays whole: only the bytes' digest tells the first page's picture changed.
        {"a byte of the first page's picture changed in the preview, its size and inode kept",
         [&](const QString& q) {
             const std::optional<kx::Value> root = kx::readPropertyList(readAll(q + "/PreviewFingerprints"));
             ASSERT_TRUE(root && root->type() == kx::Value::Type::Dictionary);
             // The loop finds the point midway through page 0's picture in Preview.pdf; the assert
             // checks that such an entry was found.
             std::int64_t at = -1;
             for (const kx::Value& picture : root->toDictionary().at("pictures").toArray()) {
                 const kx::ValueDictionary& entry = picture.toDictionary();
                 if (entry.at("file").toString() == "Preview.pdf" && entry.at("page").toInteger() == 0)
                     at = entry.at("offset").toInteger() + entry.at("length").toInteger() / 2;
             }
             ASSERT_GT(at, 0);
             const QString pdf = q + "/Preview.pdf";
             struct stat before {};
             ASSERT_EQ(::stat(QFile::encodeName(pdf).constData(), &before), 0);
             QFile f(pdf);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.seek(at));
             const char byte = f.read(1).at(0);
             ASSERT_TRUE(f.seek(at));
             // XOR with 0x10 flips one bit of that byte.
             ASSERT_EQ(f.write(QByteArray(1, char(byte ^ 0x10))), 1);
             f.close();
             // Its modification time a nanosecond off what it was: the state a save left the file in is told
             // apart by the time to the nanosecond.
             const timespec times[2] = {before.st_atim, {before.st_mtim.tv_sec, (before.st_mtim.tv_nsec + 1) % 1000000000}};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(pdf).constData(), times, 0), 0);
             struct stat after {};
             ASSERT_EQ(::stat(QFile::encodeName(pdf).constData(), &after), 0);
             ASSERT_EQ(after.st_size, before.st_size);
             ASSERT_EQ(after.st_ino, before.st_ino);
         },
         {preview}},
        {"file states that are not the files'",
         [&](const QString& q) {
             rewrite(q + "/PreviewFingerprints", [](kx::ValueDictionary& d) {
                 // Preview.pdf's state is a byte string of made-up values, and Thumbnail.jpg's is
                 // a string instead of bytes.
                 d["fileStates"] = kx::Value(kx::ValueDictionary{{"Preview.pdf", kx::Value(QByteArray("0:0.0:0:0:0.0"))},
                                                                 {"Thumbnail.jpg", kx::Value(QStringLiteral("a string"))}});
             });
         },
         {}},
        {"file states of another kind",
         [&](const QString& q) { rewrite(q + "/PreviewFingerprints", [](kx::ValueDictionary& d) { d["fileStates"] = kx::Value(QStringLiteral("none")); }); },
         {}},
    };
    int round = 0;
    for (const Case& c : cases) {
        const QString package = at(QStringLiteral("P%1.vrtp3").arg(round++));
        {
            auto project = projectOfPages(3, 3000, 2000);
            ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave)) << c.damage;
        }
        // The damage is applied after the writing project is gone and before the package is
        // opened.
        c.apply(package + "/QuickLook");
        auto opened = KXProject::initWithPath(package);
        ASSERT_TRUE(opened) << c.damage;
        renderedSizes.clear();
        ASSERT_TRUE(opened->saveAsProjectToPath(package, KXSaveOperationSave)) << c.damage;
        EXPECT_EQ(renderedSizes, c.drawn) << c.damage;
        // After the save the fingerprints are a regular file again, even when the damage put a
        // folder in their place.
        EXPECT_TRUE(QFileInfo(package + "/QuickLook/PreviewFingerprints").isFile()) << c.damage;
        // The package holds sound fingerprints again: the next opening draws nothing.
        auto reopened = KXProject::initWithPath(package);
        ASSERT_TRUE(reopened) << c.damage;
        renderedSizes.clear();
        ASSERT_TRUE(reopened->saveAsProjectToPath(package, KXSaveOperationSave)) << c.damage;
        EXPECT_TRUE(renderedSizes.empty()) << c.damage;
    }
}

}  // namespace

// The preview of a save that drew one changed page again is the file a save drawing every page writes,
// byte for byte but for its date, and it shows the change.
TEST_F(ProjectTest, APreviewOfChangedPagesIsTheOneOfAFullDrawing) {
    int drawn = 0;
    // This host draws through the page's own output, so the preview holds real page content, and
    // drawn counts each picture.
    ProjectHostDouble counting([&drawn](KXCanvas& page, const kx::Size& box) {
        ++drawn;
        return page.outputImageWithSize(box);
    });
    KXProject project;
    for (int i = 1; i < 3; ++i)
        project.createNewLayerWithCanvas(std::make_shared<KXCanvas>());
    project.setPageSize(KXSize(1200, 800, KXSizeUnitPixel, 72));
    const QString image = writeImage(at("photo.png"), 300, 200, QColor(30, 160, 60));
    for (int i = 0; i < 3; ++i) {
        KXCanvas& page = *project.canvasAtIndex(i);
        page.background()->setFillType(KXFillTypeColor);
        page.background()->setColorType(KXColorTypeSolid);
        // Each page gets its own background colour and a photo shifted along x, so every picture
        // differs.
        page.background()->setColor1(kx::Color::srgb(0.3 * i, 0.5, 1 - 0.3 * i));
        addPhoto(page, image, {0.1 + 0.2 * i, 0.2, 0.4, 0.4});
    }
    const QString package = at("P.vrtp3");
    ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
    const QByteArray before = readAll(package + "/QuickLook/Preview.pdf");
    KXCanvas& middle = *project.canvasAtIndex(1);
    middle.background()->setColor1(kx::Color::srgb(1, 0.9, 0));
    middle.graphs().front()->setRelativeRect({0.5, 0.5, 0.3, 0.3});
    drawn = 0;
    ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
    // Only the middle page changed, so its preview page is the one picture drawn, and the
    // thumbnail from page 0 is taken.
    EXPECT_EQ(drawn, 1);
    const QByteArray incremental = readAll(package + "/QuickLook/Preview.pdf");
    EXPECT_NE(withoutDates(incremental), withoutDates(before));

    // The same renderer set anew: every page drawn.
    ProjectHostDouble again(KXProject::pageRenderer());
    drawn = 0;
    ASSERT_TRUE(project.saveAsProjectToPath(at("Full.vrtp3"), KXSaveOperationSaveTo));
    // A renderer set anew draws all four pictures: the thumbnail and three preview pages.
    EXPECT_EQ(drawn, 4);
    EXPECT_EQ(withoutDates(readAll(at("Full.vrtp3/QuickLook/Preview.pdf"))), withoutDates(incremental));
}

// Without a replacement the Quick Look files come from the page output itself: the thumbnail and the preview
// show the page's own background, a see-through one laid on white as every output shows it (poppler reads
// the preview), and the save leaves the page's preview size as it was.
TEST_F(ProjectTest, QuickLookFilesAreRenderedThroughThePageOutput) {
    KX_REQUIRE_TOOLS("pdftoppm");
    // A see-through fill is shown over white. At 30 % red, green and blue become 255 × 0.7 =
    // 178.5, seen as 178, while red stays 255; at 0 % the page is white.
    const struct {
        const char* name;
        kx::Color fill;
        QColor shown;
    } cases[] = {
        {"opaque", kx::Color::srgb(0, 0.5, 1), QColor(0, 128, 255)},
        {"red at 30 %", kx::Color::srgb(1, 0, 0, 0.3), QColor(255, 178, 178)},
        {"red at 0 %", kx::Color::srgb(1, 0, 0, 0), QColor(255, 255, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KXProject project;
        project.setPageSize(KXSize(3000, 2000, KXSizeUnitPixel, 72));
        KXCanvas& page = *project.canvasAtIndex(0);
        page.background()->setFillType(KXFillTypeColor);
        page.background()->setColorType(KXColorTypeSolid);
        page.background()->setColor1(c.fill);
        const kx::Size previewBefore = page.previewSize();
        const QString package = at(QStringLiteral("%1.vrtp3").arg(QString::fromLatin1(c.name)));
        ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
        const QImage thumbnail(package + QStringLiteral("/QuickLook/Thumbnail.jpg"));
        ASSERT_EQ(thumbnail.size(), QSize(256, 171));
        const QString sheet = at(QStringLiteral("sheet"));
        // At 9 dpi the 450 x 300 pt page becomes a small image about 56 pixels wide; -singlefile
        // writes sheet.png without a page suffix.
        kxtest::runProgram("pdftoppm", {QStringLiteral("-r"), QStringLiteral("9"), QStringLiteral("-singlefile"),
                                        QStringLiteral("-png"), package + QStringLiteral("/QuickLook/Preview.pdf"), sheet});
        const QImage preview(sheet + QStringLiteral(".png"));
        ASSERT_FALSE(preview.isNull());
        // The centres of the 256 x 171 thumbnail and of the rendered preview must match the colour
        // shown, within 6 for JPEG loss.
        for (const QColor& centre : {thumbnail.pixelColor(128, 85), preview.pixelColor(preview.width() / 2, preview.height() / 2)}) {
            EXPECT_NEAR(centre.red(), c.shown.red(), 6);
            EXPECT_NEAR(centre.green(), c.shown.green(), 6);
            EXPECT_NEAR(centre.blue(), c.shown.blue(), 6);
        }
        EXPECT_EQ(page.previewSize(), previewBefore);
    }
}

// A host that answers no renderer leaves the pages to the host installed before it; once the hosts are gone,
// the page output draws them again.
TEST_F(ProjectTest, PagesAreDrawnByTheLastInstalledHostThatAnswersARenderer) {
    int grey = 0;
    KXProject project;
    const QString package = at("P.vrtp3");
    QByteArray greyThumbnail;
    {
        // greyPages answers a renderer while above, installed after it, answers none, so greyPages
        // draws both pictures of this one-page project.
        ProjectHostDouble greyPages([&grey](KXCanvas&, const kx::Size& box) {
            ++grey;
            QImage image(std::max(1, int(box.width)), std::max(1, int(box.height)), QImage::Format_RGB32);
            image.fill(Qt::gray);
            return kx::Image(image);
        });
        ProjectHostDouble above;
        ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
        EXPECT_EQ(grey, 2);  // the thumbnail and the preview's page
        greyThumbnail = readAll(package + "/QuickLook/Thumbnail.jpg");
    }
    // Both hosts are gone once the block ends, so the next save draws through the page output: the
    // grey count stays 0 and the thumbnail differs.
    grey = 0;
    ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
    EXPECT_EQ(grey, 0);
    EXPECT_NE(readAll(package + "/QuickLook/Thumbnail.jpg"), greyThumbnail);
}
