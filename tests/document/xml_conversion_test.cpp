/*
 * Checks how KXXMLConverter turns parsed template and project XML into canvases, and how the
 * loaders find and reject files. The fixture writes small images into a temporary folder and hands
 * the converter a lookup that answers only for those images, logging each query. Each test builds
 * XML, converts it through convert or only, and then checks the shapes, texts, calendars,
 * backgrounds and page sizes that come out. Sizes are given in pixels of the XML page. Expected
 * rectangles are fractions of that page, measured from its bottom edge.
 */
#include "reader_support.h"

#include "document/project_info.h"
#include "document/xml_conversion.h"
#include "images/color_utilities.h"
#include "images/image_effect_manager.h"
#include "model/background.h"
#include "model/calendar.h"
#include "model/canvas.h"
#include "model/frame.h"
#include "model/page_size.h"
#include "model/page_size_manager.h"
#include "model/photo.h"
#include "model/shadow.h"
#include "model/shape.h"
#include "model/stroke.h"
#include "platform/foundation/bundle.h"
#include "model/text/advanced_text.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>

#include <climits>
#include <map>
#include <numbers>

namespace {

// Converts XML text with a lookup that knows a few resources, recording every lookup it answers.
class XMLConversion : public ReaderTest {
protected:
    // Points the bundle at the source tree's resources for the effect catalogue. It then writes
    // six images into category folders, keyed by lower-cased file name. The lookup depends on both
    // the key and the folder path.
    void SetUp() override {
        ReaderTest::SetUp();
        // Every path below lives in this folder, so setup stops at once if it could not be made.
        ASSERT_TRUE(dir.isValid());
        // The effect catalogue reads the application's own effect files.
        kx::Bundle::setMainResourcePath(QStringLiteral(KX_SOURCE_DIR "/resources"));
        // The folder under each category (Stretch, Tile, Other, Circle, Classic) stays part of the
        // path the converter receives. The background test expects image types to follow it.
        for (const char* file : {"Background/Stretch/sky.jpg", "Background/Tile/dots.jpg", "Background/Other/wood.jpg",
                                 "Clipart/Fun/star.png", "Mask/Circle/circle.jpg", "Frame/Classic/gold.png"})
            resources[QFileInfo(QString::fromLatin1(file)).fileName().toLower()] =
                writeImage(QString::fromLatin1(file));
    }
    void TearDown() override {
        // Clearing the path after each test keeps the source resource folder from reaching other
        // suites run in the same process.
        kx::Bundle::setMainResourcePath({});
        ReaderTest::TearDown();
    }

