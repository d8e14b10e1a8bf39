/*
 * Tests the application delegate against files each test owns: SetUp points the settings file and
 * XDG_DATA_HOME into a temporary folder and installs a test bundle built from Info.plist fragments
 * before any AppDelegate is made. The tests cover the delegate's registered defaults, its menu
 * toggles and notification, and its web-page and service items. They also cover the start-up
 * conversion of the older custom sizes file, removal of the cloud identity token at launch, and
 * removal of the QuickPreview folder at quit. Menu items are found by object name and driven with
 * trigger(), and addresses go to a DesktopDouble rather than a browser. TearDown undoes each
 * replacement in turn.
 */
#include "app/app_delegate.h"
#include "app/welcome_window.h"

#include "images/app_info.h"
#include "images/test_bundle.h"
#include "model/page_size_manager.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "support/desktop_double.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Each test gets its own settings file, data folder and bundle named "Kollage".
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An invalid temporary folder stops the test here, before any path below is built from it.
        ASSERT_TRUE(m_dir.isValid());
        // The settings path is set before any AppDelegate exists, so the defaults it registers and
        // the values it stores land in this test's file.
        kx::UserDefaults::setStandardFilePath(m_dir.filePath(QStringLiteral("settings.conf")));
        // The previous value is kept so TearDown can put it back, or unset the variable when the
        // saved array is null.
        m_savedData = qgetenv("XDG_DATA_HOME");
        QDir().mkpath(dataHome());
        // The data folder already exists when the variable names it; encodeName gives the path in
        // the file system's byte encoding.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
        // appFolder() is data/Kollage, so it only matches the delegate's folder while the bundle
        // carries this name.
        installBundle("Kollage");
    }
    void TearDown() override {
        // A launch shows the welcome window; it must not stay on the screen for the tests that follow.
        delete KXWelcomeController::sharedController();
        // The bundle goes after the welcome controller and before the settings path is cleared.
        m_bundle.reset();
        kx::UserDefaults::setStandardFilePath(QString());
        if (m_savedData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_savedData);
    }
    void installBundle(const QByteArray& name) {
        // The old TestBundle is destroyed before the new one is built, so two never exist at once.
        m_bundle.reset();
        // The name is spliced in unescaped, which lets the last test install names such as "..",
        // "a/b" or an empty one; the identifier gives the cloud token key checked below.
        m_bundle.emplace("<key>CFBundleName</key><string>" + name +
                         "</string><key>CFBundleIdentifier</key><string>org.example.test</string>"
                         "<key>HelpURL</key><string>https://help.example.org/</string>"
                         "<key>AppStoreURL</key><string>https://store.example.org/</string>");
    }
    QString dataHome() const { return m_dir.filePath(QStringLiteral("data")); }
    QString appFolder() const { return dataHome() + QStringLiteral("/Kollage"); }
    // Parent folders are made first, so nested paths such as QuickPreview/a/Preview.pdf can be
    // written in one call.
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // An assertion here only returns from this helper; the calling test goes on to its own
        // checks.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir m_dir;
    QByteArray m_savedData;
    // Held in an optional so a test can drop it and build another with different entries, or leave
    // none.
    std::optional<TestBundle> m_bundle;
};

