// What a package keeps of the pictures its objects name, on the roads beside the common ones: a fill's own
// picture while the fill shows something else, a hidden fill named like a file of the package, an object added
// from a path an opening refused, a save as or an autosave over a package that holds a file of a waiting
// picture's name, a frame the package holds, the pictures an XML template names by path, an older package's
// photo whose file is gone, and a user template whose picture cannot be stored. Whatever the road, the archive
// written names a file of the package, a reference, or a picture the save listed, and an opening reads nothing
// else.
#include "package_test_support.h"

#include "document/project_data_pass.h"
#include "images/image_cache.h"
#include "model/background.h"
#include "model/frame.h"
#include "model/text/advanced_text.h"
#include "support/damaged_image.h"

#include <QImage>
#include <QPainter>


using namespace kxtest;

// Named, not anonymous: the test suite is also compiled as one unit, beside files of helpers of the same names.
namespace kept_pictures {

const QColor kOwnColor(0, 0, 255);
const QColor kOtherColor(0, 255, 0);

// The colour in the middle of the picture the cache reads for the path; invalid when it reads none.
QColor shownColor(const QString& path) {
    const KXCachePtr cache = path.isEmpty() ? nullptr : KXCacheManager::cacheManager().cacheWithPath(path);
    const kx::Image picture = cache ? cache->originalImage() : kx::Image();
    return picture.isNull() ? QColor() : picture.qimage().pixelColor(picture.width() / 2, picture.height() / 2);
}

bool near(const QColor& shown, const QColor& expected, int tolerance = 16) {
    return shown.isValid() && std::abs(shown.red() - expected.red()) < tolerance &&
           std::abs(shown.green() - expected.green()) < tolerance && std::abs(shown.blue() - expected.blue()) < tolerance;
}

// A shape whose own fill shows the picture, added to the page.
KXShape* addFilledShape(KXCanvas& page, const QString& picture, const kx::Rect& relative = {0.5, 0.5, 0.3, 0.3}) {
    auto shape = std::make_shared<KXShape>();
    shape->setText(nullptr);
    shape->setPhoto(nullptr);
    page.addGraph(shape);
    shape->setRelativeRect(relative);
    shape->setFillEnabled(true);
    shape->background()->setFillType(KXFillTypeCustomImage);
    shape->background()->setImageType(KXImageTypeStretch);
    shape->background()->setCustomImagePath(picture);
    return shape.get();
}

KXShape* shapeAt(const KXProject& project, std::size_t index) {
    const auto& graphs = project.canvasAtIndex(0)->graphs();
    return index < graphs.size() ? dynamic_cast<KXShape*>(graphs[index].get()) : nullptr;
}

// A page of the XML format (version 7) whose custom background and one text's image fill name the pictures.
void writeBackgroundAndTextFill(const QString& file, const QString& background, const QString& textFill) {
    QFile xml(file);
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write(QStringLiteral(R"(<root><info Version="7"/><scenegraph ImageSizeX="800" ImageSizeY="600" Type="2" )"
                             R"(CustomImageType="1" CustomBackgroundImage="%1">)"
                             R"(<sceneobject Type="1" TextString="A" lfFaceName="DejaVu Sans" BoundingBoxRight="100" )"
                             R"(BoundingBoxBottom="50" IsImageFill="1" TextImagePath="%2"/></scenegraph></root>)")
                  .arg(background, textFill)
                  .toUtf8());
}

class PicturesRule : public PackageTest {
protected:
    void SetUp() override {
        PackageTest::SetUp();
        pages.emplace(flatPage);
    }
};

// A fill's own picture stays its own when the fill shows no picture (no fill, a colour, a pattern): the save
// copies it in, the opening reads it there, and a user template made then carries it too.
TEST_F(PicturesRule, AFillsOwnPictureHiddenBeforeTheFirstSaveIsKept) {
    struct Case {
        const char* name;
        std::int32_t fillType;
        bool enabled;
    };
    const Case cases[] = {{"no fill", KXFillTypeColor, false}, {"a colour", KXFillTypeColor, true},
                          {"a pattern", KXFillTypeImage, true}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString orange = writeImage(at(QStringLiteral("%1/Pictures/orange.jpg").arg(++round)), 60, 40, kOwnColor);
        const QString package = at(QStringLiteral("%1/P.vrtp3").arg(round));
        const QString templateFolder = at(QStringLiteral("%1/Mine.tpl").arg(round));
        {
            KXProject project;
            KXShape* shape = addFilledShape(*project.canvasAtIndex(0), orange);
            shape->background()->setFillType(c.fillType);
            shape->setFillEnabled(c.enabled);
            QString error;
            ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
            EXPECT_TRUE(project.photosNotStored().empty());
            EXPECT_EQ(shape->background()->customImagePath(), package + "/Data/orange.jpg");
            ASSERT_TRUE(project.saveAsTemplateToPath(templateFolder, &error)) << error.toStdString();
            EXPECT_TRUE(project.photosNotStored().empty());
        }
        for (const auto& [opened, data] : {std::pair{package, package + "/Data"},
                                           std::pair{templateFolder + "/info.xml", templateFolder + "/Data"}}) {
            auto project = reopen(opened);
            ASSERT_TRUE(project);
            EXPECT_TRUE(project->missingPhotos().isEmpty());
            KXBackground* fill = shapeAt(*project, 0)->background();
            EXPECT_EQ(fill->customImagePath(), data + "/orange.jpg") << opened.toStdString();
            EXPECT_TRUE(near(shownColor(fill->customImagePath()), kOwnColor)) << opened.toStdString();
        }
    }
}

// A hidden fill's picture named like a file the package holds for a photo takes another name, and its path
// names that file, holding its own picture, right after the save and after an opening.
TEST_F(PicturesRule, AHiddenFillNamedLikeAPackageFileKeepsItsOwnPicture) {
    const QString package = at("P.vrtp3");
    {
        KXProject project;
        addPhoto(*project.canvasAtIndex(0), writeImage(at("photos/own.jpg"), 60, 40, kOwnColor));
        ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
    }
    auto project = reopen(package);
    ASSERT_TRUE(project);
    KXShape* shape = addFilledShape(*project->canvasAtIndex(0), writeImage(at("elsewhere/own.jpg"), 30, 30, kOtherColor));
    shape->background()->setFillType(KXFillTypeColor);
    QString error;
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
    const QString fillPath = shape->background()->customImagePath();
    EXPECT_EQ(fillPath, package + "/Data/own_1.jpg");
    EXPECT_TRUE(QFileInfo(fillPath).isFile());
    EXPECT_TRUE(near(shownColor(package + "/Data/own_1.jpg"), kOtherColor));
    project.reset();
    project = reopen(package);
    ASSERT_TRUE(project);
    EXPECT_TRUE(near(shownColor(shapeAt(*project, 1)->background()->customImagePath()), kOtherColor));
    EXPECT_TRUE(near(shownColor(shapeAt(*project, 0)->photo()->imagePath()), kOwnColor));
}

// A photo saved while its file was gone, whose file is back where it was when the project is opened again:
// the opening refuses that path for the photo it read, but an object the person adds from the file (or a photo
// given that picture) is a picture like any other, stored by the next save and shown after an opening.
TEST_F(PicturesRule, AnObjectGivenAFileRefusedAtTheOpeningIsStored) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "a photo's picture replaced by the file" : "a new photo of the file");
        const QString drive = at(QStringLiteral("%1/usb").arg(replace));
        const QString package = at(QStringLiteral("%1/P.vrtp3").arg(replace));
        {
            KXProject project;
            {
                const KXPhoto::DeferredDecoding notShown;
                addPhoto(*project.canvasAtIndex(0), writeImage(drive + "/a.jpg", 60, 40, kOwnColor));
            }
            if (replace)
                addPhoto(*project.canvasAtIndex(0), writeImage(at(QStringLiteral("%1/b.jpg").arg(replace)), 20, 20, kOtherColor),
                         {0.5, 0.5, 0.3, 0.3});
            ASSERT_TRUE(QFile::remove(drive + "/a.jpg"));
            ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
            ASSERT_EQ(project.photosNotStored().size(), 1u);
        }
        writeImage(drive + "/a.jpg", 60, 40, kOwnColor);
        auto project = reopen(package);
        ASSERT_TRUE(project);
        ASSERT_EQ(project->missingPhotos(), QStringList{"a.jpg"});
        KXPhoto* given = replace ? shapeAt(*project, 1)->photo() : addPhoto(*project->canvasAtIndex(0), drive + "/a.jpg");
        given->setImagePath(drive + "/a.jpg");
        ASSERT_TRUE(near(shownColor(given->imagePath()), kOwnColor)) << "it shows";
        QString error;
        ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
        EXPECT_TRUE(QFileInfo(given->imagePath()).isFile()) << given->imagePath().toStdString();
        EXPECT_TRUE(given->imagePath().startsWith(package + "/Data/"));
        ASSERT_EQ(project->photosNotStored().size(), 1u) << "only the photo read waiting still waits";
        EXPECT_EQ(project->photosNotStored()[0].path, package + "/Data/a.jpg");

        project.reset();
        project = reopen(package);
        ASSERT_TRUE(project);
        EXPECT_TRUE(near(shownColor(shapeAt(*project, 1)->photo()->imagePath()), kOwnColor));
        EXPECT_FALSE(shownColor(shapeAt(*project, 0)->photo()->imagePath()).isValid()) << "the photo read waiting still waits";
    }
}

