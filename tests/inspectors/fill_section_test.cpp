// The fill section: the menu's six kinds as written to the fill, the pattern path written only when the
// person chooses the pattern fill, the angle controls, the multi-stop editor and the colour swap as single
// undo steps, the own-image dialog's formats, and what the page shows after a fill chosen in the section.
#include "controls/color_well.h"
#include "controls/gradient_editor.h"
#include "controls/segmented_control.h"
#include "controls/stepper.h"
#include "inspectors/fill_section.h"
#include "inspectors/graph_view_controller.h"
#include "inspectors/style_values.h"
#include "styled_shape_page.h"
#include "model/background.h"
#include "model/canvas.h"
#include "model/model_classes.h"
#include "model/page_size.h"
#include "model/shape.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/undo_manager.h"
#include "platform/gfx/jpeg_markers.h"
#include "support/file_bytes.h"
#include "support/jpeg_marker_bytes.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace kx::inspectors;

// Fixture for the fill section; `shape`, `page`, `archive()`, `settle()` and `pixel()` come from
// `kxtest::StyledShapePage`, and the inspector here is loaded with that shape.
class FillSectionTest : public ::testing::Test, public kxtest::StyledShapePage {
protected:
    // Builds a resource folder of its own, holding a Pattern folder of two 8 by 8 tiles, so every
    // pattern index below refers to these files.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("Pattern"));
        // Written `b_dots.png` first, yet the tests expect `A_stripes.png` at index 0 and
        // `b_dots.png` at index 1: the pattern list is sorted by name, not kept in the order the
        // files were written.
        for (const char* name : {"b_dots.png", "A_stripes.png"}) {
            QImage tile(8, 8, QImage::Format_RGB32);
            tile.fill(Qt::darkGreen);
            tile.save(dir.filePath(QStringLiteral("Pattern/") + QString::fromLatin1(name)));
        }
        // Set before the inspector is built. The marker test below rebuilds the inspector after
        // adding files, so the section's list is taken when the inspector is made.
        kx::Bundle::setMainResourcePath(dir.path());
        inspector = std::make_unique<KXGraphViewController>();
        inspector->updateUIWithGraph(shape);
        section = inspector->fillView();
        settle();
    }
    // The inspector goes before the resource path is cleared, and the path is emptied so tests
    // after this fixture don't read the temporary folder.
    void TearDown() override {
        inspector.reset();
        kx::Bundle::setMainResourcePath({});
    }
    // After the undo, the inspector is reloaded from the shape, so the check covers what the
    // controls show as well as the model.
    void expectOneStepRestoring(const QByteArray& before) {
        StyledShapePage::expectOneStepRestoring(before, [this] { inspector->updateUIWithGraph(shape); });
    }
    // `setCurrentIndex` alone doesn't emit Qt's `activated`, which fires only for a user's choice.
    // Both together act like a person picking from the menu.
    void choose(int index) {
        section->pubFillType()->setCurrentIndex(index);
        emit section->pubFillType()->activated(index);
    }

    QTemporaryDir dir;
    std::unique_ptr<KXGraphViewController> inspector;
    KXFillSection* section = nullptr;
};

// Loading the controls from the shape must leave the archive byte for byte the same and the undo
// stack empty. A solid fill must not gain a pattern path just because the pattern list has a first
// entry.
TEST_F(FillSectionTest, ARefreshWritesNothingNotEvenThePatternPath) {
    const QByteArray before = archive();
    inspector->updateUIWithGraph(shape);
    settle();
    EXPECT_EQ(archive(), before);
    EXPECT_FALSE(page->undoManager().canUndo());
    EXPECT_TRUE(shape->background()->imagePath().isEmpty());
    EXPECT_EQ(section->pubFillType()->currentIndex(), FillSolid);
}

// The first pattern in sorted order (`A_stripes.png`) is written as a tiled image fill, and
// choosing it is a single undo step.
TEST_F(FillSectionTest, ChoosingThePatternFillWritesTheFirstPattern) {
    const QByteArray before = archive();
    choose(FillPattern);
    EXPECT_EQ(shape->background()->imagePath(), dir.filePath(QStringLiteral("Pattern/A_stripes.png")));
    EXPECT_EQ(shape->background()->fillType(), KXFillTypeImage);
    EXPECT_EQ(shape->background()->imageType(), KXImageTypeTile);
    EXPECT_FALSE(section->patternView()->isHidden());
    expectOneStepRestoring(before);
}