TEST_F(AppDelegateTest, RegistersEveryUserSettingWithItsDefault) {
    AppDelegate delegate;
    const kx::UserDefaults& defaults = kx::UserDefaults::standard();
    struct Case {
        QString key;
        kx::Value value;
    };
    const Case cases[] = {
        {KXCheckUpdateAutomaticlly, true}, {KXDisableAutoSaveKey, false},    {KXAutoSnap, true},
        {KXAutoObjectSnap, false},         {KXConnectWidthAndHeight, false}, {KXNotShowSearchImageAlert, false},
        {KXUnitType, 3},                   {KXShowFloatingPanel, true},      {KXShowExportingTip, true},
        {KXTemplateZoom, 0.5f},            {KXShowWelcomePanel, true},       {KXShowMarginBox, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(defaults.value(c.key), c.value) << c.key.toStdString();
        // Registered defaults answer reads but are not written to the settings file.
        EXPECT_FALSE(defaults.hasStoredValue(c.key));
    }
    // The float default 0.5f reads back as exactly 0.5, since 0.5 is representable in both widths.
    EXPECT_DOUBLE_EQ(defaults.doubleValue(KXTemplateZoom), 0.5);
    EXPECT_EQ(defaults.integerValue(KXUnitType), 3);
    // The delegate's accessors read the same registered defaults.
    EXPECT_TRUE(delegate.autoSnap());
    EXPECT_FALSE(delegate.autoObjectSnap());
    EXPECT_TRUE(delegate.checkUpateAutomatically());
}

TEST_F(AppDelegateTest, MenuTogglesStoreTheirStateAndTheMarginBoxIsAnnounced) {
    AppDelegate delegate;
    int announced = 0;
    // Counts each KXShowMarginBoxChanged post; the token stays in scope for the whole test.
    auto token = kx::NotificationCenter::defaultCenter().addObserver(
        KXShowMarginBoxChanged, &delegate, [&](const kx::Notification&) { ++announced; });
    QMenu menu;
    // The actions become children of the menu, which is what lets findChild locate them by object
    // name.
    delegate.addApplicationActions(&menu);
    QAction* margin = menu.findChild<QAction*>(QStringLiteral("ShowMarginBox"));
    QAction* snap = menu.findChild<QAction*>(QStringLiteral("AutoSnap"));
    QAction* objectSnap = menu.findChild<QAction*>(QStringLiteral("AutoObjectSnap"));
    ASSERT_TRUE(margin && snap && objectSnap);
    // The checked states start from the defaults: margin box false, auto snap true.
    EXPECT_FALSE(margin->isChecked());
    EXPECT_TRUE(snap->isChecked());
    // Triggering a checkable action flips it, here false to true; the value is stored and the
    // change posted once.
    margin->trigger();
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(kx::UserDefaults::standard().hasStoredValue(KXShowMarginBox));
    EXPECT_TRUE(kx::UserDefaults::standard().boolValue(KXShowMarginBox));
    // Auto snap goes true to false and object snap false to true, yet the count stays at one: only
    // the margin box is announced.
    snap->trigger();
    objectSnap->trigger();
    EXPECT_FALSE(kx::UserDefaults::standard().boolValue(KXAutoSnap));
    EXPECT_TRUE(kx::UserDefaults::standard().boolValue(KXAutoObjectSnap));
    EXPECT_EQ(announced, 1);
    delegate.setCheckUpateAutomatically(false);
    EXPECT_FALSE(delegate.checkUpateAutomatically());
}

// Two windows, two copies of the toggles: a change made in one shows in the other when its menu opens.
TEST_F(AppDelegateTest, EveryWindowsTogglesShowTheSettingsWhenTheirMenuOpens) {
    AppDelegate delegate;
    int announced = 0;
    auto token = kx::NotificationCenter::defaultCenter().addObserver(
        KXShowMarginBoxChanged, &delegate, [&](const kx::Notification&) { ++announced; });
    QMenu first;
    QMenu second;
    delegate.addApplicationActions(&first);
    delegate.addApplicationActions(&second);
    // Both changes go through the first menu only.
    first.findChild<QAction*>(QStringLiteral("ShowMarginBox"))->trigger();
    first.findChild<QAction*>(QStringLiteral("AutoSnap"))->trigger();
    QAction* margin = second.findChild<QAction*>(QStringLiteral("ShowMarginBox"));
    QAction* snap = second.findChild<QAction*>(QStringLiteral("AutoSnap"));
    // The second menu's copies still show the values they were built with.
    EXPECT_FALSE(margin->isChecked());
    EXPECT_TRUE(snap->isChecked());
    // Emitted by hand, as Qt does just before a menu appears; the delegate syncs the items then.
    emit second.aboutToShow();
    EXPECT_TRUE(margin->isChecked());
    EXPECT_FALSE(snap->isChecked());
    // Bringing the item in line is no new change of the setting.
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(kx::UserDefaults::standard().boolValue(KXAutoSnap));
}

TEST_F(AppDelegateTest, WebCommandsOpenTheAddressesOfTheInfoPlist) {
    AppDelegate delegate;
    // Records the addresses the delegate asks to open instead of opening them.
    kxtest::DesktopDouble desktop;
    QMenu menu;
    delegate.addApplicationActions(&menu);
    menu.findChild<QAction*>(QStringLiteral("Help"))->trigger();
    delegate.rateAction();
    // Help came first through the menu, the rating page second through rateAction.
    EXPECT_EQ(desktop.openedAddresses,
              (std::vector<QUrl>{QUrl("https://help.example.org/"), QUrl("https://store.example.org/")}));
}

// The store and the update check are offered only where the Info.plist gives their services' web addresses;
// otherwise their items stay in the menu, disabled, saying that the service is not set up.
TEST_F(AppDelegateTest, ServicesWithoutAnAddressAreNotOffered) {
    struct Case {
        const char* name;
        QByteArray entries;
        bool store, updates;
    };
    // A file URL and text that is no URL both count as no web address, so both services stay
    // disabled.
    const Case cases[] = {
        {"neither", "", false, false},
        {"not web addresses",
         "<key>ProductsListVersionURL</key><string>file:///tmp/v.plist</string>"
         "<key>UpdateURL</key><string>not an address</string>",
         false, false},
        {"both",
         "<key>ProductsListVersionURL</key><string>https://store.example.org/v.plist</string>"
         "<key>UpdateURL</key><string>https://updates.example.org/feed.plist</string>",
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_bundle.reset();
        // The web pages have their addresses, so that only the services' items carry tips.
        m_bundle.emplace("<key>CFBundleName</key><string>Kollage</string>"
                         "<key>HelpURL</key><string>https://example.org/help</string>"
                         "<key>SupportURL</key><string>https://example.org/support</string>"
                         "<key>HomePageURL</key><string>https://example.org/</string>"
                         "<key>FeedbackURL</key><string>https://example.org/feedback</string>"
                         "<key>ShareFacebookURL</key><string>https://example.org/share</string>"
                         "<key>AppStoreURL</key><string>https://example.org/rate</string>" +
                             c.entries,
                         "\"StoreNotSetUp\" = \"No store here.\";\n\"UpdatesNotSetUp\" = \"No updates here.\";\n");
        AppDelegate delegate;
        QMenu menu;
        delegate.addApplicationActions(&menu);
        QAction* store = menu.findChild<QAction*>(QStringLiteral("Store"));
        QAction* updates = menu.findChild<QAction*>(QStringLiteral("CheckForUpdates"));
        ASSERT_TRUE(store && updates);
        EXPECT_EQ(store->isEnabled(), c.store);
        EXPECT_EQ(updates->isEnabled(), c.updates);
        EXPECT_EQ(store->toolTip() == QStringLiteral("No store here."), !c.store);
        EXPECT_EQ(updates->toolTip() == QStringLiteral("No updates here."), !c.updates);
        // Tooltips are switched on for the menu only when at least one item carries one.
        EXPECT_EQ(menu.toolTipsVisible(), !c.store || !c.updates);
        if (!c.store) {
            // Nor does the welcome window lead to a store that is not there.
            KXWelcomeController::showWelcomeWindow();
            // A do-nothing opener, so the welcome window has a store action set that the delegate
            // must still hide.
            KXWelcomeController::sharedController()->setStoreOpener([] {});
            delegate.applicationDidFinishLaunching();
            KXWelcomeController* welcome = KXWelcomeController::sharedController();
            // isVisibleTo judges the link against its window, whether or not the window itself is
            // on screen.
            EXPECT_FALSE(welcome->storeLink()->isVisibleTo(welcome));
        }
    }
}

// The web pages open only from addresses the Info.plist gives: the shipped Info.plist names none, and an item
// without one stays in the menu disabled, saying so, and opens nothing; the welcome window hides its help link.
TEST_F(AppDelegateTest, WebPagesWithoutAnAddressAreNotOffered) {
    // One desktop for all cases: the addresses opened pile up across them and are checked once
    // after the loop.
    kxtest::DesktopDouble desktop;
    struct Case {
        const char* name;
        const char* entries;  // null: the shipped Info.plist
        bool helpAndRatingSet;
    };
    const Case cases[] = {
        {"shipped Info.plist", nullptr, false},
        {"help and rating set", "<key>HelpURL</key><string>https://help.example.org/</string>"
                                "<key>AppStoreURL</key><string>https://store.example.org/</string>", true},
        {"no web addresses", "<key>HelpURL</key><string>file:///etc/passwd</string>"
                             "<key>AppStoreURL</key><string>not an address</string>", false},
    };
    const char* const pages[] = {"Help", "Support", "VisitUs", "Feedback", "ShareFacebook", "Rate"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_bundle.reset();
        // Without entries m_bundle stays empty after the reset, which leaves the shipped
        // Info.plist in place.
        if (c.entries)
            m_bundle.emplace(QByteArray("<key>CFBundleName</key><string>Kollage</string>") + c.entries);
        AppDelegate delegate;
        QMenu menu;
        delegate.addApplicationActions(&menu);
        for (const char* page : pages) {
            SCOPED_TRACE(page);
            QAction* action = menu.findChild<QAction*>(QString::fromLatin1(page));
            ASSERT_TRUE(action);
            // Only Help and Rate get addresses, and only in the case that sets them; the other
            // four pages are never enabled.
            const bool set = c.helpAndRatingSet && (qstrcmp(page, "Help") == 0 || qstrcmp(page, "Rate") == 0);
            EXPECT_EQ(action->isEnabled(), set);
            EXPECT_EQ(action->toolTip() == kx::localized(QStringLiteral("PageNotSetUp")), !set);
            // Each item is triggered enabled or not; the check after the loop shows that only the
            // two enabled ones reached the desktop.
            action->trigger();
        }
        // Any welcome controller from an earlier case goes first, so the one shown is built under
        // this case's bundle.
        delete KXWelcomeController::sharedController();
        KXWelcomeController::showWelcomeWindow();
        KXWelcomeController* welcome = KXWelcomeController::sharedController();
        EXPECT_EQ(welcome->findChild<QWidget*>(QStringLiteral("tfStartedLink"))->isVisibleTo(welcome),
                  c.helpAndRatingSet);
        // Deleted so it is not among the top-level windows checked next.
        delete welcome;
        // A page without an address opens nothing, not even an alert.
        for (QWidget* window : QApplication::topLevelWidgets())
            EXPECT_FALSE(window->isVisible()) << window->metaObject()->className() << " " << window->windowTitle().toStdString();
        EXPECT_TRUE(desktop.alerts.empty());
    }
    // Exactly the help and store addresses from the one case that sets them, in trigger order.
    EXPECT_EQ(desktop.openedAddresses,
              (std::vector<QUrl>{QUrl("https://help.example.org/"), QUrl("https://store.example.org/")}));
}

// Start-up converts the older custom sizes file: the new file is written first, the old one then removed; a
// second start finds nothing to convert.
TEST_F(AppDelegateTest, StartUpConvertsTheOlderCustomSizesOnce) {
    // The page size classes must be known before the sizes file can be written or read back.
    registerPageSizeClasses();
    // Two entries in the older format, named Flyer and Banner.
    writeFile(appFolder() + QStringLiteral("/data.xml"),
              R"(<root><CustomData width="210" height="99" unit="1" DPI="300" name="Flyer"/>
<CustomData width="1200" height="600" unit="0" DPI="72" name="Banner"/></root>)");
    AppDelegate delegate;
    // The conversion runs here, not in the constructor.
    delegate.awakeFromNib();
    EXPECT_FALSE(QFileInfo::exists(appFolder() + QStringLiteral("/data.xml")));
    ASSERT_TRUE(QFileInfo(appFolder() + QStringLiteral("/sizes")).isFile());
    // Both entries survive, in the order of the older file.
    EXPECT_EQ(KXPageSizeManager().customSizeDescriptions(), (QStringList{"Flyer", "Banner"}));
    const QByteArray written = [&] {
        QFile file(appFolder() + QStringLiteral("/sizes"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    // With data.xml gone the second call converts nothing, so the sizes file keeps its bytes.
    delegate.awakeFromNib();
    QFile again(appFolder() + QStringLiteral("/sizes"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), written);
}

// When the new file cannot be written the older one stays where it was.
TEST_F(AppDelegateTest, TheOlderCustomSizesStayWhenTheNewFileCannotBeWritten) {
    registerPageSizeClasses();
    const QByteArray legacy = R"(<root><CustomData width="10" height="20" unit="0" DPI="72" name="x"/></root>)";
    writeFile(appFolder() + QStringLiteral("/data.xml"), legacy);
    // A folder sits where the sizes file would go, so writing it fails.
    QDir().mkpath(appFolder() + QStringLiteral("/sizes/blocked"));  // a folder where the file would go
    AppDelegate delegate;
    delegate.awakeFromNib();
    QFile old(appFolder() + QStringLiteral("/data.xml"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The older file is left byte for byte as it was.
    EXPECT_EQ(old.readAll(), legacy);
}

TEST_F(AppDelegateTest, LaunchLeavesNoCloudIdentityBehind) {
    // A stored token under the key derived from the bundle identifier org.example.test.
    kx::UserDefaults::standard().setValue(QStringLiteral("org.example.test.UbiquityIdentityToken"), QByteArray("old"));
    AppDelegate delegate;
    EXPECT_EQ(AppDelegate::ubiquityIdentityTokenKey(), QStringLiteral("org.example.test.UbiquityIdentityToken"));
    // Launch removes the stored token and leaves the container path empty.
    delegate.applicationDidFinishLaunching();
    EXPECT_FALSE(kx::UserDefaults::standard().hasStoredValue(AppDelegate::ubiquityIdentityTokenKey()));
    EXPECT_TRUE(delegate.ubiquityContainer().isEmpty());
}

TEST_F(AppDelegateTest, QuitRemovesTheQuickPreviewFolderEmptyOrNotAndToleratesItsAbsence) {
    AppDelegate delegate;
    const QString folder = appFolder() + QStringLiteral("/QuickPreview");
    EXPECT_EQ(AppDelegate::quickPreviewFolder(), folder);
    // The file is nested a level down, so only a recursive removal clears the folder.
    writeFile(folder + QStringLiteral("/a/Preview.pdf"), "pdf");
    // A sibling in the application's folder, which quit must leave.
    writeFile(appFolder() + QStringLiteral("/sizes"), "keep");
    delegate.applicationWillTerminate();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(appFolder() + QStringLiteral("/sizes")));
    // An empty scratch folder goes too.
    QDir().mkpath(folder);
    delegate.applicationWillTerminate();
    EXPECT_FALSE(QFileInfo::exists(folder));
    delegate.applicationWillTerminate();  // nothing there: nothing happens
    // The application's folder itself outlives every quit.
    EXPECT_TRUE(QFileInfo(appFolder()).isDir());
}

// The clean-up never reaches outside the application's own folder: not through a link standing in for the
// scratch folder or for the application's folder, and not with a bundle name that would climb out.
TEST_F(AppDelegateTest, QuitNeverRemovesAnythingOutsideTheApplicationsFolder) {
    const QString outside = m_dir.filePath(QStringLiteral("outside"));
    writeFile(outside + QStringLiteral("/precious.txt"), "keep");
    writeFile(outside + QStringLiteral("/QuickPreview/precious.txt"), "keep");
    AppDelegate delegate;

    // The scratch folder is a link to a folder elsewhere: the link goes, the folder stays.
    QDir().mkpath(appFolder());
    // QuickPreview is a link to the outside folder, which holds precious.txt.
    ASSERT_TRUE(QFile::link(outside, appFolder() + QStringLiteral("/QuickPreview")));
    delegate.applicationWillTerminate();
    // The link itself is gone afterwards, while the folder it pointed at keeps its file.
    EXPECT_FALSE(QFileInfo(appFolder() + QStringLiteral("/QuickPreview")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));

    // The application's folder is a link to elsewhere.
    QDir(appFolder()).removeRecursively();
    // Now the application's folder is a link, through which QuickPreview would resolve to
    // outside/QuickPreview.
    ASSERT_TRUE(QFile::link(outside, appFolder()));
    delegate.applicationWillTerminate();
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/QuickPreview/precious.txt")));
    // Removing the link leaves its target untouched.
    QFile::remove(appFolder());

    // Bundle names that are not one path component.
    for (const QByteArray& name : {QByteArray(".."), QByteArray("../outside"), QByteArray("a/b"), QByteArray()}) {
        installBundle(name);
        // Such a name yields no scratch folder path at all, so the quit that follows has nothing
        // to remove.
        EXPECT_TRUE(AppDelegate::quickPreviewFolder().isEmpty()) << name.constData();
        delegate.applicationWillTerminate();
    }
    // Neither file outside was touched by any step.
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/QuickPreview/precious.txt")));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));
}

}  // namespace