// A photo that waits on its name (its file gone, nothing of it held) never takes a file of another package of
// that name: not of the package a save as or a save to replaces, nor of an old autosave in the slot an
// autosave writes. It stays missing, and the save says so.
TEST_F(PicturesRule, AWaitingPhotoNeverTakesAnotherPackagesFileOfItsName) {
    struct Case {
        const char* name;
        KXSaveOperation operation;
    };
    const Case cases[] = {{"save as", KXSaveOperationSaveAs},
                          {"save to", KXSaveOperationSaveTo},
                          {"autosave", KXSaveOperationAutosaveElsewhere}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        const QString other = at(QStringLiteral("%1/Q.vrtp3").arg(round));
        {
            KXProject holder;
            addPhoto(*holder.canvasAtIndex(0), writeImage(at(QStringLiteral("%1/theirs/a.jpg").arg(round)), 30, 30, kOtherColor));
            ASSERT_TRUE(holder.saveAsProjectToPath(other, KXSaveOperationSave));
            ASSERT_TRUE(QFileInfo(other + "/Data/a.jpg").isFile());
        }
        KXProject project;
        {
            const KXPhoto::DeferredDecoding notShown;
            addPhoto(*project.canvasAtIndex(0), writeImage(at(QStringLiteral("%1/mine/a.jpg").arg(round)), 60, 40, kOwnColor));
        }
        ASSERT_TRUE(QFile::remove(at(QStringLiteral("%1/mine/a.jpg").arg(round))));
        QString error;
        ASSERT_TRUE(project.saveAsProjectToPath(other, c.operation, &error)) << error.toStdString();
        ASSERT_EQ(project.photosNotStored().size(), 1u);
        EXPECT_TRUE(project.photosNotStored()[0].fileMissing);
        EXPECT_FALSE(QFileInfo::exists(other + "/Data/a.jpg")) << "the other package's file is not taken";

        auto reopened = reopen(other);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->missingPhotos(), QStringList{"a.jpg"});
        EXPECT_FALSE(shownColor(shapeAt(*reopened, 0)->photo()->imagePath()).isValid());
    }
}

