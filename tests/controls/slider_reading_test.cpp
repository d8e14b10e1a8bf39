// A slider paired with its stepper, as an assistive technology sets it: the value asked for comes within the
// range the slider reads, however far beyond it (or not a number at all), and the setting moves to it the
// way the person's keys would move it.
#include "controls/control_accessibility.h"
#include "controls/slider_stepper.h"
#include "controls/stepper.h"
#include "controls/stepper_field.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kx::controls {
namespace {

// A value row as the inspectors build it: a slider of 0 to 100 beside a stepper of 0 to 200 with its field,
// each following the other.
class SliderSetFromOutside : public ::testing::Test {
protected:
    void SetUp() override {
        installControlAccessibility();
        stepper.setRange(0, 200);
        slider.setRange(0, 100);
        QObject::connect(&slider, &QSlider::valueChanged, &row, [this](int value) { pair.setValue(value); });
        QObject::connect(&stepper, &KXStepper::valueChanged, &row, [this](double value) {
            pair.setValue(value);
            placeSlider(value);
        });
        pairSliderWithStepper(&slider, &stepper);
    }
    // The slider follows the setting, standing at its end for a setting beyond it.
    void placeSlider(double setting) {
        const QSignalBlocker quiet(&slider);
        slider.setValue(int(std::min(setting, 100.0)));
    }
    // Sets the row to `setting` as the model would.
    void setTo(double setting) {
        pair.setValue(setting);
        placeSlider(setting);
    }
    // What an assistive technology sets the slider's value through.
    QAccessibleValueInterface* value() {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&slider);
        return iface ? iface->valueInterface() : nullptr;
    }

    QWidget row;
    QSlider slider{Qt::Horizontal, &row};
    QLineEdit field{&row};
    KXStepper stepper{&row};
    KXStepperField pair{&field, &stepper};
};

TEST_F(SliderSetFromOutside, AValueAskedForComesWithinTheRangeTheSliderReads) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double from, asked, setting;
    } cases[] = {
        // Within the slider's range: beyond either end comes to that end, whatever an int holds.
        {50, 60, 60},         {50, 3e9, 100},       {50, -3e9, 0},      {50, 1e300, 100},
        {50, -infinity, 0},   {50, infinity, 100},  {50, nan, 50},
        // A setting beyond the slider's range: the range read reaches it, and a step down goes from it.
        {150, 1e10, 150},     {150, -1e10, 0},      {150, 140, 140},    {150, nan, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked << " from " << c.from);
        setTo(c.from);
        ASSERT_NE(value(), nullptr);
        ASSERT_DOUBLE_EQ(value()->currentValue().toDouble(), c.from);
        value()->setCurrentValue(c.asked);
        EXPECT_DOUBLE_EQ(stepper.value(), c.setting);
        EXPECT_DOUBLE_EQ(value()->currentValue().toDouble(), c.setting);
        EXPECT_EQ(field.text().toDouble(), c.setting);
    }
}

}  // namespace
}  // namespace kx::controls