TEST_F(FillSectionTest, PickingAnotherPatternIsOneStep) {
    choose(FillPattern);
    settle();
    // Clears the step made by choosing the pattern fill, so only the pick below is counted.
    page->undoManager().removeAllActions();
    const QByteArray before = archive();
    section->patternSelected(1);
    EXPECT_EQ(shape->background()->imagePath(), dir.filePath(QStringLiteral("Pattern/b_dots.png")));
    expectOneStepRestoring(before);
    // With two patterns, index 7 falls outside the list. It writes nothing and leaves no undo
    // step.
    section->patternSelected(7);  // past the list: nothing
    settle();
    EXPECT_FALSE(page->undoManager().canUndo());
}

// The pattern button shows the chosen picture as the page reads it: a picture the program refuses (a JPEG of
// more marker segments or scans than its readers take) shows nothing there either, however it came to be a
// pattern (a content pack's, one named by objects pasted from elsewhere).
TEST_F(FillSectionTest, APatternOfTooManyMarkerSegmentsOrScansShowsNoPicture) {
    // Three JPEGs: one plain; one with `kMaximumJpegMarkerSegments` marker segments added at
    // position 2; one progressive of `kMaximumJpegScans` scans. The test expects the last two to
    // show no picture.
    const QByteArray jpeg = kxtest::qtJpeg(QSize(30, 20));
    const QString readable = dir.filePath(QStringLiteral("Pattern/c_photo.jpg"));
    const QString refused = dir.filePath(QStringLiteral("Pattern/d_segments.jpg"));
    const QString scans = dir.filePath(QStringLiteral("Pattern/e_scans.jpg"));
    ASSERT_TRUE(kxtest::writeFile(readable, jpeg));
    ASSERT_TRUE(kxtest::writeFile(refused, kxtest::withSegmentsAt(jpeg, 2, kx::kMaximumJpegMarkerSegments)));
    ASSERT_TRUE(kxtest::writeFile(scans, kxtest::progressiveJpegOfScans(QSize(30, 20), kx::kMaximumJpegScans)));
    // Rebuilt after the files are written, so the section's pattern list includes `c_`, `d_` and
    // `e_`. These sort after `b_dots.png`.
    inspector = std::make_unique<KXGraphViewController>();
    inspector->updateUIWithGraph(shape);
    section = inspector->fillView();
    choose(FillPattern);
    settle();
    for (const auto& [path, shown] :
         {std::pair{readable, true}, std::pair{refused, false}, std::pair{scans, false}}) {
        // `indexOf` finds each file's place in the sorted list, which is the index the section
        // takes.
        section->patternSelected(int(patternImagePaths().indexOf(path)));
        settle();
        ASSERT_EQ(shape->background()->imagePath(), path);
        // A null pixmap at the button's size means no picture is shown. The same answer must come
        // after a fresh load from the object.
        EXPECT_EQ(!section->btPattern()->icon().pixmap(QSize(56, 52)).isNull(), shown) << path.toStdString();
        // Shown again from the object, as when it is selected.
        inspector->updateUIWithGraph(shape);
        EXPECT_EQ(!section->btPattern()->icon().pixmap(QSize(56, 52)).isNull(), shown) << path.toStdString();
    }
}

TEST_F(FillSectionTest, EveryMenuKindIsOneUndoStep) {
    // Each menu kind paired with the panel it must reveal. `FillNone` has none. Each round starts
    // from the last round's fill, and `before` is taken anew each time.
    const std::pair<int, QWidget* (KXFillSection::*)() const> cases[] = {
        {FillNone, nullptr},
        {FillGradient, &KXFillSection::colorFillView},
        {FillAdvancedGradient, &KXFillSection::adGradientView},
        {FillImage, &KXFillSection::imageFillView},
    };
    for (const auto& [index, panel] : cases) {
        const QByteArray before = archive();
        choose(index);
        // `fillMenuIndex` maps the shape's enabled flag, fill type and colour type back to a menu
        // index. Equality shows the choice was written completely.
        EXPECT_EQ(fillMenuIndex(shape->isFillEnabled(), shape->background()->fillType(),
                                shape->background()->colorType()),
                  index);
        if (panel)
            EXPECT_FALSE(((*section).*panel)()->isHidden()) << index;
        expectOneStepRestoring(before);
    }
}