    // Writes a one-colour 16 x 12 image and returns its absolute path; the tests only compare
    // paths, never pixels. Parent folders are made first because QImage::save does not create
    // them.
    QString writeImage(const QString& relative) {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Writes raw bytes, for XML files and for files that are not images, making parent folders
    // first. A failed open is reported and the write is skipped.
    QString writeFile(const QString& relative, const QByteArray& data) {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }

    // Each query is logged in asked as "category/name". The name's folders are dropped and it is
    // matched in lower case against resources. A hit counts only if the stored path holds the
    // category as a folder. Example: ("sky.jpg", "Background") yields
    // .../Background/Stretch/sky.jpg, while ("sky.jpg", "Mask") yields an empty string.
    KXResourceLookup lookup() {
        return [this](const QString& name, const QString& category) {
            asked << category + u'/' + name;
            const auto it = resources.find(QFileInfo(name).fileName().toLower());
            return it != resources.end() && it->second.contains(u'/' + category + u'/') ? it->second : QString();
        };
    }

    // Parses through the base fixture's reader. On a parse failure it reports lastError and
    // returns no pages, so callers' size assertions fail instead of crashing.
    std::vector<std::shared_ptr<KXCanvas>> convert(const QByteArray& xml, std::int32_t type = KXXMLSourceTemplate,
                                                   const QString& dataPath = {}) {
        const auto info = read(xml);
        EXPECT_TRUE(info) << lastError.toStdString();
        if (!info)
            return {};
        KXXMLConverter converter(lookup());
        auto pages = converter.applyCollageInfo(*info, type, dataPath);
        // Overwritten on every call, so missing only ever holds the report of the latest
        // conversion.
        missing = converter.missingResources();
        return pages;
    }

    // The only object of a one-page file of the version, on an 800 x 600 pixel page (landscape: a page that is
    // not landscape takes its longer side upright).
    template <typename T>
    std::shared_ptr<T> only(const QByteArray& object, int version = 7, std::int32_t type = KXXMLSourceTemplate,
                            const QString& dataPath = {}) {
        // Wraps the object in a file with a version element and a single 800 x 600 scenegraph at
        // 72 DPI. Every expected fraction in the tests is against that size.
        const auto pages = convert("<root><info Version=\"" + QByteArray::number(version) +
                                       "\"/><scenegraph ImageSizeX=\"800\" ImageSizeY=\"600\" "
                                       "BackDPI=\"72\" Landscape=\"1\">" +
                                       object + "</scenegraph></root>",
                                   type, dataPath);
        // Null when the file gave anything other than one page holding one graph. The cast below
        // also gives null when the graph is not a T, so callers assert on the result before using
        // it.
        if (pages.size() != 1 || pages[0]->graphCount() != 1)
            return nullptr;
        return std::dynamic_pointer_cast<T>(pages[0]->graphAtIndex(0));
    }

    // Temporary folder holding every written file; it is removed when the fixture is destroyed.
    QTemporaryDir dir;
    // Lower-cased file name to absolute path of each image written in SetUp.
    std::map<QString, QString> resources;
    // Every query the lookup received, in order.
    QStringList asked;
    // Names the latest conversion could not resolve, in "category/name" form.
    QStringList missing;
};

// Compares all four fields within 1e-4, labelling failures with what.
void expectRect(const kx::Rect& r, double x, double y, double w, double h, const std::string& what) {
    EXPECT_NEAR(r.origin.x, x, 1e-4) << what;
    EXPECT_NEAR(r.origin.y, y, 1e-4) << what;
    EXPECT_NEAR(r.size.width, w, 1e-4) << what;
    EXPECT_NEAR(r.size.height, h, 1e-4) << what;
}

// A box becomes fractions of the 800 x 600 page with y measured from the bottom: x = left/800, w =
// (right-left)/800, y = (600-bottom)/600. For the first case that gives x = 100/800 = 0.125, w =
// 200/800 = 0.25, h = 200/600 and y = 350/600 = 0.58333. Degrees become radians subtracted from a
// full turn: 90 gives 2π-π/2 = 3π/2, no angle gives 2π, -45 gives 2π+π/4 and 180 gives π.
TEST_F(XMLConversion, BoxesBecomeRelativeRectanglesAndAnglesTurnTheOtherWay) {
    struct Case {
        const char* attributes;
        double x, y, w, h, angle, opacity;
    };
    const double pi = std::numbers::pi;
    // In the last case Transparent="3" yields opacity 1, so opacity is capped at 1. Its box,
    // 80..160 across and 540..600 down, becomes (0.1, 0, 0.1, 0.1) because its bottom is the
    // page's bottom.
    const Case cases[] = {
        // Every attribute is read, present or not: without "Transparent" the opacity is 0.
        {R"(BoundingBoxLeft="100" BoundingBoxTop="50" BoundingBoxRight="300" BoundingBoxBottom="250" Angle="90")",
         0.125, 0.583333, 0.25, 0.333333, 3 * pi / 2, 0},
        {R"(BoundingBoxLeft="0" BoundingBoxTop="0" BoundingBoxRight="800" BoundingBoxBottom="600" Transparent="0.25")",
         0, 0, 1, 1, 2 * pi, 0.25},
        {R"(BoundingBoxLeft="400" BoundingBoxTop="300" BoundingBoxRight="800" BoundingBoxBottom="600" Angle="-45" Transparent="1")",
         0.5, 0, 0.5, 0.5, 2 * pi + pi / 4, 1},
        {R"(BoundingBoxLeft="80" BoundingBoxTop="540" BoundingBoxRight="160" BoundingBoxBottom="600" Angle="180" Transparent="3")",
         0.1, 0, 0.1, 0.1, pi, 1},
    };
    for (const Case& c : cases) {
        const auto photo = only<KXShape>("<sceneobject Type=\"0\" " + QByteArray(c.attributes) + "/>");
        ASSERT_TRUE(photo) << c.attributes;
        expectRect(photo->relativeRect(), c.x, c.y, c.w, c.h, c.attributes);
        EXPECT_NEAR(photo->angle(), c.angle, 1e-5) << c.attributes;
        EXPECT_DOUBLE_EQ(photo->opacity(), c.opacity) << c.attributes;
    }
}

// The crop turns into a rectangle from the bottom. Left 0.1 and right 0.8 give x 0.1 and width
// 0.7; bottom 0.2 gives y, and top minus bottom, 0.9-0.2, gives height 0.7.
TEST_F(XMLConversion, PhotosTakeCornerRadiusShadowCropAndAPresetBorder) {
    const auto shape = only<KXShape>(
        R"(<sceneobject Type="0" Image="a.jpg" RoundWidth="4" EnableShadow="1"
        ShadowColor="255" ShadowAlpha="50" ShadowSmooth="7" ShadowAngle="45" ShadowOffsetX="9" PhotoRotation="12.7"
        CropLeft="0.1" CropTop="0.9" CropRight="0.8" CropBottom="0.2" EnableMask="0" EnableFrame="0"/>)");
    ASSERT_TRUE(shape);
    KXPhoto* photo = shape->photo();
    ASSERT_TRUE(photo);
    EXPECT_EQ(shape->text(), nullptr);
    // RoundWidth 4 is expected to come out as a radius of 20.
    EXPECT_EQ(photo->roundCornerRadius(), 20);
    // A photo rotation of 12.7 is truncated to 12, not rounded to 13.
    EXPECT_EQ(photo->photoRotation(), 12);
    expectRect(photo->cropRect(), 0.1, 0.2, 0.7, 0.7, "crop");
    EXPECT_TRUE(photo->imagePath().isEmpty()) << "a template's photo frames stay empty";
    EXPECT_FALSE(photo->isMaskEnabled());
    EXPECT_FALSE(photo->isFrameEnabled());
    EXPECT_TRUE(shape->isShadowEnabled());
    // ShadowAlpha 50 reads as 0.5, a percentage. ShadowColor 255 comes out as full red.
    EXPECT_NEAR(shape->shadow()->color().alpha(), 0.5,
                1.0 / 255);  // stored as an 8-bit packed colour
    EXPECT_NEAR(shape->shadow()->color().red(), 1, 1e-6);
    EXPECT_DOUBLE_EQ(shape->shadow()->blur(), 7);
    EXPECT_DOUBLE_EQ(shape->shadow()->angle(), 45);
    EXPECT_DOUBLE_EQ(shape->shadow()->offset(), 9);
    // No border asked for: off, preset to white of width 3.
    EXPECT_FALSE(shape->isStrokeEnabled());
    EXPECT_EQ(shape->stroke()->t_color(), rgbaFromNSColor(kx::Color::srgb(1, 1, 1, 1)));
    EXPECT_DOUBLE_EQ(shape->stroke()->width(), 3);

    // A shadow alpha out of range is clamped to a colour's range.
    for (const auto& [alpha, expected] : std::vector<std::pair<QByteArray, double>>{{"250", 1}, {"-20", 0}, {"0", 0}}) {
        const auto s = only<KXShape>("<sceneobject Type=\"0\" ShadowAlpha=\"" + alpha + "\"/>");
        ASSERT_TRUE(s);
        EXPECT_DOUBLE_EQ(s->shadow()->color().alpha(), expected) << alpha.constData();
    }
}

// Only version 7 reads a mask name; version 6 enables the mask but leaves its name empty.
// BorderType 1 picks a frame image and 0 a colour border, and version 6 applies no colour border.
// The attributes name circle.png and gold.jpg, but only circle.jpg and gold.png were written; the
// expected names are those of the written files.
TEST_F(XMLConversion, MasksFramesAndBordersFollowTheVersion) {
    struct Case {
        const char* attributes;
        int version;
        bool mask;
        const char* maskFile;  // null: no mask path
        bool frame, border;
    };
    const Case cases[] = {
        {R"(EnableMask="1" MaskName="Circle\circle.png")", 7, true, "circle.jpg", false, false},
        {R"(EnableMask="1" MaskName="circle.png")", 6, true, nullptr, false, false},
        {R"(EnableMask="0" EnableFrame="1" BorderType="1" FrameName="x\gold.jpg")", 7, false, nullptr, true, false},
        {R"(EnableMask="0" EnableFrame="1" BorderType="0" ColorBorderColor="65280" ColorBorderWidth="6")", 7, false,
         nullptr, false, true},
        {R"(EnableMask="0" EnableFrame="1" BorderType="0" ColorBorderWidth="6")", 6, false, nullptr, false, false},
        {R"(EnableMask="0" EnableFrame="0")", 7, false, nullptr, false, false},
    };
    for (const Case& c : cases) {
        const auto shape = only<KXShape>("<sceneobject Type=\"0\" " + QByteArray(c.attributes) + "/>", c.version);
        ASSERT_TRUE(shape) << c.attributes;
        KXPhoto* photo = shape->photo();
        // Every case has Type 0, so each shape carries a photo.
        EXPECT_EQ(photo->isMaskEnabled(), c.mask) << c.attributes;
        if (c.maskFile)
            EXPECT_EQ(QFileInfo(photo->maskName()).fileName(), QString::fromLatin1(c.maskFile)) << c.attributes;
        else
            EXPECT_TRUE(photo->maskName().isEmpty()) << c.attributes;
        EXPECT_EQ(photo->isFrameEnabled(), c.frame) << c.attributes;
        if (c.frame) {
            ASSERT_TRUE(photo->frame());
            EXPECT_EQ(QFileInfo(photo->frame()->name()).fileName(), QStringLiteral("gold.png"));
        }
        EXPECT_EQ(shape->isStrokeEnabled(), c.border) << c.attributes;
        if (c.border) {
            EXPECT_NEAR(shape->stroke()->color().green(), 1, 1e-6);
            EXPECT_DOUBLE_EQ(shape->stroke()->width(), 6);
        }
    }
}

// Takes the first effect the catalogue lists, so the test needs the catalogue loaded from the
// resource path set in SetUp.
TEST_F(XMLConversion, EffectsFollowTheVersionAndTheCatalogue) {
    const auto& effects = KXImageEffectManager::imageEffectManager();
    ASSERT_FALSE(effects.effectDatas().empty());
    const QString known = effects.effectDatas().front()->effectName();
    // An older project (type 0) whose photos have images.
    const QString package = dir.filePath(QStringLiteral("Old.vrtp"));
    writeImage(QStringLiteral("Old.vrtp/Contents/Resources/a.jpg"));
    const QByteArray objects = "<sceneobject Type=\"0\" Image=\"a.jpg\" EffectName=\"" + known.toUtf8() +
                               "\"/><sceneobject Type=\"0\" Image=\"a.jpg\" EffectName=\"Unknown\"/>"
                               "<sceneobject Type=\"0\" EffectName=\"Unknown\"/>";
    struct Case {
        int version;
        QString first, second, third;
    };
    const QString original = QStringLiteral("Original"), unknown = QStringLiteral("Unknown");
    // Version 6 gives every photo "Original". Version 7 keeps a known effect, turns an unknown one
    // into "Original" when the photo has an image, and keeps the unknown name on a photo without
    // one.
    for (const Case& c : {Case{6, original, original, original}, Case{7, known, original, unknown}}) {
        const auto pages =
            convert("<root><info Version=\"" + QByteArray::number(c.version) +
                        "\"/><scenegraph ImageSizeX=\"800\" ImageSizeY=\"600\">" + objects + "</scenegraph></root>",
                    KXXMLSourceProject, package);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0]->graphCount(), 3);
        // The casts rely on all three graphs being shapes, which the count assertion above lets
        // through only when nothing was skipped.
        const QString got[] = {static_cast<KXShape*>(pages[0]->graphAtIndex(0).get())->photo()->effectName(),
                               static_cast<KXShape*>(pages[0]->graphAtIndex(1).get())->photo()->effectName(),
                               static_cast<KXShape*>(pages[0]->graphAtIndex(2).get())->photo()->effectName()};
        EXPECT_EQ(got[0], c.first) << c.version;
        EXPECT_EQ(got[1], c.second) << c.version;
        EXPECT_EQ(got[2], c.third) << c.version;
        // cleanPath is applied because the temporary folder's path may not be in canonical form.
        EXPECT_EQ(static_cast<KXShape*>(pages[0]->graphAtIndex(0).get())->photo()->imagePath(),
                  QDir::cleanPath(package) + QStringLiteral("/Contents/Resources/a.jpg"));
    }
}

