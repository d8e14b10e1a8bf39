/*
 * Checks the bundle info accessors and openURLString against a TestBundle that supplies the info
 * keys and a strings table. Each accessor returns its key's string value, or a null string when
 * the key is missing or holds another type. openURLString hands well-formed addresses to a
 * DesktopDouble, which records them. It shows one alert, worded from the strings table, whenever
 * the address is null, unparsable or refused.
 */
#include "images/app_info.h"

#include "support/desktop_double.h"
#include "test_bundle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every key has its own value, so an accessor reading a neighbouring key fails its check.
const QByteArray kInfo =
    "<key>PublisherURL</key><string>https://publisher.example/</string>"
    "<key>HelpURL</key><string>https://help.example/</string>"
    "<key>SupportURL</key><string>https://support.example/</string>"
    "<key>HomePageURL</key><string>https://home.example/</string>"
    "<key>FeedbackURL</key><string>https://feedback.example/</string>"
    "<key>ShareFacebookURL</key><string>https://share.example/</string>"
    "<key>AppStoreURL</key><string>https://store.example/</string>"
    "<key>CFBundleName</key><string>Kollage</string>"
    "<key>CFBundleVersion</key><string>1.4.2</string>";

TEST(InfoValues, EachFunctionReadsItsKey) {
    TestBundle bundle(kInfo);
    EXPECT_EQ(publisherURL(), QStringLiteral("https://publisher.example/"));
    EXPECT_EQ(helpURL(), QStringLiteral("https://help.example/"));
    EXPECT_EQ(supportURL(), QStringLiteral("https://support.example/"));
    EXPECT_EQ(homePageURL(), QStringLiteral("https://home.example/"));
    EXPECT_EQ(feedbackURL(), QStringLiteral("https://feedback.example/"));
    EXPECT_EQ(shareFacebookURL(), QStringLiteral("https://share.example/"));
    EXPECT_EQ(appStoreURL(), QStringLiteral("https://store.example/"));
    EXPECT_EQ(bundleName(), QStringLiteral("Kollage"));
    EXPECT_EQ(bundleVersion(), QStringLiteral("1.4.2"));
}

TEST(InfoValues, MissingOrNonStringKeysGiveNull) {
    // HelpURL is present but holds an integer, while SupportURL and CFBundleName are absent, so
    // both ways of getting a null are covered.
    TestBundle bundle("<key>HelpURL</key><integer>3</integer>");
    EXPECT_TRUE(helpURL().isNull());
    EXPECT_TRUE(supportURL().isNull());
    EXPECT_TRUE(bundleName().isNull());
}

// Records what openURLString asks of the desktop instead of launching a browser or showing an alert.
class OpenURL : public ::testing::Test {
protected:
    // The strings table maps "OK" to "Fine", so the alert's button title shows it is looked up in
    // the table rather than taken as the raw key.
    OpenURL()
        : m_bundle("<key>CFBundleName</key><string>Kollage</string>",
                   "\"FailedOpenURL\" = \"The address could not be opened.\";\n\"OK\" = \"Fine\";\n") {}

    TestBundle m_bundle;
    kxtest::DesktopDouble desktop;
    const std::vector<QUrl>& opened = desktop.openedAddresses;
    const std::vector<kx::Alert>& alerts = desktop.alerts;
};

TEST_F(OpenURL, OpenedAddressShowsNoAlert) {
    openURLString(QStringLiteral("https://help.example/page?x=1"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://help.example/page?x=1")));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(OpenURL, FailedOpenShowsTheLocalizedAlert) {
    // The double still records the address it refused, hence one opened address alongside the
    // alert.
    desktop.addressesOpen = false;
    openURLString(QStringLiteral("https://help.example/"));
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, QStringLiteral("The address could not be opened."));
    ASSERT_EQ(alerts[0].buttons.size(), 1u);
    EXPECT_EQ(alerts[0].buttons[0].title, QStringLiteral("Fine"));
}

TEST_F(OpenURL, NullOrInvalidAddressFailsWithoutAskingTheDesktop) {
    for (const QString& address : {QString(), QString(""), QStringLiteral("no scheme here"),
                                   QStringLiteral("http://[broken")}) {
        openURLString(address);
    }
    EXPECT_TRUE(opened.empty());
    // One alert per rejected address: a null string, an empty one, text with no scheme and a
    // bracket left open.
    EXPECT_EQ(alerts.size(), 4u);
}

}  // namespace
