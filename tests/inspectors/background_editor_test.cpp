/*
 * Tests for the background popover editor, driven through its action methods and real key, wheel
 * and mouse events. The fixture makes a temporary pack folder holding one tile image and registers
 * it class-wide. It also creates an editor wired to a recording delegate, and a background with
 * red and blue colours. Each test first calls popupAtPosition to bind the background; hiding, or
 * popping up again at the same point, drops it. The tests then check the background model, the
 * editor's controls, the popover geometry and the delegate's records.
 */
#include "controls/color_well.h"
#include "controls/mouse_events.h"
#include "controls/popup_window.h"
#include "controls/segmented_control.h"
#include "controls/stepper.h"
#include "inspectors/background_editor_view_controller.h"
#include "model/background.h"
#include "model/model_classes.h"
#include "platform/foundation/bundle.h"
#include "support/desktop_double.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Delegate double that records each callback so tests can check what the editor passed on. For a
// colour swap it also performs the swap, because the editor's wells are expected to show the
// swapped colours afterwards.
class RecordingBackgroundDelegate : public KXBackgroundViewControllerDelegate {
public:
    void backgroundViewControllerDidChangeBackground(KXBackgroundViewController*) override { ++changes; }
    void undoAdvanceGradientWithColorArray(const std::vector<kx::Color>& colors,
                                           const std::vector<double>& locations) override {
        gradients.push_back({colors, locations});
    }
    void applyToAllCanvasWithBackground(KXBackground* background) override { applied.push_back(background); }
    void backgroundSwapColors(KXBackground* background) override {
        swapped.push_back(background);
        background->swapColors();
    }
    // Count of change notifications; tests compare it before and after an action rather than
    // expecting an exact number.
    int changes = 0;
    // One entry per multi-stop gradient report: the colours and the locations sent with them.
    std::vector<std::pair<std::vector<kx::Color>, std::vector<double>>> gradients;
    std::vector<KXBackground*> applied;
    std::vector<KXBackground*> swapped;
};

class BackgroundEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerModelClasses();
        ASSERT_TRUE(packs.isValid());
        // One content pack with a tile image of its own.
        QDir().mkpath(packs.filePath(QStringLiteral("Pack1/Background/Tile/sub")));
        // The 8x8 red tile is the only pack image, so it is the one entry that the pack adds to
        // the Tile list.
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        packImage = packs.filePath(QStringLiteral("Pack1/Background/Tile/sub/zz_pack.png"));
        ASSERT_TRUE(image.save(packImage));
        // The pack folder is static state, so it must be set before the editor is created and be
        // reset in TearDown.
        KXBackgroundViewController::setPackFolder(packs.path());
        editor = std::make_unique<KXBackgroundViewController>();
        editor->setDelegate(&delegate);
        background = std::make_shared<KXBackground>();
        background->setColor1(kx::Color::srgb(1, 0, 0, 1));
        background->setColor2(kx::Color::srgb(0, 0, 1, 1));
        // A point 200 pixels above the centre of the screen's usable area; every popup in these
        // tests opens there.
        anchor = QGuiApplication::primaryScreen()->availableGeometry().center() - QPoint(0, 200);
    }
    void TearDown() override {
        // The editor is destroyed before the pack folder it read is unregistered and the temporary
        // directory goes away.
        editor.reset();
        KXBackgroundViewController::setPackFolder(QString());
    }
    // Directory prefix of the program's own tile images, against which the listed entries are
    // checked.
    QString tiles() const { return kx::Bundle::main().resourcePath() + QStringLiteral("/Background/Tile/"); }

    kxtest::DesktopDouble desktop;
    QTemporaryDir packs;
    QString packImage;
    std::unique_ptr<KXBackgroundViewController> editor;
    std::shared_ptr<KXBackground> background;
    RecordingBackgroundDelegate delegate;
    QPoint anchor;
};

TEST_F(BackgroundEditorTest, OwnImagesComeFirstThenThoseOfEachPack) {
    const QStringList images = KXBackgroundViewController::backgroundImages(QStringLiteral("Tile"));
    // At least one built-in tile plus the pack's image.
    ASSERT_GE(images.size(), 2);
    EXPECT_EQ(images.back(), packImage);
    // Every entry but the last comes from the program's own tiles. Only those are checked for
    // case-insensitive order, since the i + 2 bound skips comparing the last own image with the
    // pack image.
    for (int i = 0; i + 1 < images.size(); ++i) {
        EXPECT_TRUE(images[i].startsWith(tiles())) << images[i].toStdString();
        if (i + 2 < images.size())
            EXPECT_LT(images[i].compare(images[i + 1], Qt::CaseInsensitive), 0);
    }
    // Pack images are listed per category, so a Tile image never appears among the Stretch images.
    EXPECT_FALSE(KXBackgroundViewController::backgroundImages(QStringLiteral("Stretch")).contains(packImage));
}

