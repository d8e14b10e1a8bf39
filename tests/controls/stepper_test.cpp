// The stepper and its field: stepping stops at the bounds (no wrapping), typing clamps into the range,
// and the end of editing corrects the field to the bound.
#include "controls/stepper.h"
#include "controls/stepper_field.h"

#include "signal_log.h"
#include "mouse_events.h"
#include "widget_events.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace kx::controls {
namespace {

TEST(StepperValues, StepsStopAtTheBoundsWithoutWrapping) {
    struct Case {
        double value, increment;
        int steps;
        double minimum, maximum, expected;
    };
    const Case cases[] = {
        {5, 1, 1, 0, 10, 6},         {5, 1, -1, 0, 10, 4},      {10, 1, 1, 0, 10, 10},
        {0, 1, -1, 0, 10, 0},        {359, 1, 1, -1, 360, 360}, {9.5, 1, 1, 0, 10, 10},
        {0, 0.25, 3, 0, 1, 0.75},    {-4000, 10, -1, -4000, 4000, -4000},
        {3, 5, 2, 0, 100, 13},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(steppedValue(c.value, c.increment, c.steps, c.minimum, c.maximum), c.expected)
            << c.value << " + " << c.steps << " x " << c.increment;
    EXPECT_DOUBLE_EQ(clampToRange(std::nan(""), 1, 9), 1);
}

TEST(Stepper, RangeAndValue) {
    KXStepper stepper;
    kxtest::SignalLog changes(&stepper, &KXStepper::valueChanged);
    stepper.setRange(1969, 2038);
    EXPECT_EQ(stepper.value(), 1969);  // the old value 0 is clamped into the new range
    stepper.setValue(2100);
    EXPECT_EQ(stepper.value(), 2038);
    stepper.setValue(2038);
    EXPECT_EQ(changes.count(), 2);
    stepper.setMaximum(2000);
    EXPECT_EQ(stepper.value(), 2000);
    stepper.setIncrement(0);  // refused: a stepper always moves
    EXPECT_EQ(stepper.increment(), 1);
}

TEST(Stepper, ArrowsStepAndStopAtTheBound) {
    KXStepper stepper;
    stepper.resize(13, 22);
    stepper.setRange(0, 3);
    stepper.setIncrement(2);
    stepper.setValue(0);
    kxtest::SignalLog activated(&stepper, &KXStepper::activated);
    kxtest::click(&stepper, QPointF(6, 3));   // upper arrow
    EXPECT_EQ(stepper.value(), 2);
    kxtest::click(&stepper, QPointF(6, 3));
    EXPECT_EQ(stepper.value(), 3);
    kxtest::click(&stepper, QPointF(6, 3));
    EXPECT_EQ(stepper.value(), 3);  // at the maximum: stays, no wrap to the minimum
    kxtest::click(&stepper, QPointF(6, 19));  // lower arrow
    EXPECT_EQ(stepper.value(), 1);
    kxtest::pressKey(&stepper, Qt::Key_Down);
    kxtest::pressKey(&stepper, Qt::Key_Down);
    EXPECT_EQ(stepper.value(), 0);
    // Every step that moved the value is an action; the two a bound stopped are none.
    EXPECT_EQ(activated.count(), 4);
}

// A step tells its owner only when the value shown changed: from a value inside the range, from a bound, and
// from a value beyond the range that the field shows while the stepper holds it clamped.
TEST(Stepper, AStepThatChangesNothingTellsNothing) {
    struct Case {
        const char* what;
        const char* shown;
        int steps;
        bool told;
        const char* shownAfter;
    };
    const Case cases[] = {
        {"inside, up", "50", 1, true, "51"},
        {"at the maximum, up", "100", 1, false, "100"},
        {"at the minimum, down", "0", -1, false, "0"},
        {"beyond the maximum, further out", "120", 1, false, "120"},
        {"beyond the maximum, towards the range", "120", -1, true, "119"},
        {"beyond the minimum, further out", "-20", -1, false, "-20"},
        {"beyond the minimum, towards the range", "-20", 1, true, "-19"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit field;
        KXStepper stepper;
        stepper.resize(13, 22);
        stepper.setRange(0, 100);
        KXStepperField pair(&field, &stepper);
        pair.setValue(QString::fromLatin1(c.shown).toDouble());
        field.setText(QString::fromLatin1(c.shown));  // a value beyond the range, as the model holds it
        kxtest::SignalLog activated(&stepper, &KXStepper::activated);
        kxtest::SignalLog stepped(&pair, &KXStepperField::stepped);
        kxtest::pressKey(&stepper, c.steps > 0 ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(activated.count(), c.told ? 1 : 0);
        EXPECT_EQ(stepped.count(), c.told ? 1 : 0);
        EXPECT_EQ(field.text(), QString::fromLatin1(c.shownAfter));
        // Once more the same way: beyond the range the second step away is still nothing.
        kxtest::pressKey(&stepper, c.steps > 0 ? Qt::Key_Up : Qt::Key_Down);
        if (!c.told)
            EXPECT_EQ(activated.count(), 0);
    }
}

class StepperFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        stepper.setRange(0, 4000);
        pair.setValue(120);
    }
    void type(const QString& text) {
        field.selectAll();
        kxtest::typeText(&field, text);
    }
    void endEditing() { kxtest::pressKey(&field, Qt::Key_Return); }

    QLineEdit field;
    KXStepper stepper;
    KXStepperField pair{&field, &stepper};
};

TEST_F(StepperFieldTest, SetValueShowsBothWithoutReporting) {
    kxtest::SignalLog typed(&pair, &KXStepperField::typed);
    kxtest::SignalLog ended(&pair, &KXStepperField::editingEnded);
    pair.setValue(5000);
    EXPECT_EQ(stepper.value(), 4000);
    EXPECT_EQ(field.text(), "4000");
    EXPECT_EQ(typed.count(), 0);
    EXPECT_EQ(ended.count(), 0);
}

TEST_F(StepperFieldTest, TypingClampsIntoTheStepperAndEndOfEditingCorrectsTheField) {
    struct Case {
        const char* typed;
        KXStepperField::TypingPolicy policy;
        double stepperWhileTyping;
        const char* fieldWhileTyping;
        const char* fieldAtEnd;
    };
    using P = KXStepperField::TypingPolicy;
    const Case cases[] = {
        {"5000", P::KeepTypedText, 4000, "5000", "4000"},
        {"5000", P::RewriteWhileTyping, 4000, "4000", "4000"},
        {"-5", P::KeepTypedText, 0, "-5", "0"},
        {"250", P::KeepTypedText, 250, "250", "250"},
        {"250", P::RewriteWhileTyping, 250, "250", "250"},
        {"77px", P::KeepTypedText, 77, "77px", "77"},
        // No number: the stepper keeps its value and the field shows it again at the end.
        {"abc", P::KeepTypedText, 120, "abc", "120"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        pair.setValue(120);
        pair.setTypingPolicy(c.policy);
        kxtest::SignalLog ended(&pair, &KXStepperField::editingEnded);
        type(QString::fromUtf8(c.typed));
        EXPECT_EQ(stepper.value(), c.stepperWhileTyping);
        EXPECT_EQ(field.text(), QString::fromUtf8(c.fieldWhileTyping));
        endEditing();
        EXPECT_EQ(field.text(), QString::fromUtf8(c.fieldAtEnd));
        EXPECT_EQ(stepper.value(), field.text().toDouble());
        ASSERT_EQ(ended.count(), 1);
        EXPECT_EQ(ended.at(0).at(0).toDouble(), stepper.value());
    }
}

TEST_F(StepperFieldTest, TypingReportsEachClampedValue) {
    kxtest::SignalLog typed(&pair, &KXStepperField::typed);
    type("45");
    ASSERT_EQ(typed.count(), 2);  // "4", then "45"
    EXPECT_EQ(typed.at(0).at(0).toDouble(), 4);
    EXPECT_EQ(typed.at(1).at(0).toDouble(), 45);
}

TEST_F(StepperFieldTest, StepWritesTheField) {
    kxtest::SignalLog stepped(&pair, &KXStepperField::stepped);
    stepper.stepBy(1);
    EXPECT_EQ(field.text(), "121");
    ASSERT_EQ(stepped.count(), 1);
    EXPECT_EQ(stepped.at(0).at(0).toDouble(), 121);
}

TEST(StepperFieldDecimals, FieldsShowTheirDecimalsAndKeepFractions) {
    QLineEdit field;
    KXStepper stepper;
    stepper.setRange(0, 100);
    stepper.setIncrement(0.5);
    KXStepperField pair(&field, &stepper, 2);
    pair.setValue(2);
    field.selectAll();
    kxtest::typeText(&field, "2.5");
    kxtest::pressKey(&field, Qt::Key_Return);
    EXPECT_EQ(field.text(), "2.50");
    EXPECT_DOUBLE_EQ(stepper.value(), 2.5);
    stepper.stepBy(-1);
    EXPECT_EQ(field.text(), "2.00");
}

}  // namespace
}  // namespace kx::controls
