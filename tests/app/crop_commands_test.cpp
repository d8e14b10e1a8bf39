// The crop slider's rules: the value of a crop, its smallest value (the widest crop of its proportions), the
// crop for a value, and how the crop panel's slider is filled from a photo.
#include "app/crop_commands.h"
#include "app_test_support.h"
#include "canvas/floating_panels.h"
#include "model/photo.h"
#include "model/shape.h"

#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Tolerance for the pure crop functions; the panel checks below use 1e-3, because they read their
// values back from the panel.
constexpr double kTolerance = 1e-6;

// The value is 1 minus the crop's width: width 0.5 gives 0.5, and width 0.4 gives 0.6. For the
// tall crop, the width is 0.2 and the proportions are 0.2/0.4 = 0.5, so the widest crop that fits
// is 0.5 wide and the minimum is 1 - 0.5 = 0.5.
TEST(CropSlider, ValueAndMinimumOfACrop) {
    struct Case {
        const char* name;
        kx::Rect crop;
        float current, minimum;
    } cases[] = {
        {"centred square crop can open to the whole image", {0.25, 0.25, 0.5, 0.5}, 0.5f, 0.0f},
        {"a wide crop off-centre opens to the image's width", {0.1, 0.2, 0.4, 0.2}, 0.6f, 0.0f},
        // A tall crop (proportions 0.5) is as tall as the image at half its width.
        {"a tall crop opens until it is as tall as the image", {0.4, 0.5, 0.2, 0.4}, 0.8f, 0.5f},
        {"a crop touching an edge opens as far as a centred one", {0, 0.25, 0.5, 0.5}, 0.5f, 0.0f},
        {"the whole image", {0, 0, 1, 1}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(currentValueForCrop(c.crop), c.current, kTolerance);
        EXPECT_NEAR(minValueForCrop(c.crop), c.minimum, kTolerance);
    }
}

// With zero height there are no proportions, so the minimum falls back to the current value
// instead of dividing by the height.
TEST(CropSlider, ACropWithoutHeightHasItsCurrentValueAsMinimumAndNeverDivides) {
    for (const kx::Rect& crop : {kx::Rect(0.2, 0.2, 0.5, 0), kx::Rect(0.2, 0.2, 0, 0), kx::Rect()}) {
        const float minimum = minValueForCrop(crop);
        EXPECT_TRUE(std::isfinite(minimum));
        EXPECT_FLOAT_EQ(minimum, currentValueForCrop(crop));
        // No proportions to keep: the slider leaves such a crop as it is.
        EXPECT_EQ(cropForSliderValue(crop, 0.75f), crop);
    }
}

// Traced: the value 0.75 gives a width of 0.25 around the centre 0.5, so x = 0.5 - 0.125 = 0.375.
// At the left edge, the value 0.25 gives a width of 0.75, and centring would put x at -0.125, so x
// is pushed to 0 while y is still centred at 0.125. At the top right, the width of 0.8 would end
// at 1.2, so the crop is pushed back to x = 0.2.
TEST(CropSlider, TheSliderValueSetsTheWidthAndKeepsCentreAndProportions) {
    struct Case {
        const char* name;
        kx::Rect crop;
        float value;
        kx::Rect expected;
    } cases[] = {
        {"0.75 halves a centred crop of width 0.5", {0.25, 0.25, 0.5, 0.5}, 0.75f, {0.375, 0.375, 0.25, 0.25}},
        {"the zoom-in end gives a tenth of the image", {0.25, 0.25, 0.5, 0.5}, 0.9f, {0.45, 0.45, 0.1, 0.1}},
        {"a wide crop keeps its proportions", {0.1, 0.2, 0.4, 0.2}, 0.8f, {0.2, 0.25, 0.2, 0.1}},
        {"zooming out grows around the centre", {0.4, 0.4, 0.2, 0.2}, 0.6f, {0.3, 0.3, 0.4, 0.4}},
        {"zooming out at the left edge moves the crop right", {0, 0.25, 0.5, 0.5}, 0.25f, {0, 0.125, 0.75, 0.75}},
        {"zooming out at the top right stays on the image", {0.6, 0.6, 0.4, 0.4}, 0.2f, {0.2, 0.2, 0.8, 0.8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kxtest::expectRectNear(cropForSliderValue(c.crop, c.value), c.expected, kTolerance);
    }
}

// The value 1 gives a width of 0 and 1.5 gives a negative width; NaN and infinity give no width at
// all. Each of these returns the crop unchanged.
TEST(CropSlider, AValueGivingNoWidthOrNotANumberLeavesTheCropAlone) {
    const kx::Rect crop(0.25, 0.25, 0.5, 0.5);
    for (float value : {1.0f, 1.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        EXPECT_EQ(cropForSliderValue(crop, value), crop) << value;
}

// The width 0.05 reads as 0.95, past the zoom-in end of 0.9, and the panel keeps it as it is.
TEST(CropSlider, ThePanelIsFilledFromThePhotosCrop) {
    struct Case {
        const char* name;
        kx::Rect crop;
        float minimum, current;
    } cases[] = {
        {"centred crop", {0.25, 0.25, 0.5, 0.5}, 0.0f, 0.5f},
        {"crop touching the left edge", {0, 0.25, 0.5, 0.5}, 0.0f, 0.5f},
        {"crop touching the top edge", {0.25, 0.5, 0.5, 0.5}, 0.0f, 0.5f},
        {"crop narrower than the zoom-in end", {0.47, 0.47, 0.05, 0.05}, 0.0f, 0.95f},
        {"tall crop", {0.4, 0.5, 0.2, 0.4}, 0.5f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KXCropWindowController panel;
        int moved = 0;
        // Counts the emissions of cropValueChanged; filling the panel from a photo must leave this
        // count at 0.
        QObject::connect(&panel, &KXCropWindowController::cropValueChanged, [&moved] { ++moved; });
        auto shape = std::make_shared<KXShape>();
        shape->photo()->setCropRect(c.crop);
        updateCropValueWithPhoto(panel, shape->photo());
        EXPECT_NEAR(panel.minCropValue(), c.minimum, 1e-3);
        EXPECT_NEAR(panel.cropValue(), c.current, 1e-3);
        // Filling the slider is not a move of the user's.
        EXPECT_EQ(moved, 0);
    }
    // No photo counts as the zero crop: value 1, and the minimum with it.
    KXCropWindowController panel;
    // A null photo is accepted and fills the panel as the zero crop.
    updateCropValueWithPhoto(panel, nullptr);
    EXPECT_NEAR(panel.cropValue(), 1.0, 1e-3);
    EXPECT_NEAR(panel.minCropValue(), 1.0, 1e-3);
}

TEST(CropSlider, AUserMoveOfTheSliderIsReported) {
    KXCropWindowController panel;
    // The minimum is set before the current value, so the slider starts at 0.5 with room to move
    // up.
    panel.setCropMinValue(0);
    panel.setCropCurrentValue(0.5f);
    int moved = 0;
    QObject::connect(&panel, &KXCropWindowController::cropValueChanged, [&moved] { ++moved; });
    // A page step stands in for a move by the user, which must emit the signal exactly once and
    // raise the value.
    panel.slCropImage()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(moved, 1);
    EXPECT_GT(panel.cropValue(), 0.5f);
}

}  // namespace