// FillColor 255 is expected as a red first colour and FillColor2 16711680 as a blue second one.
// ColorFillType 0 gives colour type 0, 1 gives type 1 at angle 0, and 2 gives type 1 at 90
// degrees. With ImageType 2 the image type follows the resource folder: Stretch 1, Tile 0, Other
// 2. ImageType 0 gives 0.
TEST_F(XMLConversion, BackgroundFillTypesAndColourGradients) {
    struct Case {
        const char* attributes;
        int fillType, colorType, imageType;
        double angle;
        const char* image;  // file name of the image path, or of the custom path
    };
    const Case cases[] = {
        {R"(Type="0" ColorFillType="0" FillColor="255" FillColor2="16711680")", 0, 0, -1, 0, nullptr},
        {R"(Type="0" ColorFillType="1" FillColor="255" FillColor2="16711680")", 0, 1, -1, 0, nullptr},
        {R"(Type="0" ColorFillType="2" FillColor="255" FillColor2="16711680")", 0, 1, -1, 90, nullptr},
        {R"(Type="1" ImageType="2" Image="Stretch\sky.jpg")", 1, -1, 1, -1, "sky.jpg"},
        {R"(Type="1" ImageType="2" Image="dots.jpg")", 1, -1, 0, -1, "dots.jpg"},
        {R"(Type="1" ImageType="2" Image="wood.jpg")", 1, -1, 2, -1, "wood.jpg"},
        {R"(Type="1" ImageType="0" Image="sky.jpg")", 1, -1, 0, -1, "sky.jpg"},
        // Named where it lay on its maker's disk, shipped beside the template.
        {R"(Type="2" CustomImageType="1" CustomBackgroundImage="/somewhere/own.png")", 2, -1, 1, -1, "own.png"},
    };
    // Written at the root of the folder passed as data path. The custom image named under
    // /somewhere is therefore found by its file name beside the template.
    writeImage(QStringLiteral("own.png"));
    for (const Case& c : cases) {
        const auto pages = convert("<root><scenegraph ImageSizeX=\"800\" ImageSizeY=\"600\" " +
                                       QByteArray(c.attributes) + "/></root>",
                                   KXXMLSourceTemplate, dir.path());
        ASSERT_EQ(pages.size(), 1u) << c.attributes;
        const KXBackground* fill = pages[0]->background();
        EXPECT_EQ(fill->fillType(), c.fillType) << c.attributes;
        if (c.colorType >= 0) {
            EXPECT_EQ(fill->colorType(), c.colorType) << c.attributes;
            EXPECT_DOUBLE_EQ(fill->fillAngle(), c.angle) << c.attributes;
            EXPECT_NEAR(fill->color1().red(), 1, 1e-6);
            EXPECT_NEAR(fill->color2().blue(), 1, 1e-6);
        }
        if (c.imageType >= 0)
            EXPECT_EQ(fill->imageType(), c.imageType) << c.attributes;
        if (c.image)
            EXPECT_EQ(QFileInfo(c.fillType == 2 ? fill->customImagePath() : fill->imagePath()).fileName(),
                      QString::fromLatin1(c.image))
                << c.attributes;
    }
    // Since missing is overwritten on each conversion, this checks only the last case, the custom
    // image.
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u',').toStdString();
    // A background not found leaves no image and is reported.
    const auto pages =
        convert(R"(<root><scenegraph ImageSizeX="8" ImageSizeY="6" Type="1" Image="nowhere.jpg"/></root>)");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0]->background()->imagePath().isEmpty());
    EXPECT_EQ(missing, QStringList{QStringLiteral("Background/nowhere.jpg")});
}