// A second save to a package that another program wrote anew in between (its "Data" holding a file of the
// name the first save gave a picture) stores the picture again: it never takes that file for its own copy.
TEST_F(PicturesRule, ASaveAgainToAPackageWrittenAnewInBetweenStoresItsOwnPicture) {
    const QString other = at("Q.vrtp3");
    KXProject project;
    addPhoto(*project.canvasAtIndex(0), writeImage(at("mine/a.jpg"), 60, 40, kOwnColor));
    for (const KXSaveOperation operation : {KXSaveOperationSaveTo, KXSaveOperationSaveTo, KXSaveOperationSaveAs}) {
        SCOPED_TRACE(int(operation));
        QString error;
        ASSERT_TRUE(project.saveAsProjectToPath(other, operation, &error)) << error.toStdString();
        const QImage stored(other + "/Data/a.jpg");
        EXPECT_TRUE(!stored.isNull() && near(stored.pixelColor(stored.width() / 2, stored.height() / 2), kOwnColor));
        // Another project is saved over it, with a picture of the same name.
        QDir(other).removeRecursively();
        KXProject holder;
        addPhoto(*holder.canvasAtIndex(0), writeImage(at("theirs/a.jpg"), 30, 30, kOtherColor));
        ASSERT_TRUE(holder.saveAsProjectToPath(other, KXSaveOperationSave));
    }
}