TEST_F(BackgroundEditorTest, AnglesShowOnSlidersTurnedAQuarter) {
    editor->popupAtPosition(anchor, background);
    struct Case {
        const char* how;
        int value;
        double angle;
        int slider;
    };
    // Fill angle and slider differ by a quarter turn: slider = (angle + 90) % 360, so 315 shows as
    // 45 and 200 as 290. The stepper wraps (-1 gives 359, 360 gives 0), while typed values are
    // expected to be limited to 0..360 (400 gives 360, -5 gives 0).
    const Case cases[] = {
        {"show", 0, 0, 90},     {"slider", 45, 315, 45},   {"slider", 90, 0, 90},     {"stepper", -1, 359, 89},
        {"stepper", 360, 0, 90}, {"stepper", 200, 200, 290}, {"typed", 400, 360, 90}, {"typed", -5, 0, 90},
        {"typed", 30, 30, 120},
    };
    // The cases run in order on one popup, so each starts from the angle the previous one left.
    for (const Case& c : cases) {
        const std::string how = c.how;
        if (how == "show") {
            background->setFillAngle(c.value);
            editor->synchronousBackground();
        } else if (how == "slider") {
            editor->colorAngleFromSlider(c.value);
        } else if (how == "stepper") {
            editor->colorAngleFromStepper(c.value);
        } else {
            editor->colorAngleTyped(QString::number(c.value));
        }
        EXPECT_EQ(background->fillAngle(), c.angle) << c.how << " " << c.value;
        EXPECT_EQ(editor->slColorAngle()->value(), c.slider) << c.how << " " << c.value;
        EXPECT_EQ(editor->slGradientColorAngle()->value(), c.slider) << c.how << " " << c.value;
        EXPECT_EQ(editor->stColorAngle()->value(), c.angle) << c.how << " " << c.value;
        EXPECT_EQ(editor->tfGradientColorAngle()->text(), QString::number(int(c.angle))) << c.how << " " << c.value;
    }
    // The stepper stepping down from 0 gives 359.
    editor->colorAngleFromStepper(0);
    editor->stColorAngle()->stepBy(-1);
    EXPECT_EQ(background->fillAngle(), 359);
}

