// What a field reads from a typed text and how it shows a value, under a German and the C locale: one reader
// and one writer serve every numeric field of the application.
#include "controls/stepper.h"
#include "controls/stepper_field.h"
#include "controls/typed_number.h"

#include "support/locale_override.h"
#include "widget_events.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <optional>

namespace kx::controls {
namespace {

const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kC = QLocale::c();
const QLocale kFrench(QLocale::French, QLocale::France);

TEST(TypedNumber, ReadsTheLocalesDecimalSeparatorAndTheDot) {
    struct Case {
        const char* text;
        const QLocale* locale;
        std::optional<double> expected;
    };
    const Case cases[] = {
        // German: the comma and the dot are both decimal separators; a unit after the number is ignored.
        {"10,5", &kGerman, 10.5},     {"10.5", &kGerman, 10.5},      {"10,5 mm", &kGerman, 10.5},
        {"  -3,25", &kGerman, -3.25}, {",5", &kGerman, 0.5},         {"10,", &kGerman, 10},
        {"1.234,5", &kGerman, 1.234}, {"+7", &kGerman, 7},           {"\u22124", &kGerman, -4},
        // C: the dot alone; a comma between groups of three digits is a group separator, any other ends it.
        {"10.5", &kC, 10.5},          {"10,5", &kC, 10},             {"1,234.5", &kC, 1234.5},
        {"1,2345", &kC, 1},           {"12 px", &kC, 12},            {"1e5", &kC, 1},
        {".25in", &kC, 0.25},
        // French groups digits with a narrow space and writes a decimal comma.
        {"1\u202F234,5", &kFrench, 1234.5},
        // Nothing to read.
        {"", &kC, std::nullopt},      {"-", &kGerman, std::nullopt}, {"abc", &kC, std::nullopt},
        {"mm 4", &kC, std::nullopt},  {",", &kGerman, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typedNumber(QString::fromUtf8(c.text), *c.locale), c.expected)
            << c.text << " in " << c.locale->name().toStdString();
    EXPECT_EQ(typedNumber(QStringLiteral("1") + QString(400, u'0'), kC), std::nullopt);
}

TEST(TypedNumber, WholeNumbersAreTruncatedAndHeldToTheIntRange) {
    EXPECT_EQ(typedWholeNumber(QStringLiteral("12,9"), kGerman), 12);
    EXPECT_EQ(typedWholeNumber(QStringLiteral("12.9"), kC), 12);
    EXPECT_EQ(typedWholeNumber(QStringLiteral("-12,9"), kGerman), -12);
    EXPECT_EQ(typedWholeNumber(QStringLiteral("99999999999"), kC), INT_MAX);
    EXPECT_EQ(typedWholeNumber(QStringLiteral("-99999999999"), kC), INT_MIN);
    EXPECT_EQ(typedWholeNumber(QStringLiteral("px"), kC), std::nullopt);
}

TEST(ShownNumber, UsesTheLocalesSeparatorNoGroupsAndNoNegativeZero) {
    struct Case {
        double value;
        int decimals;
        const QLocale* locale;
        const char* expected;
    };
    const Case cases[] = {
        {103.84, 2, &kGerman, "103,84"}, {103.84, 2, &kC, "103.84"},    {1234567.5, 1, &kGerman, "1234567,5"},
        {-1.5, 2, &kGerman, "-1,50"},    {-0.001, 2, &kC, "0.00"},       {-0.004, 2, &kGerman, "0,00"},
        {-0.0, 2, &kC, "0.00"},          {-0.4, 0, &kC, "0"},            {-0.6, 0, &kC, "-1"},
        {-1e-13, 2, &kGerman, "0,00"},   {176.13, 2, &kFrench, "176,13"}, {42, 0, &kGerman, "42"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownNumber(c.value, c.decimals, *c.locale), QString::fromUtf8(c.expected))
            << c.value << " in " << c.locale->name().toStdString();
}

TEST(ShownNumber, WhatAFieldShowsReadsBackAsTheValueShown) {
    for (const QLocale* locale : {&kGerman, &kC, &kFrench})
        for (const double value : {0.0, 2.5, -17.25, 103.84, 1234567.89})
            EXPECT_DOUBLE_EQ(*typedNumber(shownNumber(value, 2, *locale), *locale), value)
                << value << " in " << locale->name().toStdString();
}

// The stepper field, as the size and position fields use it, under the German locale.
class GermanStepperField : public ::testing::Test {
protected:
    void SetUp() override {
        stepper.setRange(0, 1000);
        pair.setValue(2);
    }
    kxtest::LocaleOverride german{kGerman};
    QLineEdit field;
    KXStepper stepper;
    KXStepperField pair{&field, &stepper, 2};
};

TEST_F(GermanStepperField, ADecimalCommaIsReadAndShown) {
    EXPECT_EQ(field.text(), "2,00");
    field.selectAll();
    kxtest::typeText(&field, "10,5");
    EXPECT_DOUBLE_EQ(stepper.value(), 10.5);
    kxtest::pressKey(&field, Qt::Key_Return);
    EXPECT_EQ(field.text(), "10,50");
    EXPECT_DOUBLE_EQ(stepper.value(), 10.5);
    field.selectAll();
    kxtest::typeText(&field, "7.25");
    kxtest::pressKey(&field, Qt::Key_Return);
    EXPECT_EQ(field.text(), "7,25");
}

}  // namespace
}  // namespace kx::controls