// A single-image frame the package holds (with its grey mask, or its margins) stays in "Data" through every
// save, as does one the person took from elsewhere, which the save copies in with the files beside it.
TEST_F(PicturesRule, AFrameThePackageHoldsOrOneFromElsewhereIsKeptWithItsFiles) {
    struct Case {
        const char* name;
        const char* companion;  // the file the frame finds beside it
        bool inPackage;
    };
    const Case cases[] = {{"in Data with its mask", "jpg", true},
                          {"in Data with its margins", "frm", true},
                          {"from elsewhere with its mask", "jpg", false}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString package = at(QStringLiteral("%1/P.vrtp3").arg(++round));
        const QString folder = c.inPackage ? package + "/Data" : at(QStringLiteral("%1/frames").arg(round));
        {
            KXProject project;
            KXPhoto* photo = addPhoto(*project.canvasAtIndex(0), writeImage(at(QStringLiteral("%1/photo.jpg").arg(round))));
            ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
            writeImage(folder + "/myframe.png", 50, 50, kOtherColor);
            if (QLatin1String(c.companion) == QLatin1String("jpg")) {
                writeImage(folder + "/myframe.jpg", 50, 50, Qt::black);
            } else {
                QFile margins(folder + "/myframe.frm");
                ASSERT_TRUE(margins.open(QIODevice::WriteOnly));
                margins.write(R"(<Frame MarginLeft="5" MarginRight="6" MarginTop="7" MarginBottom="8"/>)");
            }
            photo->setFrame(KXFrame::frameWithName(folder + "/myframe.png"));
            photo->setFrameEnabled(true);
            // As an earlier version stored it, or as the person chose it.
            if (c.inPackage)
                ASSERT_TRUE(project.saveDataToPath(package + "/info.xml"));
            else
                ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
        }
        auto project = reopen(package);
        ASSERT_TRUE(project);
        ASSERT_EQ(project->missingCliparts(), QStringList());
        QString error;
        ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
        EXPECT_TRUE(project->photosNotStored().empty());
        EXPECT_TRUE(QFileInfo(package + "/Data/myframe.png").isFile());
        EXPECT_TRUE(QFileInfo(package + "/Data/myframe." + QLatin1String(c.companion)).isFile());
        project.reset();
        project = reopen(package);
        ASSERT_TRUE(project);
        EXPECT_EQ(project->missingCliparts(), QStringList());
        const std::shared_ptr<KXFrame>& frame = shapeAt(*project, 0)->photo()->frame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->name(), package + "/Data/myframe.png");
        EXPECT_FALSE(frame->frameImage().isNull());
        if (QLatin1String(c.companion) == QLatin1String("jpg"))
            EXPECT_FALSE(frame->frameMaskImage().isNull());
        else
            EXPECT_TRUE(frame->hasMargin());
    }
}