// 2480 x 3508 pixels at 300 DPI is A4 within rounding. With an A4 entry in the catalogue, the page
// takes millimetres and the exact 210 x 297. Its pixel size is then recomputed from millimetres:
// 210/25.4*300 = 2480.31 and 297/25.4*300 = 3507.87.
TEST_F(XMLConversion, PagesTakeTheirSizeAndSnapToTheCatalogue) {
    // The manager is a process-wide instance, so the entry added here is removed at the end of the
    // first part.
    KXPageSizeManager& catalogue = KXPageSizeManager::pageSizeManager();
    catalogue.addPredefineSizeWithWidth(210, 297, 300, KXSizeUnitMillimeter, false, QStringLiteral("XML A4 test"));
    const auto pages = convert(R"(<root>
        <scenegraph ImageSizeX="2480" ImageSizeY="3508" BackDPI="300" BackUnitType="0"/>
        <scenegraph ImageSizeX="800" ImageSizeY="600" BackDPI="72" BackUnitType="0"/>
        <scenegraph ImageSizeX="0" ImageSizeY="-5"/>
    </root>)");
    // The page count 0 counts as 1.
    ASSERT_EQ(pages.size(), 1u);
    KXSize* a4 = pages[0]->pageSize();
    EXPECT_EQ(a4->unit(), KXSizeUnitMillimeter);
    EXPECT_NEAR(a4->width(), 210, 1e-4);
    EXPECT_NEAR(a4->height(), 297, 1e-4);
    EXPECT_EQ(a4->dpi(), 300);
    const kx::Size pixels = pages[0]->pixelSize();
    EXPECT_NEAR(pixels.width, 2480.31, 0.01);
    EXPECT_NEAR(pixels.height, 3507.87, 0.01);
    // The margin rectangle spans the whole page, from the origin to the recomputed pixel size.
    expectRect(pages[0]->marginRect(), 0, 0, pixels.width, pixels.height, "margins cover the page");
    EXPECT_EQ(pages[0]->layoutType(), KXLayoutTypeProportional);
    // A converted page starts with no undo history.
    EXPECT_FALSE(pages[0]->undoManager().canUndo());
    catalogue.removeSizeByDescription(QStringLiteral("XML A4 test"));

    // PageCount 3 with only two scenegraphs yields two pages. The second page has zero and
    // negative sizes yet still ends up at least 1 x 1 pixel.
    const auto three = convert(R"(<root><project PageCount="3"/>
        <scenegraph ImageSizeX="800" ImageSizeY="600" BackDPI="72" Landscape="1"/>
        <scenegraph ImageSizeX="0" ImageSizeY="-5"/>
    </root>)");
    ASSERT_EQ(three.size(), 2u);
    EXPECT_EQ(three[0]->pixelSize(), kx::Size(800, 600));
    // A size that is no page leaves the page a usable size of its own.
    EXPECT_GE(three[1]->pixelSize().width, 1);
    EXPECT_GE(three[1]->pixelSize().height, 1);
}

// The page count is bounded by the scenegraphs present, so INT_MAX yields just the two pages
// given.
TEST_F(XMLConversion, AHugePageCountConvertsOnlyThePagesThatExist) {
    const auto pages = convert("<root><vrtpropage PageCount=\"" + QByteArray::number(INT_MAX) +
                               "\"/><scenegraph/><scenegraph/></root>");
    EXPECT_EQ(pages.size(), 2u);
}

