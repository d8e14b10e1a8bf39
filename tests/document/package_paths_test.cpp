// Packages read as the files they hold: a copy reads its own images, clip-art and backgrounds of a moved
// installation are found again by name or listed, and symbolic links inside a package are never followed.
#include "project_test_support.h"

#include "document/package_paths.h"
#include "document/project_image_paths.h"
#include "document/project_info.h"
#include "document/xml_conversion.h"
#include "document/xml_project_paths.h"
#include "model/background.h"
#include "model/frame.h"

#include "support/desktop_double.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QList>

#include <filesystem>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace kxtest;

// Copies a folder tree as "cp -r" does, links copied as links.
void copyTree(const QString& from, const QString& to) {
    std::filesystem::copy(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
}

void symlinkTo(const QString& target, const QString& link) {
    QDir().mkpath(QFileInfo(link).path());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << link.toStdString();
}

QByteArray bytesOfSourceFile(const char* path) {
    QFile file(QString::fromUtf8(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

class PackagePaths : public ProjectTest {
protected:
    // Reading errors are counted, never shown in an alert.
    void SetUp() override {
        ProjectTest::SetUp();
        desktop.answerAlert = [this](const kx::Alert& alert) {
            ++alerts;
            return kx::AlertAnswer{kx::escapeButtonIndex(alert), false};
        };
    }
    kxtest::DesktopDouble desktop;
    std::unique_ptr<KXProject> open(const QString& path) {
        QString error;
        auto project = KXProject::initWithPath(path, &error);
        EXPECT_TRUE(project) << error.toStdString();
        return project;
    }
    int alerts = 0;
};

TEST_F(PackagePaths, ACopiedPackageReadsItsOwnDataWhileTheOriginalStillExists) {
    KXProject project;
    KXCanvas& page = *project.canvasAtIndex(0);
    addPhoto(page, writeImage(at("a.jpg")));
    auto fill = std::make_shared<KXBackground>();
    fill->setFillType(KXFillTypeCustomImage);
    fill->setCustomImagePath(writeImage(at("sky.png")));
    page.setBackground(fill);
    const QString outside = writeImage(at("elsewhere/kept.jpg"));
    ASSERT_TRUE(project.saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationSave));
    copyTree(at("P.vrtp3"), at("Copy.vrtp3"));

    auto copy = open(at("Copy.vrtp3"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(photoPaths(*copy), QStringList{at("Copy.vrtp3/Data/a.jpg")});
    EXPECT_EQ(copy->canvasAtIndex(0)->background()->customImagePath(), at("Copy.vrtp3/Data/sky.png"));
    EXPECT_EQ(copy->path(), at("Copy.vrtp3"));

    // A photo outside any package keeps its path, even when the package holds a file of its name.
    addPhoto(*copy->canvasAtIndex(0), outside);
    ASSERT_TRUE(copy->saveAsProjectToPath(at("Copy.vrtp3"), KXSaveOperationSave));
    ASSERT_TRUE(QFile::copy(at("a.jpg"), at("Copy.vrtp3/Data/kept_.jpg")));
    auto again = open(at("Copy.vrtp3"));
    ASSERT_TRUE(again);
    EXPECT_EQ(photoPaths(*again), (QStringList{at("Copy.vrtp3/Data/a.jpg"), at("Copy.vrtp3/Data/kept.jpg")}));
    EXPECT_TRUE(isInPackageData(at("P.vrtp3/Data/a.jpg")));
    EXPECT_FALSE(isInPackageData(outside));
}

TEST_F(PackagePaths, ResourcesOfAMovedInstallationAreFoundByNameOrListed) {
    const QString oldRes = at("old-install/share/kollage/resources");
    KXProject project;
    KXCanvas& page = *project.canvasAtIndex(0);
    addPhoto(page, oldRes + "/Clipart/Animals/cat.png");   // found again under the new resources
    addPhoto(page, oldRes + "/Clipart/Animals/gnu.png");   // found nowhere
    KXPhoto* framed = addPhoto(page, writeImage(at("a.jpg")));
    framed->setFrame(KXFrame::frameWithName(oldRes + "/Frame/Rustic/Bark.png"));
    auto fill = std::make_shared<KXBackground>();
    fill->setFillType(KXFillTypeImage);
    fill->setImagePath(oldRes + "/Background/Tile/gone.jpg");
    page.setBackground(fill);
    ASSERT_TRUE(project.saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationSave));
    ASSERT_TRUE(project.saveAsTemplateToPath(at("Card.tpl")));
    const QString cat = writeImage(res + "/Clipart/Animals/cat.png");

    auto back = open(at("P.vrtp3"));
    ASSERT_TRUE(back);
    EXPECT_EQ(photoPaths(*back), (QStringList{cat, oldRes + "/Clipart/Animals/gnu.png", at("P.vrtp3/Data/a.jpg")}));
    EXPECT_TRUE(back->missingPhotos().isEmpty());
    EXPECT_EQ(back->missingCliparts(), (QStringList{"gone.jpg", "gnu.png", "Bark.png"}));

    // A template keeps its clip-art (only its photos open empty).
    auto card = open(at("Card.tpl"));
    ASSERT_TRUE(card);
    EXPECT_EQ(photoPaths(*card), (QStringList{cat, oldRes + "/Clipart/Animals/gnu.png", QString()}));
    EXPECT_EQ(card->missingCliparts(), (QStringList{"gone.jpg", "gnu.png", "Bark.png"}));
}

TEST_F(PackagePaths, LinkedFilesInsideAPackageAreRefused) {
    // A package whose archive is a link to another package's archive.
    KXProject project;
    addPhoto(*project.canvasAtIndex(0), writeImage(at("a.jpg")));
    ASSERT_TRUE(project.saveAsProjectToPath(at("Other.vrtp3"), KXSaveOperationSave));
    symlinkTo(at("Other.vrtp3/info.xml"), at("Linked.vrtp3/info.xml"));
    QString error;
    EXPECT_FALSE(KXProject::initWithPath(at("Linked.vrtp3"), &error));
    EXPECT_TRUE(error.contains("symbolic link")) << error.toStdString();
    // A Data folder that is a link is not read from.
    copyTree(at("Other.vrtp3"), at("Moved.vrtp3"));
    QDir(at("Moved.vrtp3/Data")).removeRecursively();
    ASSERT_TRUE(QDir().rename(at("Other.vrtp3"), at("Gone.vrtp3")));
    symlinkTo(at("Gone.vrtp3/Data"), at("Moved.vrtp3/Data"));
    auto moved = open(at("Moved.vrtp3"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->missingPhotos(), QStringList{"a.jpg"});

    // An older package whose project file is a link, or lies in a linked folder.
    writeText(at("templates/real.tpl"), "<root><scenegraph/></root>");
    writeText(at("secret.txt"), "root:x:0:0");
    symlinkTo(at("templates/real.tpl"), at("Old.vrtp/Contents/project.vrtp"));
    symlinkTo(at("secret.txt"), at("Old2.vrtp/Contents/project.vrtp"));
    symlinkTo(at("templates"), at("Old3.vrtp/Contents"));
    writeText(at("templates/inner.vrtp"), "<root><scenegraph/></root>");
    for (const char* package : {"Old.vrtp", "Old2.vrtp", "Old3.vrtp"}) {
        error.clear();
        KXProject target;
        EXPECT_FALSE(target.loadProjectWithPath(at(package), &error)) << package;
        EXPECT_FALSE(error.isEmpty()) << package;
        EXPECT_EQ(target.canvasCount(), 1) << package;
    }
    EXPECT_EQ(alerts, 0) << "refused before anything is parsed";
    EXPECT_TRUE(xmlFilePathFromPath(at("Old.vrtp/Contents")).isNull());

    // A template folder whose template file is a link.
    symlinkTo(at("templates/real.tpl"), at("Linked Template/t.tpl"));
    EXPECT_TRUE(xmlTemplateFileInFolder(at("Linked Template")).isEmpty());
    EXPECT_FALSE(loadXMLTemplateWithPath(at("Linked Template/t.tpl"), nullptr, &error));
}

TEST_F(PackagePaths, APhotoLinkedInsideAnOlderPackageIsNotRead) {
    const QString secret = writeImage(at("private/secret.jpg"));
    writeText(at("Old.vrtp/Contents/project.vrtp"),
              "<root><info Version=\"7\"/><scenegraph ImageSizeX=\"80\" ImageSizeY=\"60\">"
              "<sceneobject Type=\"0\" Image=\"\\own.jpg\"/><sceneobject Type=\"0\" Image=\"\\secret.jpg\"/>"
              "</scenegraph></root>");
    const QString own = writeImage(at("Old.vrtp/Contents/Resources/own.jpg"));
    symlinkTo(secret, at("Old.vrtp/Contents/Resources/secret.jpg"));
    auto project = open(at("Old.vrtp"));
    ASSERT_TRUE(project);
    EXPECT_EQ(photoPaths(*project), (QStringList{own, QString()}));
    EXPECT_EQ(project->missingPhotos(), QStringList{"secret.jpg"});
}

// A file counts as an image by what it holds, whatever its name says; nothing that is not a regular file is
// ever opened for reading (a FIFO would block the reader).
TEST_F(PackagePaths, OnlyFilesThatHoldAPictureCountAsImages) {
    const QString jpeg = writeImage(at("files/photo.jpg"));
    QFile::copy(jpeg, at("files/photo.png.jpng"));
    struct Case {
        const char* name;
        QByteArray bytes;  // written unless the file exists already
        bool image;
    };
    const Case cases[] = {
        {"photo.jpg", {}, true},
        {"photo.png.jpng", {}, true},
        {"named.png", "just some text", false},
        {"drawing.pdf", "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n", true},
        {"drawing.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n", true},
        {"letter.eps", "%!PS-Adobe-3.0\n%%Pages: 2\n", false},
        {"drawing.svg", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>", true},
        {"page.html", "<html><body><svg width=\"8\" height=\"8\"></svg></body></html>", false},
        // A damaged PNG whose text chunk claims nearly two gigabytes: once half a minute in the reader.
        {"stalling.png", bytesOfSourceFile(KX_SOURCE_DIR "/tests/images/fixtures/text_chunk_stall.png"), false},
    };
    for (const Case& c : cases) {
        const QString path = at(QStringLiteral("files/") + c.name);
        if (!QFileInfo::exists(path))
            writeText(path, c.bytes);
        QElapsedTimer clock;  // a guard against a reader that stalls, far above what any case needs
        clock.start();
        EXPECT_EQ(isImageFileByContent(path), c.image) << c.name;
        EXPECT_LT(clock.elapsed(), 1000) << c.name;
    }
    symlinkTo(jpeg, at("files/link.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("files/fifo.jpg")).constData(), 0600), 0);
    QDir().mkpath(at("files/folder.jpg"));
    EXPECT_TRUE(isImageFileByContent(at("files/link.jpg")));
    EXPECT_FALSE(isImageFileByContent(at("files/fifo.jpg")));
    EXPECT_FALSE(isImageFileByContent(at("files/folder.jpg")));
    EXPECT_FALSE(isImageFileByContent(at("files/missing.jpg")));
}

// Every entry below the folder with its kind: "f" a regular file, "d" a folder, "l" a symbolic link, "?" else.
QStringList entriesBelow(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        const char kind = ::lstat(QFile::encodeName(path).constData(), &st) != 0 ? '?'
                          : S_ISLNK(st.st_mode)                                   ? 'l'
                          : S_ISDIR(st.st_mode)                                   ? 'd'
                          : S_ISREG(st.st_mode)                                   ? 'f'
                                                                                  : '?';
        entries << QStringLiteral("%1 %2").arg(QChar::fromLatin1(kind), QDir(folder).relativeFilePath(path));
    }
    entries.sort();
    return entries;
}

// The program runs in another folder for the life of the object.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& folder) : m_kept(QDir::currentPath()) { EXPECT_TRUE(QDir::setCurrent(folder)); }
    ~WorkingFolder() { QDir::setCurrent(m_kept); }

private:
    QString m_kept;
};

// What a package stores is read only inside it: none of the hostile paths below, nor an image the person has
// outside every package, reads or copies a file from outside into the package, whether it is opened and
// saved, saved to a copy or autosaved; each such photo is listed as missing, shows nothing and waits for a
// file of its name in the package's own Data.
TEST_F(PackagePaths, StoredPathsNeverReadNorCopyFilesFromOutsideThePackage) {
    const QString home = at("home");
    writeText(home + "/.ssh/id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    writeText(home + "/notes.txt", "my bank password");
    for (const char* secret : {"/.ssh/id_rsa", "/notes.txt"})
        QFile::setPermissions(home + secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeImage(home + "/Pictures/me.jpg");
    symlinkTo(home + "/notes.txt", home + "/link.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(home + "/fifo.jpg").constData(), 0600), 0);
    {
        KXProject other;
        addPhoto(*other.canvasAtIndex(0), writeImage(at("x.jpg")));
        ASSERT_TRUE(other.saveAsProjectToPath(at("Other.vrtp3"), KXSaveOperationSave));
    }
    const QString outsidePhoto = writeImage(at("photos/beach.jpg"));

    struct Case {
        QString stored;
        QString opensAs;  // empty: missing
    };
    const QString package = at("P.vrtp3");
    const QString own = writeImage(package + "/Data/own.jpg");
    const Case cases[] = {
        {"../../../../../../../../../../../../etc/passwd", {}},
        {".ssh/id_rsa", {}},
        {"Pictures/me.jpg", {}},
        {home + "/notes.txt", {}},
        {home + "/link.jpg", {}},
        {home + "/fifo.jpg", {}},
        {at("Other.vrtp3/info.xml"), {}},
        {at("Other.vrtp3/Data/x.jpg"), {}},
        {"Data/own.jpg", own},            // relative, inside the package
        {outsidePhoto, {}},               // a guessable photo of the person who opens the package
    };
    {
        KXProject stored;
        for (const Case& c : cases)
            addPhoto(*stored.canvasAtIndex(0), c.stored);
        ASSERT_TRUE(stored.saveDataToPath(package + "/info.xml"));
    }

    const WorkingFolder inHome(home);
    auto project = open(package);
    ASSERT_TRUE(project);
    QStringList opened, missing;
    for (const Case& c : cases) {
        opened << (c.opensAs.isEmpty() ? package + "/Data/" + QFileInfo(c.stored).fileName() : c.opensAs);
        if (c.opensAs.isEmpty())
            missing << QFileInfo(c.stored).fileName();
    }
    EXPECT_EQ(photoPaths(*project), opened);
    EXPECT_EQ(project->missingPhotos(), missing);

    const QStringList copied{"d Data", "f Data/own.jpg", "f info.xml"};
    QStringList withQuickLook = copied + QStringList{"d QuickLook", "f QuickLook/Preview.pdf", "f QuickLook/PreviewFingerprints", "f QuickLook/Thumbnail.jpg"};
    withQuickLook.sort();
    ASSERT_TRUE(project->saveAsProjectToPath(at("Copy.vrtp3"), KXSaveOperationSaveTo));
    ASSERT_TRUE(project->saveAsProjectToPath(at("Auto.vrtp3"), KXSaveOperationAutosaveElsewhere));
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
    for (const QString& written : {at("Copy.vrtp3"), package})
        EXPECT_EQ(entriesBelow(written), withQuickLook) << written.toStdString();
    EXPECT_EQ(entriesBelow(at("Auto.vrtp3")), copied);
    QStringList kept = opened;
    EXPECT_EQ(photoPaths(*project), kept);

    // Read again, the refused paths stay refused.
    auto again = open(package);
    ASSERT_TRUE(again);
    EXPECT_EQ(photoPaths(*again), kept);
    EXPECT_EQ(again->missingPhotos(), missing);
}

// A symbolic link inside a package is never followed out of it: neither a "Data" file that links to a private
// photo outside nor a "Data" folder that links to a folder of photos outside brings a copy or a hard link of
// them into the saved package.
TEST_F(PackagePaths, ALinkInsideAPackageIsNeverFollowedOutOfItWhenItIsSaved) {
    const QString secret = writeImage(at("private/secret.jpg"));
    QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeImage(at("album/b.jpg"));
    for (const char* name : {"Linked file.vrtp3", "Linked folder.vrtp3"}) {
        const QString package = at(name);
        KXProject project;
        addPhoto(*project.canvasAtIndex(0), writeImage(package + "/Data/a.jpg"));
        addPhoto(*project.canvasAtIndex(0), package + "/Data/b.jpg");
        ASSERT_TRUE(project.saveDataToPath(package + "/info.xml"));
    }
    ASSERT_TRUE(QFile::remove(at("Linked file.vrtp3/Data/a.jpg")));
    symlinkTo(secret, at("Linked file.vrtp3/Data/a.jpg"));
    QDir(at("Linked folder.vrtp3/Data")).removeRecursively();
    symlinkTo(at("album"), at("Linked folder.vrtp3/Data"));

    for (const char* name : {"Linked file.vrtp3", "Linked folder.vrtp3"}) {
        SCOPED_TRACE(name);
        const QString package = at(name);
        auto project = open(package);
        ASSERT_TRUE(project);
        EXPECT_EQ(project->missingPhotos(), (QStringList{"a.jpg", "b.jpg"}));
        ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
        EXPECT_EQ(entriesBelow(package + "/Data"), QStringList{});
        struct stat st;
        for (const QString& outside : {secret, at("album/b.jpg")}) {
            ASSERT_EQ(::stat(QFile::encodeName(outside).constData(), &st), 0);
            EXPECT_EQ(st.st_nlink, 1u) << outside.toStdString() << " was hard-linked into the package";
        }
    }
}

TEST_F(PackagePaths, APageWithoutAreaIsADamagedArchive) {
    for (const kx::Size size : {kx::Size{0, 600}, kx::Size{800, 0.5}}) {
        KXProject project;
        ASSERT_TRUE(project.saveAsProjectToPath(at("P.vrtp3"), KXSaveOperationSave));
        // A page of that size, as a damaged archive would give it.
        project.canvasAtIndex(0)->pageSize()->setWidth(size.width);
        project.canvasAtIndex(0)->pageSize()->setHeight(size.height);
        ASSERT_EQ(project.canvasAtIndex(0)->pixelSize(), size);
        QString error;
        ASSERT_TRUE(project.saveDataToPath(at("P.vrtp3/info.xml"), &error)) << error.toStdString();
        KXProject target;
        EXPECT_FALSE(target.loadProjectWithPath(at("P.vrtp3"), &error));
        EXPECT_TRUE(error.contains("damaged page")) << error.toStdString();
        EXPECT_EQ(target.canvasCount(), 1);
    }
}

}  // namespace

namespace {

// The pages of a project as export draws them.
QList<QImage> renderedPages(KXProject& project) {
    QList<QImage> pages;
    for (std::int64_t i = 0; i < project.canvasCount(); ++i)
        pages << project.canvasAtIndex(i)->outputImageWithSize({160, 120}).qimage();
    return pages;
}

}  // namespace

// Every path a package stores (a photo's image, its mask, its frame, a page's custom and resource background)
// that leads out of the package (absolute, relative, through a link in "Data", into another package) is read
// by nothing: changing or removing the file it names changes no pixel of the exported pages nor of the
// package's thumbnail, and nothing of it is copied into the package by a save or an autosave.
TEST_F(PackagePaths, AStoredPathLeadingOutOfThePackageReadsNothingFromThere) {
    const QString own = QStringLiteral("own.jpg");
    struct Kind {
        const char* name;
        QString stored;
    };
    const QString secret = at("home/Pictures/secret.png");
    const Kind kinds[] = {
        {"absolute", secret},
        {"relative", "../home/Pictures/secret.png"},
        {"link in Data", "Data/link.png"},
        {"into another package", at("Other.vrtp3/Data/secret.png")},
    };
    enum Role { Photo, Mask, Frame, CustomBackground, ResourceBackground };
    const Role roles[] = {Photo, Mask, Frame, CustomBackground, ResourceBackground};
    const auto paint = [&](const QColor& colour) {
        for (const QString& file : {secret, at("Other.vrtp3/Data/secret.png")}) {
            writeImage(file, 40, 30, colour);
            writeImage(QString(file).replace(".png", ".jpg"), 40, 30, colour);  // a frame's mask beside it
        }
    };
    paint(QColor(0, 255, 0));

    // The hostile package: one page for each kind of path and each place it is stored in.
    const QString hostile = at("Hostile.vrtp3");
    writeImage(hostile + "/Data/" + own, 40, 30, QColor(200, 40, 40));
    symlinkTo(secret, hostile + "/Data/link.png");
    {
        KXProject project;
        project.removeAllCanvasLayers();
        for (const Kind& kind : kinds)
            for (const Role role : roles) {
                auto page = std::make_shared<KXCanvas>();
                project.createNewLayerWithCanvas(page);
                auto fill = std::make_shared<KXBackground>();
                if (role == CustomBackground) {
                    fill->setFillType(KXFillTypeCustomImage);
                    fill->setCustomImagePath(kind.stored);
                } else if (role == ResourceBackground) {
                    fill->setFillType(KXFillTypeImage);
                    fill->setImagePath(kind.stored);
                }
                page->setBackground(fill);
                KXPhoto* photo = addPhoto(*page, role == Photo ? kind.stored : hostile + "/Data/" + own, {0.1, 0.1, 0.8, 0.8});
                if (role == Mask)
                    photo->setMaskName(kind.stored);
                if (role == Frame)
                    photo->setFrame(KXFrame::frameWithName(kind.stored));
            }
        ASSERT_TRUE(project.saveDataToPath(hostile + "/info.xml"));
    }

    struct Seen {
        QList<QImage> pages;
        QImage thumbnail;
    };
    int round = 0;
    const auto openSaveAndDraw = [&]() {
        const QString package = at(QStringLiteral("Received %1.vrtp3").arg(++round));
        std::filesystem::copy(QFile::encodeName(hostile).toStdString(), QFile::encodeName(package).toStdString(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        const WorkingFolder inPictures(at("home/Pictures"));
        auto project = open(package);
        Seen seen;
        if (!project)
            return seen;
        EXPECT_EQ(project->missingPhotos().isEmpty(), false);
        seen.pages = renderedPages(*project);
        EXPECT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
        EXPECT_TRUE(project->saveAsProjectToPath(at(QStringLiteral("Auto %1.vrtp3").arg(round)), KXSaveOperationAutosaveElsewhere));
        seen.thumbnail = QImage(package + "/QuickLook/Thumbnail.jpg");
        EXPECT_FALSE(seen.thumbnail.isNull());
        for (const QString& saved : {package, at(QStringLiteral("Auto %1.vrtp3").arg(round))})
            EXPECT_EQ(filesIn(saved + "/Data"), QStringList{own}) << saved.toStdString();
        // Read again, what was saved draws the same.
        auto again = open(package);
        if (again)
            EXPECT_EQ(renderedPages(*again), seen.pages);
        return seen;
    };

    const Seen first = openSaveAndDraw();
    paint(QColor(0, 0, 255));
    const Seen repainted = openSaveAndDraw();
    for (const QString& file : {secret, QString(secret).replace(".png", ".jpg")})
        ASSERT_TRUE(QFile::remove(file));
    const Seen removed = openSaveAndDraw();

    ASSERT_EQ(first.pages.size(), qsizetype(std::size(kinds) * std::size(roles)));
    for (qsizetype i = 0; i < first.pages.size(); ++i) {
        SCOPED_TRACE(testing::Message() << kinds[i / qsizetype(std::size(roles))].name << ", role " << i % qsizetype(std::size(roles)));
        EXPECT_EQ(repainted.pages.value(i), first.pages[i]);
        EXPECT_EQ(removed.pages.value(i), first.pages[i]);
    }
    EXPECT_EQ(repainted.thumbnail, first.thumbnail);
    EXPECT_EQ(removed.thumbnail, first.thumbnail);
}