// A frame whose image is gone but whose mask is there draws with its mask (its photo shows only through the
// mask's opening): the save lists the frame and carries the mask under its name, so that an opening draws it
// the same, into the same package and into another.
TEST_F(PicturesRule, AFrameWithoutItsImageKeepsItsMaskThroughASave) {
    for (const KXSaveOperation operation : {KXSaveOperationSave, KXSaveOperationSaveAs}) {
        SCOPED_TRACE(operation == KXSaveOperationSave ? "save" : "save as");
        const QString package = at(QStringLiteral("%1/P.vrtp3").arg(operation));
        const QString target = operation == KXSaveOperationSave ? package : at(QStringLiteral("%1/Q.vrtp3").arg(operation));
        {
            KXProject project;
            KXPhoto* photo = addPhoto(*project.canvasAtIndex(0), writeImage(at(QStringLiteral("%1/photo.jpg").arg(operation)), 60, 60, kOtherColor),
                                      {0.2, 0.2, 0.6, 0.6});
            const QString frames = at(QStringLiteral("%1/frames").arg(operation));
            writeImage(frames + "/myframe.png", 50, 50, kOwnColor);
            QImage mask(50, 50, QImage::Format_RGB32);
            mask.fill(Qt::black);
            QPainter(&mask).fillRect(20, 20, 10, 10, Qt::white);
            ASSERT_TRUE(mask.save(frames + "/myframe.jpg", nullptr, 100));
            photo->setFrame(KXFrame::frameWithName(frames + "/myframe.png"));
            photo->setFrameEnabled(true);
            ASSERT_TRUE(project.saveAsProjectToPath(package, KXSaveOperationSave));
        }
        ASSERT_TRUE(QFile::remove(package + "/Data/myframe.png"));
        auto project = reopen(package);
        ASSERT_TRUE(project);
        const auto corner = [](KXProject& p) { return p.canvasAtIndex(0)->outputImageWithSize({200, 150}).qimage().pixelColor(50, 40); };
        const QColor before = corner(*project);
        QString error;
        ASSERT_TRUE(project->saveAsProjectToPath(target, operation, &error)) << error.toStdString();
        ASSERT_EQ(project->photosNotStored().size(), 1u);
        EXPECT_EQ(QFileInfo(project->photosNotStored()[0].path).fileName(), "myframe.png");
        EXPECT_TRUE(QFileInfo(target + "/Data/myframe.jpg").isFile()) << "the mask travels under the frame's name";
        project.reset();
        project = reopen(target);
        ASSERT_TRUE(project);
        ASSERT_TRUE(shapeAt(*project, 0)->photo()->frame());
        EXPECT_FALSE(shapeAt(*project, 0)->photo()->frame()->frameMaskImage().isNull());
        const QColor after = corner(*project);
        EXPECT_TRUE(near(after, before, 4)) << before.name().toStdString() << " became " << after.name().toStdString();
    }
}

// An XML template (or an older project) reads the pictures it names by path only inside its own folder or
// among the application's resources, as a package does: a custom background or a text's image fill that names
// a file elsewhere on the disk is listed as missing, never drawn, and no save copies it into a package.
TEST_F(PicturesRule, AnXMLTemplateReadsNoPictureOutsideItsFolder) {
    const QString secret = writeImage(at("home/secret.png"), 20, 20, kOwnColor);
    const QString pattern = writeImage(at("home/pattern.png"), 20, 20, kOwnColor);
    struct Case {
        const char* name;
        QString background;  // CustomBackgroundImage
        bool read;
    };
    const QString folder = at("Card");
    const Case cases[] = {{"a file elsewhere", secret, false},
                          {"a file of the template's folder", QStringLiteral("bg.png"), true},
                          {"elsewhere, shipped beside the template", QStringLiteral("/Users/maker/Card/bg.png"), true}};
    writeImage(folder + "/bg.png", 20, 20, kOtherColor);
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folder + QStringLiteral("/card%1.tpl").arg(++round);
        writeBackgroundAndTextFill(file, c.background, pattern);
        auto project = reopen(file);
        ASSERT_TRUE(project);
        const QString background = project->canvasAtIndex(0)->background()->customImagePath();
        auto* text = dynamic_cast<KXAdvancedText*>(shapeAt(*project, 0)->text());
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->background()->imagePath().isEmpty()) << "a text's image fill elsewhere is never read";
        EXPECT_TRUE(project->missingCliparts().contains("pattern.png"));
        if (c.read) {
            EXPECT_EQ(background, folder + "/bg.png");
        } else {
            EXPECT_NE(background, secret);
            EXPECT_TRUE(project->missingPhotos().contains("secret.png"));
        }
        const QString package = at(QStringLiteral("saved%1.vrtp3").arg(round));
        ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave));
        EXPECT_EQ(QFileInfo::exists(package + "/Data/secret.png"), false);
        EXPECT_EQ(QFileInfo::exists(package + "/Data/bg.png"), c.read);
    }
}