// A graph count of 0 means the object was skipped. Clip-art (Type 2) is kept only from version 7
// and only with an image, and Type 4 is always skipped. Text needs both TextString and lfFaceName.
// A Type 3 calendar is kept even at version 6.
TEST_F(XMLConversion, ObjectKindsAndTheirSkipRules) {
    struct Case {
        const char* object;
        int version;
        int graphs;
        int graphType;  // of the only graph
    };
    const Case cases[] = {
        {R"(<sceneobject Type="2" Image="Fun\star.png"/>)", 6, 0, 0},
        {R"(<sceneobject Type="2" Image="Fun\star.png"/>)", 7, 1, KXGraphTypePhoto},
        {R"(<sceneobject Type="2"/>)", 7, 0, 0},
        {R"(<sceneobject Type="4" ShapeType="2"/>)", 7, 0, 0},
        {R"(<sceneobject Type="1" TextString="Hi"/>)", 7, 0, 0},
        {R"(<sceneobject Type="1" lfFaceName="DejaVu Sans"/>)", 7, 0, 0},
        {R"(<sceneobject Type="1" TextString="Hi" lfFaceName="DejaVu Sans"/>)", 6, 1, KXGraphTypeText},
        {R"(<sceneobject Type="3"/>)", 6, 1, KXGraphTypeCalendar},
    };
    for (const Case& c : cases) {
        const auto pages =
            convert("<root><info Version=\"" + QByteArray::number(c.version) +
                    "\"/><scenegraph ImageSizeX=\"800\" ImageSizeY=\"600\">" + c.object + "</scenegraph></root>");
        ASSERT_EQ(pages.size(), 1u) << c.object;
        ASSERT_EQ(pages[0]->graphCount(), c.graphs) << c.object;
        if (c.graphs == 1)
            EXPECT_EQ(pages[0]->graphAtIndex(0)->graphType(), c.graphType) << c.object;
    }
    // Clip-art drops its Angle and has no border. Its box of 0..400 by 0..300 becomes (0, 0.5,
    // 0.5, 0.5), as y = (600-300)/600.
    const auto clipart = only<KXShape>(R"(<sceneobject Type="2" Image="Fun\star.png" Angle="30"
        BoundingBoxLeft="0" BoundingBoxTop="0" BoundingBoxRight="400" BoundingBoxBottom="300"/>)");
    ASSERT_TRUE(clipart);
    // operator[] would insert an empty path for an unknown key; star.png was written in SetUp.
    EXPECT_EQ(clipart->photo()->imagePath(), resources[QStringLiteral("star.png")]);
    EXPECT_DOUBLE_EQ(clipart->angle(), 0) << "clip-art is not turned";
    EXPECT_FALSE(clipart->isStrokeEnabled());
    expectRect(clipart->relativeRect(), 0, 0.5, 0.5, 0.5, "clip-art box");
}

// The box is 100 x 100 pixels. The expected values show b_outline becoming stroke width -3, and
// both the outline width and the glow radius becoming 30. GlowPower 4 becomes a glow blur of 4,
// and IsBkEnable turns on the shape's fill in EffectBkColor 65280, green.
TEST_F(XMLConversion, TextsAreSetInTheirFontAndScaledToCoverTheirBox) {
    // One word, much wider in proportion than its square box: scaled to the box's height.
    const auto wide = only<KXShape>(
        R"(<sceneobject Type="1" TextString="Wide" lfFaceName="DejaVu Sans" b_bold="1"
        lfUnderline="1" align="1" fcolor="255" b_outline="1" IsStrokeEnable="1" IsGlowEnable="1" GlowPower="4"
        IsBkEnable="1" EffectBkColor="65280" BoundingBoxLeft="100" BoundingBoxTop="100" BoundingBoxRight="200"
        BoundingBoxBottom="200"/>)");
    ASSERT_TRUE(wide);
    auto* text = dynamic_cast<KXAdvancedText*>(wide->text());
    ASSERT_TRUE(text);
    EXPECT_EQ(wide->photo(), nullptr);
    const kx::AttributedString& string = text->textStorage().attributedString();
    EXPECT_EQ(string.string(), QStringLiteral("Wide"));
    const kx::TextAttributes a = string.attributesAt(0);
    EXPECT_EQ(a.effectiveFont().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(a.effectiveFont().isBold());
    // The font is expected at 72 points; the fit to the box is carried by fontScale, not by the
    // point size.
    EXPECT_DOUBLE_EQ(a.effectiveFont().pointSize(), 72);
    EXPECT_EQ(a.underline.value_or(0), 1);
    EXPECT_EQ(a.effectiveParagraphStyle().alignment, kx::TextAlignment::Center);
    EXPECT_EQ(a.strokeWidth.value_or(0), -3);
    EXPECT_NEAR(a.effectiveForegroundColor().red(), 1, 1e-6);
    EXPECT_TRUE(text->isOutlineEnabled());
    EXPECT_DOUBLE_EQ(text->outlineWidth(), 30);
    EXPECT_TRUE(text->isGlowEnabled());
    EXPECT_DOUBLE_EQ(text->glowBlur(), 4);
    EXPECT_DOUBLE_EQ(text->glowRadius(), 30);
    EXPECT_TRUE(wide->isFillEnabled());
    EXPECT_NEAR(wide->background()->color1().green(), 1, 1e-6);
    const kx::Size natural = text->naturalSize();
    ASSERT_GT(natural.height, 0);
    // Scaled to the box's height from the measured size; the shape is then sized to the scaled text, its top
    // edge kept, and overflows the box's width.
    EXPECT_GT(text->fontScale(), 0);
    // The box top sits 100 pixels below the page top, 600-100 = 500 from the bottom, so the
    // shape's top edge (y+h)*600 must land there.
    const kx::Rect r = wide->relativeRect();
    EXPECT_GT(r.size.width * 800, 100) << "the text is wider than its box";
    EXPECT_NEAR((r.origin.y + r.size.height) * 600, 500, 1e-6) << "the top edge stays where the box had it";

    // Empty texts and empty boxes never divide by zero: a usable scale results.
    for (
        const char* object :
        {R"(<sceneobject Type="1" TextString="" lfFaceName="DejaVu Sans" BoundingBoxRight="50" BoundingBoxBottom="50"/>)",
         R"(<sceneobject Type="1" TextString="x" lfFaceName="DejaVu Sans"/>)",
         R"(<sceneobject Type="1" TextString="x" lfFaceName="No Such Font At All" BoundingBoxRight="-5" BoundingBoxBottom="1e30"/>)"}) {
        const auto shape = only<KXShape>(object);
        ASSERT_TRUE(shape) << object;
        const double scale = static_cast<KXAdvancedText*>(shape->text())->fontScale();
        EXPECT_TRUE(std::isfinite(scale) && scale > 0) << object;
        EXPECT_TRUE(kx::isFiniteGeometry(shape->relativeRect())) << object;
    }
}

// An empty text keeps the face, colour, alignment and styles its object gives, for the words typed into it:
// they are those of the same object with words.
TEST_F(XMLConversion, AnEmptyTextKeepsItsStyleForTheWordsTypedIntoIt) {
    // Builds the same styled object with the given words. It is right-aligned by align="2" and has
    // fcolor 16711680, a box 200 x 100 pixels.
    const auto object = [](const char* words) {
        return QByteArray(R"(<sceneobject Type="1" TextString=")") + words +
               R"(" lfFaceName="DejaVu Serif" b_bold="1" lfUnderline="1" align="2" fcolor="16711680" b_outline="1"
               BoundingBoxLeft="100" BoundingBoxTop="100" BoundingBoxRight="300" BoundingBoxBottom="200"/>)";
    };
    const auto worded = only<KXShape>(object("W"));
    const auto empty = only<KXShape>(object(""));
    ASSERT_TRUE(worded && empty);
    auto* emptyText = dynamic_cast<KXAdvancedText*>(empty->text());
    ASSERT_TRUE(emptyText && emptyText->isEmpty());
    const kx::TextAttributes style =
        static_cast<KXAdvancedText*>(worded->text())->textStorage().attributedString().attributesAt(0);
    EXPECT_EQ(style.effectiveParagraphStyle().alignment, kx::TextAlignment::Right);
    // The empty text's current attributes equal the first character's attributes in the worded
    // twin. setString then shows that typed words take them on.
    EXPECT_EQ(emptyText->currentAttributes(), style);
    emptyText->setString(QStringLiteral("Typed"));
    EXPECT_EQ(emptyText->textStorage().attributedString().attributesAt(0), style);
}