// However the person moves an angle slider (arrow keys, the wheel, a click in the track), the gradient
// turns with it and the other angle controls follow.
TEST_F(BackgroundEditorTest, TheAngleSlidersTurnTheGradientWhicheverWayTheyMove) {
    // Plain and multi-stop gradients each show a different angle slider, and both must drive the
    // same fill angle.
    for (const int kind : {int(KXColorTypeGradient), int(KXColorTypeAdvancedGradient)}) {
        SCOPED_TRACE(kind);
        background->setColorType(kind);
        background->setFillAngle(0);
        editor->popupAtPosition(anchor, background);
        QSlider* slider = kind == KXColorTypeGradient ? editor->slColorAngle() : editor->slGradientColorAngle();
        ASSERT_TRUE(slider->isVisibleTo(editor->view()));
        ASSERT_EQ(slider->value(), 90);
        const auto expectFollows = [&](const char* how) {
            SCOPED_TRACE(how);
            // Inverse of the quarter-turn mapping: slider 91 gives angle 1.
            EXPECT_EQ(background->fillAngle(), (slider->value() + 270) % 360);
            EXPECT_EQ(editor->slColorAngle()->value(), slider->value());
            EXPECT_EQ(editor->slGradientColorAngle()->value(), slider->value());
            EXPECT_EQ(editor->tfColorAngle()->text(), QString::number(int(background->fillAngle())));
        };

        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(slider, &right);
        EXPECT_EQ(slider->value(), 91);
        expectFollows("arrow key");

        const QPointF middle(slider->width() / 2.0, slider->height() / 2.0);
        // One wheel notch (120 units) upward; the test only requires that the value moves, not
        // which way.
        QWheelEvent wheel(middle, slider->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
        EXPECT_NE(slider->value(), 91);
        expectFollows("wheel");

        const int beforeClick = slider->value();
        // A click near the right end of the track must raise the value, wherever the slider handle
        // was.
        kxtest::click(slider, QPointF(slider->width() - 2, slider->height() / 2.0));
        EXPECT_GT(slider->value(), beforeClick);
        expectFollows("click in the track");
        // Hides the popover so that the next kind opens it fresh with its own colour type.
        editor->hideWindow();
    }
}

TEST_F(BackgroundEditorTest, SectionsResizeThePopoverAroundItsTopEdge) {
    editor->popupAtPosition(anchor, background);
    ASSERT_TRUE(editor->isWindowVisible());
    kx::controls::KXPopupWindow* window = editor->popupWindow();
    const QRect colour = window->geometry();
    // The colour section is one solid-colour row high plus its fixed extra height.
    const int colourHeight = KXBackgroundViewController::kColorSectionExtra + KXBackgroundViewController::kSolidRowHeight;
    EXPECT_EQ(editor->colorView()->height(), colourHeight);

    editor->backgroundTypeChanged(1);
    const QRect image = window->geometry();
    // The image section widens by a fixed amount, grows downward from an unchanged top edge and
    // stays centred horizontally.
    EXPECT_EQ(image.width(), colour.width() + KXBackgroundViewController::kImageSectionExtraWidth);
    EXPECT_EQ(image.height() - colour.height(), editor->imageView()->height() - colourHeight);
    EXPECT_EQ(image.top(), colour.top());
    EXPECT_EQ(image.center().x(), colour.center().x());
    EXPECT_EQ(background->fillType(), KXFillTypeImage);

    editor->backgroundTypeChanged(0);
    EXPECT_EQ(window->geometry(), colour);

    // Two colours take one more row (the menu shows the choice before its action runs).
    editor->pubColorType()->setCurrentIndex(1);
    // The pop-up's index is set before the action because the action reads the choice the menu
    // already shows.
    editor->fillStyleChange(1);
    // Going from one colour to two swaps a solid row for a gradient row, so the height changes by
    // their difference.
    EXPECT_EQ(window->geometry().height(), colour.height() + KXBackgroundViewController::kGradientRowHeight -
                                               KXBackgroundViewController::kSolidRowHeight);
    EXPECT_EQ(background->colorType(), KXColorTypeGradient);
    EXPECT_TRUE(editor->cwColor2()->isVisibleTo(editor->view()));
    editor->pubColorType()->setCurrentIndex(0);
    editor->fillStyleChange(0);
    EXPECT_FALSE(editor->cwColor2()->isVisibleTo(editor->view()));
    EXPECT_EQ(window->geometry(), colour);

    // Shown again at the same place it hides.
    editor->popupAtPosition(anchor, background);
    EXPECT_FALSE(editor->isWindowVisible());
}

TEST_F(BackgroundEditorTest, ImageCategoriesRememberTheirChoice) {
    editor->popupAtPosition(anchor, background);
    editor->backgroundTypeChanged(1);
    ASSERT_GE(editor->images().size(), 3);
    // Index 2 needs the three images asserted above.
    editor->ibvBackground()->selectItem(2);
    EXPECT_EQ(background->imagePath(), editor->images()[2]);
    const QString tile = editor->images()[2];

    // Switching to Stretch puts a Stretch image in place of the tile path.
    editor->imageFillTypeChanged(1);
    EXPECT_EQ(background->imageType(), KXImageTypeStretchCrop);
    EXPECT_FALSE(editor->slTileScale()->isEnabled());
    EXPECT_TRUE(background->imagePath().contains(QStringLiteral("/Background/Stretch/")));

    // Switching back restores the tile chosen earlier, so each category keeps its own selection.
    editor->imageFillTypeChanged(0);
    EXPECT_EQ(background->imageType(), KXImageTypeTile);
    EXPECT_EQ(background->imagePath(), tile);
    EXPECT_TRUE(editor->slTileScale()->isEnabled());
}

TEST_F(BackgroundEditorTest, AnOwnImagePathTakesTheListsChoiceInTheImageSection) {
    background->setFillType(KXFillTypeCustomImage);
    background->setCustomImagePath(packImage);
    background->setImagePath(packImage);
    editor->popupAtPosition(anchor, background);
    editor->backgroundTypeChanged(1);
    ASSERT_FALSE(editor->images().isEmpty());
    // Opening the image section replaces a custom-image path with an entry from the list.
    EXPECT_NE(background->imagePath(), packImage);
    EXPECT_TRUE(editor->images().contains(background->imagePath()));
}

TEST_F(BackgroundEditorTest, AnImageNoLongerListedSelectsNothingAndStays) {
    // This file is never created and its folder is not the registered pack, so no list contains
    // it.
    const QString gone = packs.filePath(QStringLiteral("Removed/Background/Tile/gone.png"));
    background->setFillType(KXFillTypeImage);
    background->setImageType(KXImageTypeTile);
    background->setImagePath(gone);
    editor->popupAtPosition(anchor, background);
    EXPECT_TRUE(editor->ibvBackground()->selectedItems().empty());
    EXPECT_EQ(background->imagePath(), gone);
    // The image section, segment 1, is still chosen from the fill type even though no item is
    // selected.
    EXPECT_EQ(editor->scBackgroundType()->selectedSegment(), 1);
}

TEST_F(BackgroundEditorTest, ColoursSwapsApplyToAllAndOwnImagesGoThroughTheDelegate) {
    editor->popupAtPosition(anchor, background);
    editor->cwColor1()->setColorAndClose(QColor(0, 255, 0));
    EXPECT_EQ(background->color1().toQColor(), QColor(0, 255, 0));
    const int changes = delegate.changes;
    EXPECT_GT(changes, 0);

    // The swap is routed through the delegate, whose double performs it, after which the wells
    // show blue and green.
    editor->swapColorAction();
    EXPECT_EQ(delegate.swapped, (std::vector<KXBackground*>{background.get()}));
    EXPECT_EQ(background->color1().toQColor(), QColor(0, 0, 255));
    EXPECT_EQ(editor->cwColor1()->color(), QColor(0, 0, 255));
    EXPECT_EQ(editor->cwColor2()->color(), QColor(0, 255, 0));

    editor->applyToAllCanvas();
    EXPECT_EQ(delegate.applied, (std::vector<KXBackground*>{background.get()}));

    // A cancelled choice keeps the own image; a chosen one becomes it. The popover goes while the file dialog
    // runs, and the person opens it again for the next choice.
    const QString before = background->customImagePath();
    // An empty answer from the file dialog double stands for a cancelled choice.
    desktop.answerOpen = [](const kx::FileChooser&) { return QStringList(); };
    editor->chooseCustomImage();
    // The popover hides while the dialog runs and stays hidden afterwards, so it is reopened
    // before the next choice.
    EXPECT_FALSE(editor->isWindowVisible());
    EXPECT_EQ(background->customImagePath(), before);
    editor->popupAtPosition(anchor, background);
    desktop.answerOpen = [this](const kx::FileChooser&) { return QStringList{packImage}; };
    editor->chooseCustomImage();
    EXPECT_EQ(background->customImagePath(), packImage);
    EXPECT_FALSE(editor->ivCustomImage()->pixmap().isNull());
    // Hidden, the editor holds no background and changes none.
    EXPECT_EQ(editor->background(), nullptr);
    // With no background bound, this call must leave the image type unchanged.
    editor->customFillStyleChanged(1);
    EXPECT_NE(background->imageType(), KXImageTypeStretch);
    editor->popupAtPosition(anchor, background);
    editor->customFillStyleChanged(1);
    EXPECT_EQ(background->imageType(), KXImageTypeStretch);
}

TEST_F(BackgroundEditorTest, MultiStopChangesGoToTheDelegateWithEightLocations) {
    background->setColorType(KXColorTypeAdvancedGradient);
    editor->popupAtPosition(anchor, background);
    EXPECT_TRUE(editor->adGradientView()->isVisibleTo(editor->view()));
    editor->adGradientView()->setGradientChanged(true);
    // The delegate's report is checked only after pending events run, so the report may arrive
    // after this call returns.
    QApplication::processEvents();
    ASSERT_EQ(delegate.gradients.size(), 1u);
    // Eight locations are sent regardless of how many colour stops the view holds.
    EXPECT_EQ(delegate.gradients[0].second.size(), 8u);
    EXPECT_EQ(delegate.gradients[0].first.size(), editor->adGradientView()->colorArray().size());

    // A radial gradient has no angle.
    editor->gradientStyleChange(1);
    EXPECT_EQ(background->gradientType(), KXGradientTypeRadial);
    EXPECT_FALSE(editor->slGradientColorAngle()->isEnabled());
    editor->gradientStyleChange(0);
    EXPECT_TRUE(editor->stGradientColorAngle()->isEnabled());
}

}  // namespace