// An older project reads its custom background where it reads its photos: among its pictures inside the
// package (version 7) or in the folder beside it (version 4), by the path it stores when that leads there on
// this machine, else by its name there when it was written on another. Nothing is listed, and a save keeps
// the background in the package.
TEST_F(PicturesRule, AnOlderProjectsBackgroundIsReadWhereItsPhotosAre) {
    struct Case {
        const char* name;
        int version;
        bool sameMachine;
    };
    const Case cases[] = {{"version 7, this machine", 7, true},
                          {"version 7, another machine", 7, false},
                          {"version 4, this machine", 4, true},
                          {"version 4, another machine", 4, false}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString work = at(QStringLiteral("%1").arg(++round));
        const QString package = work + "/Old.vrtp";
        const QString pictures = c.version >= 5 ? package + "/Contents/Resources" : work + "/Old-KX";
        const QString written = c.version >= 5 ? QStringLiteral("/Users/maker/Old.vrtp/Contents/Resources")
                                               : QStringLiteral("/Users/maker/Old-KX");
        const QString background = writeImage(pictures + "/bg.png", 40, 30, kOwnColor);
        writeImage(pictures + "/a.jpg", 40, 30, kOtherColor);
        QDir().mkpath(package + "/Contents");
        QFile xml(package + "/Contents/page.vrtp");
        ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
        xml.write(QStringLiteral(R"(<root><info Version="%1"/><scenegraph ImageSizeX="800" ImageSizeY="600" Type="2" )"
                                 R"(CustomImageType="1" CustomBackgroundImage="%2"><sceneobject Type="0" Image="%3" )"
                                 R"(BoundingBoxLeft="200" BoundingBoxTop="150" BoundingBoxRight="600" BoundingBoxBottom="450"/>)"
                                 R"(</scenegraph></root>)")
                      .arg(c.version)
                      .arg((c.sameMachine ? pictures : written) + "/bg.png", c.version >= 5 ? "a.jpg" : "\\a.jpg")
                      .toUtf8());
        xml.close();
        auto project = reopen(package);
        ASSERT_TRUE(project);
        EXPECT_EQ(project->missingPhotos(), QStringList());
        EXPECT_EQ(shapeAt(*project, 0)->photo()->imagePath(), pictures + "/a.jpg");
        EXPECT_EQ(project->canvasAtIndex(0)->background()->customImagePath(), background);
        const QString saved = work + "/New.vrtp3";
        ASSERT_TRUE(project->saveAsProjectToPath(saved, KXSaveOperationSave));
        EXPECT_TRUE(project->photosNotStored().empty());
        project.reset();
        project = reopen(saved);
        ASSERT_TRUE(project);
        EXPECT_EQ(project->missingPhotos(), QStringList());
        EXPECT_TRUE(near(shownColor(project->canvasAtIndex(0)->background()->customImagePath()), kOwnColor));
    }
}

// An older project's custom background and a text's image fill that name the same picture among the
// application's resources answer alike: a picture the resources hold as a link is read where it is by both,
// and one reached through a folder linked among the resources is read by neither, each listed missing.
TEST_F(PicturesRule, AnOlderProjectsBackgroundAndTextFillReadALinkAmongTheResourcesAlike) {
    const QString elsewhere = writeImage(at("elsewhere/sky.png"), 20, 20, kOwnColor);
    writeImage(at("elsewhere/shapes/star.png"), 20, 20, kOwnColor);
    QDir().mkpath(res + "/Background/Tile");
    ASSERT_TRUE(QFile::link(elsewhere, res + "/Background/Tile/sky.png"));
    ASSERT_TRUE(QFile::link(at("elsewhere/shapes"), res + "/Background/Shapes"));
    struct Case {
        const char* name;
        QString picture;
        bool read;
    };
    const Case cases[] = {{"a picture linked among the resources", res + "/Background/Tile/sky.png", true},
                          {"a picture of a folder linked there", res + "/Background/Shapes/star.png", false}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString package = at(QStringLiteral("%1/Old.vrtp").arg(++round));
        QDir().mkpath(package + "/Contents/Resources");
        writeBackgroundAndTextFill(package + "/Contents/page.vrtp", c.picture, c.picture);
        auto project = reopen(package);
        ASSERT_TRUE(project);
        const QString background = project->canvasAtIndex(0)->background()->customImagePath();
        auto* text = dynamic_cast<KXAdvancedText*>(shapeAt(*project, 0)->text());
        ASSERT_TRUE(text);
        const QString fill = text->background()->imagePath();
        const QString name = QFileInfo(c.picture).fileName();
        EXPECT_EQ(background, c.read ? c.picture : QString());
        EXPECT_EQ(fill, c.read ? c.picture : QString());
        EXPECT_EQ(project->missingPhotos().contains(name), !c.read) << "the background";
        EXPECT_EQ(project->missingCliparts().contains(name), !c.read) << "the text's fill";
        if (c.read)
            EXPECT_TRUE(near(shownColor(background), kOwnColor));
    }
}