// GradientDirection 2 gives an advanced gradient of three stops: fcolor, TextColor2, fcolor, which
// the checks read as red, blue, red. 0 gives a two-colour gradient at angle 0 and 1 one at 90
// degrees. An image fill resolves Tile\dots.jpg through the lookup.
TEST_F(XMLConversion, TextGlyphFillsByGradientDirection) {
    struct Case {
        const char* attributes;
        int fillType, colorType;
        double angle;
        int stops;
    };
    const Case cases[] = {
        {R"(IsGradient="1" GradientDirection="2")", KXFillTypeColor, KXColorTypeAdvancedGradient, 0, 3},
        {R"(IsGradient="1" GradientDirection="0")", KXFillTypeColor, KXColorTypeGradient, 0, -1},
        {R"(IsGradient="1" GradientDirection="1")", KXFillTypeColor, KXColorTypeGradient, 90, -1},
        {R"(IsImageFill="1" TextImagePath="Tile\dots.jpg")", KXFillTypeImage, -1, -1, -1},
    };
    for (const Case& c : cases) {
        const auto shape = only<KXShape>(
            "<sceneobject Type=\"1\" TextString=\"A\" "
            "lfFaceName=\"DejaVu Sans\" fcolor=\"255\""
            " TextColor2=\"16711680\" BoundingBoxRight=\"100\" "
            "BoundingBoxBottom=\"50\" " +
            QByteArray(c.attributes) + "/>");
        ASSERT_TRUE(shape) << c.attributes;
        // The glyph fill belongs to the text's own background, not to the shape's.
        const KXBackground* fill = static_cast<KXAdvancedText*>(shape->text())->background();
        EXPECT_EQ(fill->fillType(), c.fillType) << c.attributes;
        if (c.colorType >= 0) {
            EXPECT_EQ(fill->colorType(), c.colorType) << c.attributes;
            EXPECT_DOUBLE_EQ(fill->fillAngle(), c.angle) << c.attributes;
        }
        if (c.stops == 3) {
            const auto colors = fill->gradientColorArray();
            ASSERT_EQ(colors.size(), 3u);
            EXPECT_NEAR(colors[0].red(), 1, 1e-6);
            EXPECT_NEAR(colors[1].blue(), 1, 1e-6);
            EXPECT_NEAR(colors[2].red(), 1, 1e-6);
        } else if (c.colorType == KXColorTypeGradient) {
            EXPECT_NEAR(fill->color1().red(), 1, 1e-6);
            EXPECT_NEAR(fill->color2().blue(), 1, 1e-6);
        }
        if (c.fillType == KXFillTypeImage)
            EXPECT_EQ(fill->imagePath(), resources.at(QStringLiteral("dots.jpg")));
    }
    // As missing holds only the latest conversion, this covers the image-fill case.
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u',').toStdString();
    // An image fill of a file elsewhere on the disk, no resource of that name: never read, and reported.
    const auto elsewhere = only<KXShape>(R"(<sceneobject Type="1" TextString="A" lfFaceName="DejaVu Sans" )"
                                         R"(BoundingBoxRight="100" BoundingBoxBottom="50" IsImageFill="1" )"
                                         R"(TextImagePath="/p/fill.png"/>)");
    ASSERT_TRUE(elsewhere);
    EXPECT_TRUE(static_cast<KXAdvancedText*>(elsewhere->text())->background()->imagePath().isEmpty());
    EXPECT_EQ(missing, QStringList{QStringLiteral("Background/fill.png")});
}

