/*
 * Tests the effect catalogue, in which a KXImageEffectManager built over a resources folder reads
 * effect property lists from its "Image Effect" subfolder. The catalogue lists an "Original" entry
 * at index 0, then one entry per valid file, and renders previews from a reduced "Original.png".
 * Each test fills a temporary EffectFolder with files made by effectFile before constructing the
 * manager, since the assertions expect the folder to be read at construction. Other tests call the
 * static parser effectDataWithData, the filter builder effectName and applyEffectToImage directly.
 * The last two tests read the shipped resources and the shared instance.
 */
#include "images/image_effect_manager.h"

#include "images/image_operations.h"
#include "support/pixel_probe.h"
#include "support/qt_message_check.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace {

// Twenty numbers in four rows of five, with ones on the diagonal. The parser needs at least twenty
// (the 19-number case is rejected), and it ignores any beyond that.
const char* kIdentityMatrix = "1 0 0 0 0  0 1 0 0 0  0 0 1 0 0  0 0 0 1 0";

// An effect file: the matrix as space-separated numbers (or raw plist elements when `rawMatrix`).
QByteArray effectFile(const QString& name, const QString& matrix, const QByteArray& extra = {}, bool rawMatrix = false) {
    // The raw form lets a test put non-number elements, such as a string or a nested array, into
    // the matrix array, which the split path below can never produce.
    QByteArray elements;
    if (rawMatrix) {
        elements = matrix.toUtf8();
    } else {
        // SkipEmptyParts makes the double spaces between rows harmless, so kIdentityMatrix yields
        // exactly 20 real elements.
        for (const QString& n : matrix.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            elements += "<real>" + n.toUtf8() + "</real>";
    }
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    // A null name (QString()) leaves out the imageName key entirely. An empty but non-null string
    // would still write the key with no text.
    if (!name.isNull())
        body += "<key>imageName</key><string>" + name.toUtf8() + "</string>";
    // `extra` lands inside the dict after the matrix, so callers pass further key/value pairs
    // here, such as effectName and filter parameters.
    body += "<key>colorMarix</key><array>" + elements + "</array>" + extra + "</dict></plist>\n";
    return body;
}

// A resources folder of the test's own: effect files and an "Original.png".
class EffectFolder {
public:
    // The subfolder is created up front so a folder with no effect files still has the directory
    // the manager scans. QTemporaryDir deletes the whole tree when the EffectFolder goes out of
    // scope.
    EffectFolder() { QDir(m_dir.path()).mkpath(QStringLiteral("Image Effect")); }

    void add(const QString& relativePath, const QByteArray& content) {
        const QString path = m_dir.path() + QStringLiteral("/Image Effect/") + relativePath;
        // mkpath creates intermediate folders, so nested paths such as "c/deeper/d.Xml" can be
        // added.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A fatal gtest assertion in a helper returns only from this helper, not from the calling
        // test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The gradient makes red grow with x and green with y, with blue fixed at 160, so a preview
    // that drops or mixes a channel visibly differs. The default 200 x 120 is read as 100 x 60 for
    // the Original preview.
    void addPreviewSource(int width = 200, int height = 120) {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelColor(x, y, QColor(x * 255 / width, y * 255 / height, 160));
        // The preview source sits at the folder root, beside "Image Effect" rather than inside it.
        ASSERT_TRUE(image.save(m_dir.filePath(QStringLiteral("Original.png"))));
    }
    // Translations are "key" = "value"; lines at the folder root. The manager's titles are looked
    // up by the raw effect name.
    void addStrings(const QByteArray& content) {
        QFile file(m_dir.filePath(QStringLiteral("Localizable.strings")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Only effects read from files appear here, not Original, so this list is always one shorter than
// effectCount.
std::vector<QString> namesOf(const KXImageEffectManager& manager) {
    std::vector<QString> names;
    for (const KXEffectDataPtr& e : manager.effectDatas())
        names.push_back(e->effectName());
    return names;
}

// Format_RGBA8888 gives every pixel an explicit alpha, and the fill makes all pixels equal, so any
// coordinate can be probed.
QImage solidImage(const QColor& colour, int size = 8) {
    QImage image(size, size, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

TEST(ImageEffectManager, WithoutEffectFilesOnlyOriginalIsListed) {
    EffectFolder folder;
    folder.addPreviewSource();
    const KXImageEffectManager manager(folder.path());
    EXPECT_EQ(manager.effectCount(), 1);
    const KXImageEffectItemPtr original = manager.effectItemAtIndex(0);
    ASSERT_TRUE(original);
    EXPECT_EQ(original->effectName(), QStringLiteral("Original"));
    EXPECT_EQ(original->image().width(), 100);  // 200 x 120 read at most 100 pixels on its longer side
    EXPECT_EQ(original->image().height(), 60);
    EXPECT_EQ(manager.indexOfEffectWithName(QStringLiteral("Original")), 0);
    // An unknown name falls back to index 0, the same answer as "Original" itself.
    EXPECT_EQ(manager.indexOfEffectWithName(QStringLiteral("Sepia")), 0);
    // Original has an item but no effect data behind it.
    EXPECT_FALSE(manager.effectDataWithName(QStringLiteral("Original")));
    // Indexes outside 0..effectCount-1 give a null item instead of failing.
    EXPECT_FALSE(manager.effectItemAtIndex(1));
    EXPECT_FALSE(manager.effectItemAtIndex(-1));
}

TEST(ImageEffectManager, OriginalTitleIsLocalised) {
    EffectFolder folder;
    folder.addStrings("\"Original\" = \"Unchanged\";\n\"Warm\" = \"Warm tones\";\n");
    folder.add(QStringLiteral("warm.xml"), effectFile(QStringLiteral("Warm"), kIdentityMatrix));
    const KXImageEffectManager manager(folder.path());
    // Original's own title goes through the strings file too.
    EXPECT_EQ(manager.effectItemAtIndex(0)->effectName(), QStringLiteral("Unchanged"));
    const KXImageEffectItemPtr warm = manager.effectItemAtIndex(1);
    // The UID keeps the raw imageName, while title and subtitle both take the translation.
    EXPECT_EQ(warm->imageUID(), QStringLiteral("Warm"));
    EXPECT_EQ(warm->imageTitle(), QStringLiteral("Warm tones"));
    EXPECT_EQ(warm->imageSubtitle(), QStringLiteral("Warm tones"));
    // Without "Original.png" the previews have no image, and nothing fails.
    EXPECT_TRUE(warm->image().isNull());
}

TEST(ImageEffectManager, EffectsAreListedByRelativePathAtAnyDepth) {
    EffectFolder folder;
    folder.add(QStringLiteral("b.xml"), effectFile(QStringLiteral("Third"), kIdentityMatrix));
    folder.add(QStringLiteral("a/z.xml"), effectFile(QStringLiteral("Second"), kIdentityMatrix));
    folder.add(QStringLiteral("A.XML"), effectFile(QStringLiteral("First"), kIdentityMatrix));
    folder.add(QStringLiteral("c/deeper/d.Xml"), effectFile(QStringLiteral("Fourth"), kIdentityMatrix));
    folder.add(QStringLiteral("notes.txt"), effectFile(QStringLiteral("Ignored"), kIdentityMatrix));
    const KXImageEffectManager manager(folder.path());
    // Effects come in order of their relative path: "A.XML" < "a/z.xml" < "b.xml" <
    // "c/deeper/d.Xml". The ".xml" extension matches in any case, and "notes.txt" is skipped even
    // though its content is a valid effect.
    EXPECT_EQ(namesOf(manager), (std::vector<QString>{"First", "Second", "Third", "Fourth"}));
    // Four file effects plus Original make five.
    EXPECT_EQ(manager.effectCount(), 5);
    // Indexes count Original, so the fourth effect sits at 4.
    EXPECT_EQ(manager.indexOfEffectWithName(QStringLiteral("Fourth")), 4);
    EXPECT_EQ(manager.effectItemAtIndex(2)->effectName(), QStringLiteral("Second"));
    EXPECT_FALSE(manager.effectItemAtIndex(manager.effectCount()));
}

TEST(ImageEffectManager, BrokenEffectFilesAreSkipped) {
    struct Case {
        const char* name;
        QByteArray content;
    };
    // Each entry breaks one rule: fewer than 20 numbers, a non-real element, a number that
    // overflows single precision, a missing or non-array matrix, a root that is not a dict, or
    // text that is not a property list at all.
    const Case cases[] = {
        {"19 numbers", effectFile(QStringLiteral("Short"), "1 0 0 0 0  0 1 0 0 0  0 0 1 0 0  0 0 0 1")},
        {"a string in the matrix",
         effectFile(QStringLiteral("Word"), "<real>1</real><string>x</string>" + QString("<real>0</real>").repeated(18),
                    {}, true)},
        {"a nested array in the matrix",
         effectFile(QStringLiteral("Nested"), "<array/>" + QString("<real>0</real>").repeated(19), {}, true)},
        {"a number beyond single precision", effectFile(QStringLiteral("Infinite"), "1e300 " + QString("0 ").repeated(19))},
        {"no matrix", "<plist version=\"1.0\"><dict><key>imageName</key><string>None</string></dict></plist>"},
        {"matrix not an array",
         "<plist version=\"1.0\"><dict><key>colorMarix</key><string>1 0 0</string></dict></plist>"},
        {"not a dictionary", "<plist version=\"1.0\"><array><real>1</real></array></plist>"},
        {"not a property list", "this is not xml at all <<<"},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectFolder folder;
        folder.add(QStringLiteral("good.xml"), effectFile(QStringLiteral("Good"), kIdentityMatrix));
        folder.add(QStringLiteral("broken.xml"), c.content);
        // The pattern ties the expected warning to broken.xml, with the reason following the " :
        // ".
        kxtest::ExpectedQtWarning skipped(QStringLiteral("^Skipping effect file .*/broken.xml : "));
        const KXImageEffectManager manager(folder.path());
        EXPECT_EQ(namesOf(manager), (std::vector<QString>{"Good"}));
        // The broken file costs only itself: Good plus Original still make two.
        EXPECT_EQ(manager.effectCount(), 2);
        // Read from its bytes, the file gives no effect and says why.
        QString reason;
        // The static parser works from bytes alone, with no folder, and reports the same failure
        // through `reason`.
        EXPECT_FALSE(KXImageEffectManager::effectDataWithData(c.content, &reason));
        EXPECT_FALSE(reason.isEmpty());
    }
    // Presetting `reason` checks that a successful parse clears it rather than leaving old text
    // behind.
    QString reason = QStringLiteral("stale");
    const KXEffectDataPtr good =
        KXImageEffectManager::effectDataWithData(effectFile(QStringLiteral("Good"), kIdentityMatrix), &reason);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->effectName(), "Good");
    EXPECT_TRUE(reason.isEmpty());
}

TEST(ImageEffectManager, ExtraMatrixNumbersAreIgnoredAndMissingNameIsEmpty) {
    EffectFolder folder;
    folder.add(QStringLiteral("long.xml"),
               effectFile(QString(), "0.5 0 0 0 10  0 1 0 0 0  0 0 1 0 0  0 0 0 1 0  7 7 7"));
    const KXImageEffectManager manager(folder.path());
    ASSERT_EQ(manager.effectDatas().size(), 1u);
    const KXEffectDataPtr effect = manager.effectDatas()[0];
    EXPECT_TRUE(effect->effectName().isEmpty());
    // Values are kept as floats. The trailing "7 7 7" is dropped, so index 19 is the last of the
    // first twenty numbers, a 0.
    EXPECT_EQ(effect->colorMarix()[0], 0.5f);
    EXPECT_EQ(effect->colorMarix()[4], 10.0f);
    EXPECT_EQ(effect->colorMarix()[19], 0.0f);
    // Without an effectName key in the file, the effect carries no filter.
    EXPECT_FALSE(effect->filter());
}

TEST(ImageEffectManager, LookupByNameIgnoresCaseButIndexDoesNot) {
    EffectFolder folder;
    folder.add(QStringLiteral("sepia.xml"), effectFile(QStringLiteral("Sepia"), kIdentityMatrix));
    const KXImageEffectManager manager(folder.path());
    const KXEffectDataPtr effect = manager.effectDataWithName(QStringLiteral("sEPIA"));
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->effectName(), QStringLiteral("Sepia"));
    // indexOfEffectWithName matches case exactly, so "sEPIA" misses and falls back to 0, while
    // effectDataWithName above ignores case.
    EXPECT_EQ(manager.indexOfEffectWithName(QStringLiteral("sEPIA")), 0);
    EXPECT_EQ(manager.indexOfEffectWithName(QStringLiteral("Sepia")), 1);
}

TEST(ImageEffectManager, FilterParametersAreReadByFilterName) {
    struct Case {
        const char* filterName;
        kx::ValueDictionary file;
        std::map<QString, double> expectedInputs;
    };
    // File keys lack the "input" prefix, and the filter stores them under "input" + key. A key
    // absent from the file reads back as 0, as the second CIBloom and empty CIColorControls cases
    // show. Values written as 0.8f expect a number narrowed to float and widened again.
    const std::vector<Case> cases = {
        {"CIBloom", {{"Intensity", 0.8}, {"Radius", 6}}, {{"inputIntensity", 0.8f}, {"inputRadius", 6}}},
        {"CIBloom", {{"Intensity", 0.8}}, {{"inputIntensity", 0.8f}, {"inputRadius", 0}}},
        {"CIExposureAdjust", {{"EV", -1.25}}, {{"inputEV", -1.25}}},
        {"CIColorControls",
         {{"Saturation", 1.5}, {"Brightness", 0.1}, {"Contrast", 1.2}},
         {{"inputSaturation", 1.5}, {"inputBrightness", 0.1f}, {"inputContrast", 1.2f}}},
        {"CIColorControls", {}, {{"inputSaturation", 0}, {"inputBrightness", 0}, {"inputContrast", 0}}},
        {"CIGammaAdjust", {{"Power", 0.9}}, {{"inputPower", 0.9f}}},
        {"CISepiaTone", {{"Intensity", 0.4}}, {{"inputIntensity", 0.4f}}},
        {"CIColorPosterize", {{"Levels", 5}}, {{"inputLevels", 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filterName);
        // effectName builds a filter from a filter name and a file's dictionary, or returns null
        // for a name it does not handle.
        const kx::FilterPtr filter = KXImageEffectManager::effectName(QLatin1String(c.filterName), c.file);
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->name(), QLatin1String(c.filterName));
        for (const auto& [key, value] : c.expectedInputs)
            EXPECT_EQ(filter->numberForKey(key), value) << key.toStdString();
    }
    // Unhandled names give no filter even with a parameter supplied. These include the empty name
    // and "cibloom", so filter names are matched with case.
    for (const char* name : {"CIHueAdjust", "CIGaussianBlur", "CIColorMatrix", "", "cibloom"})
        EXPECT_FALSE(KXImageEffectManager::effectName(QLatin1String(name), {{"Radius", 3}})) << name;
}

TEST(ImageEffectManager, FileWithBloomAndNoRadiusGetsRadiusZero) {
    EffectFolder folder;
    folder.add(QStringLiteral("bloom.xml"),
               effectFile(QStringLiteral("Bloom"), kIdentityMatrix,
                          "<key>effectName</key><string>CIBloom</string><key>Intensity</key><real>0.7</real>"));
    folder.add(QStringLiteral("other.xml"),
               effectFile(QStringLiteral("Other"), kIdentityMatrix, "<key>effectName</key><string>CIFoo</string>"));
    const KXImageEffectManager manager(folder.path());
    const kx::FilterPtr bloom = manager.effectDataWithName(QStringLiteral("Bloom"))->filter();
    ASSERT_TRUE(bloom);
    EXPECT_EQ(bloom->numberForKey(QStringLiteral("inputRadius")), 0);
    // The file's 0.7 is stored as float, so the comparison widens 0.7f rather than using the
    // double 0.7.
    EXPECT_EQ(bloom->numberForKey(QStringLiteral("inputIntensity")), double(0.7f));
    // An unknown filter name leaves the effect loaded but without a filter.
    EXPECT_FALSE(manager.effectDataWithName(QStringLiteral("Other"))->filter());
}

TEST(ImageEffectManager, PreviewsAreTheSourceThroughEachEffect) {
    EffectFolder folder;
    folder.addPreviewSource();
    // Grey from the green channel alone, then posterized to two levels.
    folder.add(QStringLiteral("green.xml"),
               effectFile(QStringLiteral("Green"), "0 1 0 0 0  0 1 0 0 0  0 1 0 0 0  0 0 0 1 0",
                          "<key>effectName</key><string>CIColorPosterize</string><key>Levels</key><real>2</real>"));
    const KXImageEffectManager manager(folder.path());
    const kx::Image original = manager.effectItemAtIndex(0)->image();
    const kx::Image preview = manager.effectItemAtIndex(1)->image();
    ASSERT_FALSE(preview.isNull());
    // The preview is drawn at the reduced Original's size, 100 x 60 from the 200 x 120 source.
    EXPECT_EQ(preview.pixelSize(), original.pixelSize());
    // Rows 0, 30 and 59 run from low to high green, so both sides of the two-level cut are
    // exercised.
    for (int row : {0, 30, 59}) {
        const QColor source = original.pixelColor(50, row);
        const QColor shown = preview.pixelColor(50, row);
        // Every matrix row copies green, so all three channels are expected to be 0 or 255, cut at
        // green 128.
        const int expected = source.green() >= 128 ? 255 : 0;
        EXPECT_EQ(shown.red(), expected) << row;
        EXPECT_EQ(shown.green(), expected) << row;
        EXPECT_EQ(shown.blue(), expected) << row;
    }
}

TEST(ImageEffectManager, ApplyWithoutEffectOrFiltersKeepsThePixels) {
    const kx::Image image(solidImage(QColor(200, 100, 50)));
    // A null effect with no filters only converts the pixels; it does not change their values.
    const kx::Image result = applyEffectToImage(image, nullptr);
    ASSERT_EQ(result.pixelSize(), image.pixelSize());
    EXPECT_EQ(result.pixelColor(3, 3), QColor(200, 100, 50));
    const kx::Image grey(QImage(solidImage(QColor(90, 90, 90)).convertToFormat(QImage::Format_Grayscale8)));
    const kx::Image fromGrey = applyEffectToImage(grey, nullptr);
    // A greyscale source comes back as RGBA with the same grey in every channel.
    EXPECT_EQ(fromGrey.format(), kx::Image::Format::RGBA);
    EXPECT_EQ(fromGrey.pixelColor(1, 1), QColor(90, 90, 90));
    EXPECT_TRUE(applyEffectToImage(kx::Image(), nullptr).isNull());
}

TEST(ImageEffectManager, ApplyRunsTheEffectThenTheAdjustmentsInOrder) {
    // The effect removes blue; brightness added afterwards brings some back, then the exposure filter
    // doubles it in linear light. In any other order the blue channel would end at 0.
    KXEffectData effect;
    // The third row is all zeros, so blue becomes 0, while red, green and alpha pass through.
    effect.setMarix({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0});
    const kx::FilterPtr brighten = kx::Filter::filterWithName(QStringLiteral("CIColorControls"));
    brighten->setValueForKey(QStringLiteral("inputBrightness"), 0.2);
    const kx::FilterPtr exposure = kx::Filter::filterWithName(QStringLiteral("CIExposureAdjust"));
    exposure->setValueForKey(QStringLiteral("inputEV"), 1.0);
    const kx::Image image(solidImage(QColor(100, 100, 200)));

    // Brightness 0.2 adds about 0.2 x 255 = 51 to each channel after the matrix: blue 0 becomes 51
    // and red 100 becomes 151.
    const QColor afterBrightness = applyEffectToImage(image, &effect, nullptr, brighten).pixelColor(2, 2);
    EXPECT_NEAR(afterBrightness.blue(), 51, 1);
    EXPECT_NEAR(afterBrightness.red(), 151, 1);

    const QColor afterBoth = applyEffectToImage(image, &effect, brighten, nullptr, exposure).pixelColor(2, 2);
    // One EV of exposure doubles linear light, which in sRGB levels lifts blue well above the 51
    // left by brightness.
    EXPECT_GT(afterBoth.blue(), 51 + 10);
    const kx::Image sameAsMatrixAlone = applyEffectToImage(image, &effect);
    // The matrix alone leaves blue at 0, which is the baseline the comparisons above rely on.
    EXPECT_EQ(sameAsMatrixAlone.pixelColor(2, 2).blue(), 0);
    // The filters are not changed by rendering.
    EXPECT_TRUE(brighten->inputImage().isNull());
}

// A photo's effect made on a reduced copy of the picture (the size it is drawn at) looks like the effect
// made on the full-size picture, then reduced: radii shrink with the copy. Bloom, computed on fewer pixels,
// stays within 3 levels everywhere and half a level on average of the full-size result reduced; plain blurs
// within the limits of each case.
TEST(ImageEffectManager, RadiiScaleWithAReducedCopyOfThePicture) {
    // Sharp-edged detail, so that a blur of the wrong size shows: bright squares on a dark, coloured grid.
    QImage full(480, 320, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) {
            // Squares are 40 pixels across, and every third diagonal band is bright. The dark
            // cells carry a red gradient along x and a blue gradient along y.
            const bool bright = (x / 40 + y / 40) % 3 == 0;
            full.setPixelColor(x, y, bright ? QColor(250, 240, 200) : QColor(40 + x / 4, 30, 80 + y / 4));
        }
    struct Case {
        const char* filter;
        double radius, intensity, scale;
        int worst;    // the largest difference of a component allowed, in levels
        double mean;  // the mean difference allowed
    } cases[] = {
        {"CIBloom", 6, 0.8, 0.5, 3, 0.5},
        {"CIBloom", 6, 0.8, 0.25, 3, 0.5},
        {"CIBloom", 20, 0.5, 0.25, 3, 0.5},
        // A plain blur shows the difference unmixed with the sharp picture; the box's hard edge most.
        {"CIGaussianBlur", 8, 0, 0.25, 6, 1.0},
        {"CIBoxBlur", 8, 0, 0.5, 12, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " radius " + std::to_string(c.radius) + " at " + std::to_string(c.scale));
        const kx::FilterPtr filter = kx::Filter::filterWithName(QLatin1String(c.filter));
        filter->setValueForKey(QStringLiteral("inputRadius"), c.radius);
        if (c.intensity > 0)
            filter->setValueForKey(QStringLiteral("inputIntensity"), c.intensity);
        // The reduced size is truncated: at 0.25, 480 x 320 gives 120 x 80.
        const QSize reduced(int(full.width() * c.scale), int(full.height() * c.scale));
        const QImage fullResult = applyEffectToImage(kx::Image(full), nullptr, filter).qimage();
        // The full-size result can be larger than 480 x 320 when a blur grows it, so its own size
        // is scaled and rounded.
        const QSize fullReduced(int(std::lround(fullResult.width() * c.scale)),
                                int(std::lround(fullResult.height() * c.scale)));
        const QImage expected = fullResult.scaled(fullReduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        const kx::Image ours = applyEffectToImage(
            kx::Image(full.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)), nullptr, filter,
            nullptr, nullptr, c.scale);
        ASSERT_FALSE(ours.isNull());
        EXPECT_DOUBLE_EQ(filter->numberForKey(QStringLiteral("inputRadius")), c.radius);  // not changed
        // Blurs grow the image by their spread: compare the part that covers the picture.
        const QImage mine = ours.qimage()
                                .copy((ours.width() - reduced.width()) / 2, (ours.height() - reduced.height()) / 2,
                                      reduced.width(), reduced.height())
                                .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        // When the reduced full result already matches the reduced width (no growth), it is used
        // whole; otherwise its centre is cropped to the picture's size.
        const QImage theirs = expected.width() == reduced.width()
                                  ? expected
                                  : expected.copy((expected.width() - reduced.width()) / 2,
                                                  (expected.height() - reduced.height()) / 2, reduced.width(),
                                                  reduced.height());
        ASSERT_EQ(mine.size(), theirs.size());
        int worst = 0;
        double sum = 0;
        for (int y = 0; y < mine.height(); ++y)
            for (int i = 0; i < mine.width() * 4; ++i) {
                // The comparison runs over raw premultiplied RGBA bytes, four per pixel, so alpha
                // differences count as well.
                const int d = std::abs(int(mine.constScanLine(y)[i]) - int(theirs.constScanLine(y)[i]));
                worst = std::max(worst, d);
                sum += d;
            }
        EXPECT_LE(worst, c.worst);
        // The mean divides by every component of every pixel compared.
        EXPECT_LE(sum / (double(mine.width()) * mine.height() * 4), c.mean);
    }
}

TEST(ImageEffectManager, ShippedEffectsAreValidAndEachChangesThePreview) {
    // KX_SOURCE_DIR points at the source tree, so this reads the effect files that ship with the
    // program.
    const KXImageEffectManager manager(QStringLiteral(KX_SOURCE_DIR "/resources"));
    const std::vector<KXEffectDataPtr> effects = manager.effectDatas();
    EXPECT_GE(effects.size(), 10u);
    const QDir folder(QStringLiteral(KX_SOURCE_DIR "/resources/Image Effect"));
    // entryList here is not recursive, so the count matches only while every shipped effect sits
    // directly in the folder.
    EXPECT_EQ(effects.size(), folder.entryList({QStringLiteral("*.xml")}, QDir::Files).size())
        << "an effect file was skipped";

    const kx::Image original = manager.effectItemAtIndex(0)->image();
    ASSERT_FALSE(original.isNull());
    // The shipped Original.png is also read at 100 pixels on its longer side.
    EXPECT_EQ(std::max(original.width(), original.height()), 100);
    std::set<QString> names;
    for (int i = 1; i < manager.effectCount(); ++i) {
        const KXImageEffectItemPtr item = manager.effectItemAtIndex(i);
        SCOPED_TRACE(item->effectName().toStdString());
        EXPECT_FALSE(item->effectName().isEmpty());
        EXPECT_TRUE(names.insert(item->effectName()).second) << "names must be unique";
        ASSERT_EQ(item->image().pixelSize(), original.pixelSize());
        int largestDifference = 0;
        // Sampling every seventh pixel in both directions keeps the loop short while still
        // covering the whole preview.
        for (int y = 0; y < original.height(); y += 7)
            for (int x = 0; x < original.width(); x += 7) {
                const QColor a = original.pixelColor(x, y), b = item->image().pixelColor(x, y);
                largestDifference = std::max({largestDifference, std::abs(a.red() - b.red()),
                                              std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
            }
        // Each effect must move at least one sampled channel by more than 12 levels from the
        // Original.
        EXPECT_GT(largestDifference, 12);
    }
}

TEST(ImageEffectManager, SharedCatalogueReadsTheApplicationResources) {
    KXImageEffectManager& shared = KXImageEffectManager::imageEffectManager();
    // Both calls return the same object, so the catalogue is shared.
    EXPECT_EQ(&shared, &KXImageEffectManager::imageEffectManager());
    // At least Original is listed, even if no effect file were read.
    EXPECT_GE(shared.effectCount(), 1);
}

}  // namespace