TEST_F(FillSectionTest, AngleControls) {
    choose(FillGradient);
    settle();
    page->undoManager().removeAllActions();
    const QByteArray before = archive();
    // The angle field and slider differ by 90 degrees. A typed 360 puts the slider at 90, and the
    // slider at 0 gives 270 (0 − 90, wrapped into 0..360).
    QLineEdit* field = section->angle().field;
    field->setText(QStringLiteral("360"));
    emit field->textEdited(field->text());
    EXPECT_DOUBLE_EQ(shape->background()->fillAngle(), 360);
    EXPECT_EQ(section->angle().slider->value(), 90);
    // The advanced gradient's angle controls follow the same value.
    EXPECT_EQ(section->angleGradient().slider->value(), 90);
    EXPECT_EQ(section->angleGradient().field->text(), QStringLiteral("360"));
    expectOneStepRestoring(before);

    section->angle().slider->setValue(0);
    EXPECT_DOUBLE_EQ(shape->background()->fillAngle(), 270);
    EXPECT_EQ(section->angle().field->text(), QStringLiteral("270"));
}

// Segment 1 is radial. It disables both angle controls but keeps the stored angle, so a switch
// back to linear still has 30.
TEST_F(FillSectionTest, RadialDisablesTheAngleAndKeepsIt) {
    choose(FillAdvancedGradient);
    shape->background()->setFillAngle(30);
    inspector->updateUIWithGraph(shape);
    emit section->segGradient()->activated(1);
    EXPECT_EQ(shape->background()->gradientType(), KXGradientTypeRadial);
    EXPECT_FALSE(section->angleGradient().slider->isEnabled());
    EXPECT_FALSE(section->angleGradient().field->isEnabled());
    EXPECT_DOUBLE_EQ(shape->background()->fillAngle(), 30);
}

TEST_F(FillSectionTest, ColourSwapAndStopEditsAreOneStepEach) {
    choose(FillGradient);
    settle();
    page->undoManager().removeAllActions();
    QByteArray before = archive();
    // After the swap, the first colour's red is 1 in both the model and its colour well, and the
    // swap is one undo step.
    section->swapColorAction();
    EXPECT_NEAR(shape->background()->color1().red(), 1, 1e-6);
    EXPECT_NEAR(section->cwFillColor1()->color().redF(), 1, 1e-6);
    expectOneStepRestoring(before);

    choose(FillAdvancedGradient);
    // Two stops, red at 0 and blue at 1, set directly on the model, so loading the editor below
    // must not record anything.
    shape->background()->setAdGradientColorArray({kx::Color::srgb(1, 0, 0), kx::Color::srgb(0, 0, 1)});
    shape->background()->setLocationsArray({0, 1, 0, 0, 0, 0, 0, 0});
    settle();
    page->undoManager().removeAllActions();
    inspector->updateUIWithGraph(shape);
    settle();
    EXPECT_FALSE(page->undoManager().canUndo());  // loading the editor announces nothing
    before = archive();
    // Made 200 wide, so adding a well at point 100 puts a third stop in the middle of the editor.
    section->adGradientColorWell()->resize(200, 60);
    section->adGradientColorWell()->addColorWellToPoint(100);
    settle();
    EXPECT_EQ(shape->background()->gradientColorArray().size(), 3u);
    expectOneStepRestoring(before);
}