// backgroundColor and adjDayColor 4278190335 are both expected with full blue. hasWeekday 0 leaves
// weekdayColor unread, so it must equal a default calendar's. Names not given (weekday_2, month_5)
// keep those of a default VRTCalendarObject, whose names come from the locale.
TEST_F(XMLConversion, CalendarsTakeTheirSettingsAndKeepTheLocalesMissingNames) {
    const auto calendar = only<KXCalendar>(
        R"(<sceneobject Type="3" year="2031" firstMonth="3" monthCount="2"
        firstWeekday="1" weekday_0="Su" weekday_1="Mo" weekday_3="We" month_0="Jan" month_11="Dec" fontName="DejaVu Serif"
        hasBackground="1" backgroundColor="4278190335" hasWeekday="0" weekdayColor="255" hasAdjacentDay="1"
        adjDayColor="4278190335" isShowYear="1" monthGap="7" dayGap="3"/>)");
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->year(), 2031);
    EXPECT_EQ(calendar->firstMonth(), 3);
    EXPECT_EQ(calendar->monthCount(), 2);
    EXPECT_EQ(calendar->firstWeekday(), 1);
    EXPECT_EQ(calendar->fontName(), QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(calendar->hasBackground());
    EXPECT_TRUE(calendar->isShowYear());
    EXPECT_EQ(calendar->monthGap(), 7);
    EXPECT_EQ(calendar->dayGap(), 3);
    // A calendar's border is off after conversion.
    EXPECT_FALSE(calendar->isStrokeEnabled());
    // The packed 0xFF0000FF carries red in its top byte and full alpha.
    EXPECT_NEAR(calendar->background()->color1().blue(), 1, 1e-6);
    EXPECT_NEAR(calendar->adjDayColor().blue(), 1, 1e-6);
    // Weekday colours were not read (the row is off): the calendar keeps its own.
    EXPECT_FALSE(calendar->hasWeekday());
    EXPECT_NEAR(calendar->weekdayColor().alpha(), KXCalendar().weekdayColor().alpha(), 1e-6);
    const QStringList weekdays = calendar->weekdays();
    ASSERT_EQ(weekdays.size(), 7);
    EXPECT_EQ(weekdays[0], QStringLiteral("Su"));
    EXPECT_EQ(weekdays[3], QStringLiteral("We"));
    EXPECT_EQ(weekdays[2], VRTCalendarObject().weekdays[2]) << "a missing weekday keeps the locale's";
    const QStringList months = calendar->months();
    ASSERT_EQ(months.size(), 12);
    EXPECT_EQ(months[11], QStringLiteral("Dec"));
    EXPECT_EQ(months[5], VRTCalendarObject().months[5]) << "a missing month keeps the locale's";
}

// Calendar names are names in every locale. A template's one-letter English names turn into the person's
// language; the C and POSIX locales, which number the weekdays instead of naming them, keep English, and
// Hebrew, which numbers its months in one letter, takes its short month names. A project's calendar element
// without names takes the new calendar's, which follow the same rule.
TEST_F(XMLConversion, CalendarNamesAreNamesInEveryLocale) {
    struct Case {
        const char* locale;
        int firstWeekday;
        const char* sunday;
        const char* january;
        const char* shortJanuary;
    };
    const Case cases[] = {
        {"en_US", 0, "S", "J", "Jan"},
        {"C", 1, "S", "J", "Jan"},
        {"POSIX", 1, "S", "J", "Jan"},
        {"de_DE", 1, "S", "J", "Jan."},
        {"he_IL", 0, "א׳", "ינו׳", "ינו׳"},
    };
    // Builds a calendar with one-letter English names: seven weekdays from days and twelve months,
    // one letter each, from "JFMAMJJASOND".
    QByteArray named = "<sceneobject Type=\"3\" firstWeekday=\"0\"";
    const char* const days[] = {"S", "M", "T", "W", "T", "F", "S"};
    for (int day = 0; day < 7; ++day)
        named += " weekday_" + QByteArray::number(day) + "=\"" + days[day] + "\"";
    const QByteArray months = "JFMAMJJASOND";
    for (int month = 0; month < 12; ++month)
        named += " month_" + QByteArray::number(month) + "=\"" + months.mid(month, 1) + "\"";
    named += "/>";
    // Gathers the names that parse as integers, joined by spaces. An empty result means no weekday
    // or month is shown as a number.
    const auto numbered = [](const QStringList& names) {
        QStringList numbers;
        for (const QString& name : names) {
            bool number = false;
            name.toInt(&number);
            if (number)
                numbers << name;
        }
        return numbers.join(u' ').toStdString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // The default locale is process-wide. It is put back right after the two conversions and
        // before any assertion can return early, so later tests never run under the case's locale.
        const QLocale before;
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        const auto fromTemplate = only<KXCalendar>(named, 7, KXXMLSourceTemplate);
        const auto fromProject = only<KXCalendar>("<sceneobject Type=\"3\"/>", 7, KXXMLSourceProject);
        QLocale::setDefault(before);
        ASSERT_TRUE(fromTemplate);
        ASSERT_TRUE(fromProject);
        EXPECT_EQ(fromTemplate->firstWeekday(), c.firstWeekday);
        EXPECT_EQ(fromTemplate->weekdays().value(0), QString::fromUtf8(c.sunday));
        EXPECT_EQ(fromTemplate->months().value(0), QString::fromUtf8(c.january));
        EXPECT_EQ(fromProject->weekdays().value(0), QString::fromUtf8(c.sunday));
        EXPECT_EQ(fromProject->months().value(0), QString::fromUtf8(c.shortJanuary));
        for (const auto& calendar : {fromTemplate, fromProject}) {
            EXPECT_EQ(numbered(calendar->weekdays()), "");
            EXPECT_EQ(numbered(calendar->months()), "");
        }
    }
}