// An older package's photo whose file is gone draws the same on output before and after a save and an
// opening: its frame and border around nothing, as any photo without its picture.
TEST_F(PicturesRule, AnOlderPackagesMissingPhotoDrawsAlikeBeforeAndAfterASave) {
    const QString package = at("Old.vrtp");
    QDir().mkpath(package + "/Contents/Resources");
    QFile xml(package + "/Contents/page.vrtp");
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write(R"(<root><info Version="7"/><scenegraph ImageSizeX="800" ImageSizeY="600" Type="0" FillColor="16777215">)"
              R"(<sceneobject Type="0" Image="gone.jpg" BoundingBoxLeft="200" BoundingBoxTop="150" BoundingBoxRight="600" )"
              R"(BoundingBoxBottom="450" Transparent="1"/></scenegraph></root>)");
    xml.close();
    const auto centre = [](KXProject& project) {
        const QImage page = project.canvasAtIndex(0)->outputImageWithSize({160, 120}).qimage();
        return page.pixelColor(page.width() / 2, page.height() / 2);
    };
    auto project = reopen(package);
    ASSERT_TRUE(project);
    ASSERT_EQ(project->missingPhotos(), QStringList{"gone.jpg"});
    const QColor before = centre(*project);
    QString error;
    ASSERT_TRUE(project->saveAsProjectToPath(package, KXSaveOperationSave, &error)) << error.toStdString();
    ASSERT_EQ(project->photosNotStored().size(), 1u);
    EXPECT_TRUE(near(centre(*project), before, 4)) << "as the save left it";
    project.reset();
    project = reopen(package);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->missingPhotos(), QStringList{"gone.jpg"});
    const QColor after = centre(*project);
    EXPECT_TRUE(near(after, before, 4)) << before.name().toStdString() << " became " << after.name().toStdString();
}

// A user template whose fill picture cannot be stored (a picture beyond what the program decodes) says so,
// and names no picture its folder does not hold; a template whose "info.xml" is a link to a file elsewhere is
// not read, as a package whose archive is a link is not.
TEST_F(PicturesRule, AUserTemplateSaysWhatItCouldNotStoreAndReadsNoLinkedArchive) {
    const QString huge = at("home/huge.png");
    QFile file(huge);
    QDir().mkpath(at("home"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngOfSize(20000, 20000));
    file.close();
    const QString templateFolder = at("My Templates/Big.tpl");
    QDir().mkpath(at("My Templates"));
    {
        KXProject project;
        addFilledShape(*project.canvasAtIndex(0), huge);
        QString error;
        ASSERT_TRUE(project.saveAsTemplateToPath(templateFolder, &error)) << error.toStdString();
        ASSERT_EQ(project.photosNotStored().size(), 1u) << "the template save names the picture";
        EXPECT_EQ(project.photosNotStored()[0].path, huge);
        EXPECT_FALSE(project.photosNotStored()[0].fileMissing);
    }
    auto made = reopen(templateFolder + "/info.xml");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->missingPhotos(), QStringList{"huge.png"});

    // The archive of another package, linked in as the template's.
    const QString elsewhere = at("elsewhere/P.vrtp3");
    {
        KXProject project;
        addPhoto(*project.canvasAtIndex(0), writeImage(at("elsewhere/a.jpg")));
        ASSERT_TRUE(project.saveAsProjectToPath(elsewhere, KXSaveOperationSave));
    }
    const QString linked = at("My Templates/Linked.tpl");
    QDir().mkpath(linked);
    ASSERT_TRUE(QFile::link(elsewhere + "/info.xml", linked + "/info.xml"));
    QString error;
    EXPECT_FALSE(KXProject::initWithPath(linked + "/info.xml", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(KXProject::initWithPath(linked, &error));
}

}  // namespace kept_pictures
