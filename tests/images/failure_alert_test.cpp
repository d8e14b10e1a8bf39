// The failure alert: the warning icon, the sentence, the hint, and the technical reason under Show Details.
#include "images/failure_alert.h"

#include "support/desktop_double.h"
#include "test_bundle.h"

#include <QObject>

#include <gtest/gtest.h>

namespace {

// The alert's title is expected to come from the bundle name set up in the first line.
TEST(FailureAlert, ShowsTheWarningIconTheSentenceAndTheReasonUnderDetails) {
    TestBundle bundle("<key>CFBundleName</key><string>Kollage</string>");
    // desktop records each alert, together with the window it was shown for, in the order the
    // assertions read back.
    kxtest::DesktopDouble desktop;
    QObject window;
    // The arguments are given in order: sentence, hint (empty here), technical reason. The reason
    // ends up in details, not in informative.
    showFailureAlert(&window, {QStringLiteral("“trip” could not be opened because it is damaged."), QString(),
                               QStringLiteral("not a property list: bad offset in trailer")});
    ASSERT_EQ(desktop.alerts.size(), 1u);
    const kx::Alert& shown = desktop.alerts[0];
    EXPECT_EQ(desktop.alertWindows[0], &window);
    EXPECT_EQ(shown.style, kx::Alert::Style::Warning);
    EXPECT_EQ(shown.title, QStringLiteral("Kollage"));
    EXPECT_EQ(shown.message, QStringLiteral("“trip” could not be opened because it is damaged."));
    EXPECT_EQ(shown.details, QStringLiteral("not a property list: bad offset in trailer"));
    EXPECT_TRUE(shown.informative.isEmpty());
    // One button, which both Return and Escape press.
    ASSERT_EQ(shown.buttons.size(), 1u);
    EXPECT_EQ(shown.buttons[0].title, QStringLiteral("OK"));
    EXPECT_EQ(shown.defaultButton, 0);
    // With a single button, Escape must press the same button as Return.
    EXPECT_EQ(kx::escapeButtonIndex(shown), 0);
}

TEST(FailureAlert, WithoutDetailsThereIsNothingToShowAndTheHintIsBelowTheSentence) {
    kxtest::DesktopDouble desktop;
    // A null window is accepted and recorded as null; an empty third field leaves details empty.
    showFailureAlert(nullptr, {QStringLiteral("The export failed."), QStringLiteral("Choose another place."), {}});
    ASSERT_EQ(desktop.alerts.size(), 1u);
    EXPECT_EQ(desktop.alertWindows[0], nullptr);
    EXPECT_EQ(desktop.alerts[0].message, QStringLiteral("The export failed."));
    EXPECT_EQ(desktop.alerts[0].informative, QStringLiteral("Choose another place."));
    EXPECT_TRUE(desktop.alerts[0].details.isEmpty());
}

}  // namespace