// A version 4 package keeps its images in a sibling folder named after it with "-KX", here
// Work/Old-KX. secret.jpg lies at the temporary root, outside both folders. Names that climb out
// with ".." resolve to no image. "a\..\img1.jpg" stays inside and resolves to the sibling file.
TEST_F(XMLConversion, PhotosOfOlderPackagesAreFoundBesideOrInsideThePackageAndNowhereElse) {
    // Version 4: the sibling folder named after the package with "-KX".
    writeImage(QStringLiteral("Work/Old-KX/img1.jpg"));
    writeImage(QStringLiteral("secret.jpg"));
    const QString v4 = dir.filePath(QStringLiteral("Work/Old.vrtp"));
    // The package folder must exist for the sibling folder to be found from its path.
    QDir().mkpath(v4);
    struct Case {
        const char* image;
        const char* expected;  // relative to the temporary folder, or null for no image
    };
    const Case v4cases[] = {
        {R"(\img1.jpg)", "Work/Old-KX/img1.jpg"},
        {R"(..\..\secret.jpg)", nullptr},
        {R"(\..\secret.jpg)", nullptr},
        {R"(sub\..\..\..\secret.jpg)", nullptr},
        {R"(a\..\img1.jpg)", "Work/Old-KX/img1.jpg"},
    };
    for (const Case& c : v4cases) {
        const auto shape =
            only<KXShape>("<sceneobject Type=\"0\" Image=\"" + QByteArray(c.image) + "\"/>", 4, KXXMLSourceProject, v4);
        ASSERT_TRUE(shape) << c.image;
        if (c.expected)
            EXPECT_EQ(shape->photo()->imagePath(), dir.filePath(QString::fromLatin1(c.expected))) << c.image;
        else
            EXPECT_TRUE(shape->photo()->imagePath().isEmpty()) << c.image;
    }
    // Version 5: "Contents/Resources" inside the package; a photo whose file is absent is reported.
    const QString v5 = dir.filePath(QStringLiteral("New.vrtp"));
    writeImage(QStringLiteral("New.vrtp/Contents/Resources/b.jpg"));
    const auto found = only<KXShape>(R"(<sceneobject Type="0" Image="b.jpg"/>)", 5, KXXMLSourceProject, v5);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->photo()->imagePath(), v5 + QStringLiteral("/Contents/Resources/b.jpg"));
    EXPECT_TRUE(missing.isEmpty());
    const auto absent = only<KXShape>(R"(<sceneobject Type="0" Image="gone.jpg"/>)", 5, KXXMLSourceProject, v5);
    ASSERT_TRUE(absent);
    EXPECT_EQ(missing, QStringList{QStringLiteral("Photo/gone.jpg")});
}

// Each case checks four things together. The loader's result is true only if pages come out, and
// an error message appears only on failure. A negative page count and broken XML are each
// presented once. A file without pages or a file that does not exist fails without a presentation.
TEST_F(XMLConversion, FilesThatGiveNoPagesAreErrorsNeverEmptyProjects) {
    const QByteArray good = R"(<root><scenegraph ImageSizeX="80" ImageSizeY="60"/></root>)";
    struct Case {
        const char* name;
        QByteArray xml;  // empty: no file
        bool ok;
        int errorsPresented;
    };
    const Case cases[] = {
        {"good.tpl", good, true, 0},
        {"negative.tpl", R"(<root><project PageCount="-1"/><scenegraph/></root>)", false, 1},
        {"nopage.tpl", "<root><info Version=\"7\"/></root>", false, 0},
        {"broken.tpl", "<root><scenegraph>", false, 1},
        {"missing.tpl", {}, false, 0},
    };
    for (const Case& c : cases) {
        // The presentation count is reset per case, so each expectation covers one load.
        errors = 0;
        // For the missing case nothing is written, so the path names a file that does not exist.
        const QString path =
            c.xml.isEmpty() ? dir.filePath(QString::fromLatin1(c.name)) : writeFile(QString::fromLatin1(c.name), c.xml);
        KXXMLConversion result;
        QString error;
        EXPECT_EQ(loadXMLTemplateWithPath(path, &result, &error, lookup()), c.ok) << c.name;
        EXPECT_EQ(result.pages.empty(), !c.ok) << c.name;
        EXPECT_EQ(error.isEmpty(), c.ok) << c.name;
        EXPECT_EQ(errors, c.errorsPresented) << c.name;
    }

    // Older packages: the XML file below "Contents", taken in name order.
    writeFile(QStringLiteral("Pkg.vrtp/Contents/b/z.vrtp"),
              R"(<root><project PageCount="2"/><scenegraph/><scenegraph/></root>)");
    writeFile(QStringLiteral("Pkg.vrtp/Contents/a.pwp"), good);
    writeFile(QStringLiteral("Empty.vrtp/Contents/readme.txt"), "no project here");
    QDir().mkpath(dir.filePath(QStringLiteral("Bare.vrtp")));
    KXXMLConversion result;
    QString error;
    ASSERT_TRUE(loadOldProjectWithPath(dir.filePath(QStringLiteral("Pkg.vrtp")), &result, &error, lookup()));
    EXPECT_EQ(result.pages.size(), 1u) << "a.pwp comes before the folder b";
    // A package with only a text file, one without Contents and one that does not exist all fail
    // with a message and no pages.
    for (const char* package : {"Empty.vrtp", "Bare.vrtp", "Nothing.vrtp"}) {
        KXXMLConversion none;
        error.clear();
        EXPECT_FALSE(loadOldProjectWithPath(dir.filePath(QString::fromLatin1(package)), &none, &error, lookup()))
            << package;
        EXPECT_TRUE(none.pages.empty()) << package;
        EXPECT_FALSE(error.isEmpty()) << package;
    }
}

// .hidden.tpl and the folder 0.tpl sort before a.tpl but are passed over, so hidden files and
// folders do not count. b.TPL sorts after a.tpl, and 0.txt lacks the extension. A folder that does
// not exist gives an empty path.
TEST_F(XMLConversion, TheTemplateFileIsTheFirstTplFileOfTheFolderInNameOrder) {
    writeFile(QStringLiteral("T/b.TPL"), "<root/>");
    writeFile(QStringLiteral("T/a.tpl"), "<root/>");
    writeFile(QStringLiteral("T/.hidden.tpl"), "<root/>");
    writeFile(QStringLiteral("T/0.txt"), "");
    QDir().mkpath(dir.filePath(QStringLiteral("T/0.tpl")));
    EXPECT_EQ(xmlTemplateFileInFolder(dir.filePath(QStringLiteral("T"))), dir.filePath(QStringLiteral("T/a.tpl")));
    EXPECT_TRUE(xmlTemplateFileInFolder(dir.filePath(QStringLiteral("none"))).isEmpty());
}

}  // namespace