TEST_F(FillSectionTest, TheOwnImageIsPreviewedInProportion) {
    // A bitmap, a drawing and an Illustrator file (a PDF inside), each twice as wide as high or the
    // other way round: the preview keeps the proportions, and drawings fill the preview's width or height.
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(dir.filePath(QStringLiteral("wide.png"))));
    const auto write = [&](const QString& name, const QByteArray& data) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    write(QStringLiteral("tall.svg"), "<svg xmlns='http://www.w3.org/2000/svg' width='50' height='100' "
                                      "viewBox='0 0 50 100'><rect width='50' height='100' fill='#0a0'/></svg>");
    {
        QPdfWriter pdf(dir.filePath(QStringLiteral("wide.ai")));
        pdf.setPageSize(QPageSize(QSizeF(200, 100), QPageSize::Point));
        pdf.setPageMargins(QMarginsF());
        QPainter painter(&pdf);
        painter.fillRect(painter.viewport(), Qt::blue);
    }
    const struct {
        const char* name;
        bool wide;
        bool drawing;
    } files[] = {{"wide.png", true, false}, {"tall.svg", false, true}, {"wide.ai", true, true}};
    choose(FillImage);
    const QLabel* view = section->findChild<QLabel*>(QStringLiteral("ivFillImage"));
    // The preview box is the smaller side of the label's contents. Every preview must fit inside
    // it.
    const int box = std::min(view->contentsRect().width(), view->contentsRect().height());
    for (const auto& file : files) {
        const QString path = dir.filePath(QString::fromLatin1(file.name));
        section->chooseCustomFillImage(path);
        EXPECT_EQ(shape->background()->customImagePath(), path);
        const QPixmap preview = view->pixmap();
        ASSERT_FALSE(preview.isNull()) << file.name;
        const QSizeF shown = preview.deviceIndependentSize();
        const double longer = std::max(shown.width(), shown.height());
        const double shorter = std::min(shown.width(), shown.height());
        EXPECT_EQ(shown.width() > shown.height(), file.wide) << file.name;
        // Each file is twice as long one way as the other, so the preview's ratio must stay near 2
        // (within 0.1).
        EXPECT_NEAR(longer / shorter, 2.0, 0.1) << file.name;
        EXPECT_LE(longer, box) << file.name;
        // Drawings are scaled up to the box, within one pixel. Bitmaps are only held to fit inside
        // it.
        if (file.drawing)
            EXPECT_GE(longer, box - 1) << file.name;
    }
    // Button 2 of the image style group sets stretch crop.
    emit section->matrixFillStyle()->idClicked(2);
    EXPECT_EQ(shape->background()->imageType(), KXImageTypeStretchCrop);
}

// Each pattern must be followed by a space or `)`. A bare `contains` would also accept a longer
// extension that merely begins with it.
TEST_F(FillSectionTest, TheFileDialogOffersEveryFormatWeRead) {
    const QString filter = fillImageNameFilter();
    for (const char* pattern : {"*.svg", "*.SVG", "*.ai", "*.AI", "*.png", "*.jpg", "*.pdf", "*.eps", "*.jpng"})
        EXPECT_TRUE(filter.contains(QLatin1String(pattern) + QLatin1Char(' ')) ||
                    filter.contains(QLatin1String(pattern) + QLatin1Char(')')))
            << pattern;
}

TEST_F(FillSectionTest, ThePageShowsTheFillChosen) {
    // The point (100, 100) lies inside the shape. It shows blue at first, red once the first
    // colour well is set, and white once the fill is None.
    EXPECT_EQ(pixel(100, 100), QColor(0, 0, 255));
    section->cwFillColor1()->setColor(QColor(255, 0, 0));
    settle();
    EXPECT_EQ(pixel(100, 100), QColor(255, 0, 0));
    choose(FillNone);
    settle();
    EXPECT_EQ(pixel(100, 100), QColor(Qt::white));
}

}  // namespace

namespace {

// Runs outside the fixture, so it reads the bundle's resource path as it stands. At least eight
// patterns must be listed in case-insensitive order, each square and no wider than 64 pixels.
TEST(ShippedPatterns, AreListedSortedAndTile) {
    const QStringList paths = patternImagePaths();
    ASSERT_GE(paths.size(), 8) << kx::Bundle::main().resourcePath().toStdString();
    QStringList sorted = paths;
    // A case-insensitive comparison, so a name starting with a capital doesn't move ahead of
    // lower-case names.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(paths, sorted);
    for (const QString& path : paths) {
        const QImage tile(path);
        ASSERT_FALSE(tile.isNull()) << path.toStdString();
        EXPECT_EQ(tile.width(), tile.height()) << path.toStdString();
        EXPECT_LE(tile.width(), 64) << path.toStdString();
    }
}

}  // namespace
