/*
 * Checks the welcome window as the app delegate shows it, the preference boxes, and window titles
 * without an ellipsis, all against a desktop double that records opened addresses and alerts. The
 * fixture gives each test its own settings file, a test bundle naming a help address, an emptied
 * usage-event queue and no shared welcome controller. shownWindow shows the window and hands back
 * the shared controller, and eventActions reads the queued events back. Tests that need a second
 * launch or a video bundle delete the shared controller in between, so the next showing builds it
 * afresh.
 */
#include "app/app_delegate.h"
#include "app/main_window.h"
#include "app/preferences_window.h"
#include "app/welcome_window.h"

#include "net/ga_object.h"
#include "controls/mouse_events.h"
#include "controls/window_title.h"
#include "images/app_info.h"
#include "images/test_bundle.h"
#include "inspectors/custom_size_controller.h"
#include "library/resource_list_view_controller.h"
#include "model/page_size_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "document/document.h"
#include "document/template_chooser.h"
#include "document/version_info.h"
#include "model/model_classes.h"
#include "app_test_support.h"
#include "support/desktop_double.h"
#include "support/event_wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Each test has its own settings, a bundle with a help page (and a video when asked), a recording URL
// opener, and no shared welcome window left over from another test.
class WelcomeWindowTest : public ::testing::Test {
protected:
    // Settings go to the temporary directory before AppDelegate::initialize runs, so everything it
    // reads or writes belongs to this test alone.
    void SetUp() override {
        kx::UserDefaults::setStandardFilePath(m_dir.filePath(QStringLiteral("settings.conf")));
        AppDelegate::initialize();
        useBundle(false);
        // The tracker gets an empty ID and then a cleared queue, so eventActions sees only the
        // hits this test causes.
        GAObject::initializeGATrackerWithID(QString());
        GAObject::defaultObject()->clearEvent();
        // Deleting the shared controller also clears the shared pointer, which the nullptr check
        // after the second launch in the first test relies on.
        delete KXWelcomeController::sharedController();
    }
    void TearDown() override {
        delete KXWelcomeController::sharedController();
        m_bundle.reset();
        kx::UserDefaults::setStandardFilePath(QString());
    }
    // The bundle's keys name the program and a help address, and add a tutorial video only when
    // asked; the play button is enabled only when the video key is present.
    void useBundle(bool withVideo) {
        m_bundle.reset();
        m_bundle.emplace(QByteArray("<key>CFBundleName</key><string>Kollage</string>"
                                    "<key>HelpURL</key><string>https://help.example.org/</string>") +
                         (withVideo ? "<key>TutorialVideoURL</key><string>https://video.example.org/intro</string>"
                                    : ""));
    }
    static KXWelcomeController* shownWindow() {
        KXWelcomeController::showWelcomeWindow();
        return KXWelcomeController::sharedController();
    }
    // The actions of the usage events queued since the test began ("ea=<action>" of each hit).
    static QStringList eventActions() {
        QStringList actions;
        for (const QByteArray& hit : GAObject::defaultObject()->eventQueue()) {
            // For example, the hit "t=event&ea=Learn%20more" splits at '&' into fields, and its ea
            // field gives "Learn more" after percent decoding.
            for (const QByteArray& field : hit.split('&')) {
                if (field.startsWith("ea="))
                    actions << QUrl::fromPercentEncoding(field.mid(3));
            }
        }
        return actions;
    }

    QTemporaryDir m_dir;
    std::optional<TestBundle> m_bundle;
    // Records the addresses the code opens and the alerts it would show.
    kxtest::DesktopDouble m_desktop;
};

// Ticking the box stores false for KXShowWelcomePanel as an explicit value, not just a missing
// one; hasStoredValue checks that.
TEST_F(WelcomeWindowTest, TickingTheBoxStopsTheWindowAtLaunchButNotFromTheMenu) {
    {
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(KXWelcomeController::sharedController());
        EXPECT_TRUE(KXWelcomeController::sharedController()->isVisible());
        QCheckBox* box = KXWelcomeController::sharedController()->showWelcomeBox();
        EXPECT_FALSE(box->isChecked());
        box->click();
        EXPECT_FALSE(kx::UserDefaults::standard().boolValue(KXShowWelcomePanel));
        EXPECT_TRUE(kx::UserDefaults::standard().hasStoredValue(KXShowWelcomePanel));
    }
    // Deleting between the launches leaves no shared controller, so the nullptr check proves that
    // the second launch made none.
    delete KXWelcomeController::sharedController();
    {
        // The next launch shows nothing; the menu command still does, with the box ticked.
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(KXWelcomeController::sharedController(), nullptr);
        delegate.welcomeAction();
        ASSERT_TRUE(KXWelcomeController::sharedController());
        EXPECT_TRUE(KXWelcomeController::sharedController()->isVisible());
        EXPECT_TRUE(KXWelcomeController::sharedController()->showWelcomeBox()->isChecked());
    }
}

// A chooser that shows a window of its own standing in for the template chooser's.
class WindowChooser : public KXTemplateChooser {
public:
    // Holds a reference to a widget owned by the test loop, so it must not outlive that iteration.
    // showWindow raises and activates that widget, the way a real chooser window would compete for
    // the front.
    explicit WindowChooser(QWidget& window) : m_window(window) {}
    void setDelegate(KXTemplateWindowControllerDelegate*) override {}
    void setCanOpenProject(bool) override {}
    void showWindow() override {
        m_window.show();
        m_window.raise();
        m_window.activateWindow();
    }
    void beginSheet(QWidget*) override {}

private:
    QWidget& m_window;
};

// At launch the welcome window comes up first, then the document window (or the template chooser in its
// place): the welcome window is put back in front of them, once, so that the person sees it.
TEST_F(WelcomeWindowTest, AtLaunchItComesInFrontOfTheFirstDocumentWindowOrTheChooser) {
    registerModelClasses();
    registerDocumentClasses();
    // Runs once with the document window coming up after the welcome window, and once with the
    // chooser.
    for (const bool chooser : {false, true}) {
        SCOPED_TRACE(chooser ? "chooser" : "document window");
        // Each round starts with no welcome controller, so the launch builds a fresh, visible one.
        delete KXWelcomeController::sharedController();
        QWidget chooserWindow;
        kxtest::ChooserHost host([&]() -> std::unique_ptr<KXTemplateChooser> {
            if (!chooser)
                return nullptr;
            return std::make_unique<WindowChooser>(chooserWindow);
        });
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        KXWelcomeController* welcome = KXWelcomeController::sharedController();
        ASSERT_TRUE(welcome && welcome->isVisible());
        auto document = std::make_shared<KXDocument>();
        KXDocumentWindowController controller(&delegate);
        controller.initWindowWidthDocument(document.get(), {});
        // Either call shows a window while the welcome window is already up.
        if (chooser)
            controller.showTemplates(true);
        else
            controller.showWindow();
        QWidget* front = chooser ? &chooserWindow : static_cast<QWidget*>(controller.window());
        ASSERT_TRUE(front->isVisible());
        // The welcome window must be the active one within five seconds, even though the chooser
        // window raised and activated itself after it.
        EXPECT_TRUE(kxtest::processEventsUntil([&] { return QApplication::activeWindow() == welcome; }, 5000));

        // Later the document window comes forward as it always does.
        controller.showWindow();
        // A second showWindow must win: the welcome window is put in front once per launch, not
        // every time.
        EXPECT_TRUE(kxtest::processEventsUntil(
            [&] { return QApplication::activeWindow() == static_cast<QWidget*>(controller.window()); }, 5000));
        // One more round of events, so that nothing still queued takes the focus back.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), static_cast<QWidget*>(controller.window()));
        // Closed so that the next round starts without this document.
        document->close();
    }
}

// The store widgets stay hidden until a store opener is set. Both the text and the picture call
// the opener, yet only the text queues the "Store" event.
TEST_F(WelcomeWindowTest, StoreLinksAppearWithAStoreAndOnlyTheTextSendsAnEvent) {
    KXWelcomeController* window = shownWindow();
    EXPECT_FALSE(window->storeLink()->isVisible());
    EXPECT_FALSE(window->storeImage()->isVisible());
    int storeOpened = 0;
    window->setStoreOpener([&] { ++storeOpened; });
    EXPECT_TRUE(window->storeLink()->isVisible());
    kxtest::click(window->storeLink(), QPoint(2, 2));
    EXPECT_EQ(storeOpened, 1);
    EXPECT_EQ(eventActions(), QStringList{"Store"});
    kxtest::click(window->storeImage(), QPoint(2, 2));
    EXPECT_EQ(storeOpened, 2);
    EXPECT_EQ(eventActions(), QStringList{"Store"});  // the picture sends none
}

// The help address comes from the bundle. Even with the double's addressesOpen turned off, no
// alert appears, and the picture opens the address again without a second event.
TEST_F(WelcomeWindowTest, LearnMoreOpensTheHelpPageAndNeverAlerts) {
    KXWelcomeController* window = shownWindow();
    kxtest::click(window->startedLink(), QPoint(2, 2));
    EXPECT_EQ(m_desktop.openedAddressTexts(), QStringList{"https://help.example.org/"});
    EXPECT_EQ(eventActions(), QStringList{"Learn more"});
    m_desktop.addressesOpen = false;
    kxtest::click(window->startedImage(), QPoint(2, 2));
    EXPECT_EQ(m_desktop.openedAddressTexts().size(), 2);
    EXPECT_EQ(m_desktop.alerts.size(), 0u);
    EXPECT_EQ(eventActions(), QStringList{"Learn more"});
}

// Without the video key the button is disabled but still carries a tooltip. With it, a press
// followed by a release outside the button leaves it up and opens nothing.
TEST_F(WelcomeWindowTest, ThePlayButtonNeedsAVideoAndActsOnAReleaseOverItself) {
    {
        KXWelcomeController* window = shownWindow();
        EXPECT_FALSE(window->playButton()->isEnabled());
        EXPECT_FALSE(window->playButton()->toolTip().isEmpty());
    }
    delete KXWelcomeController::sharedController();
    useBundle(true);
    KXWelcomeController* window = shownWindow();
    KXClickButtonView* play = window->playButton();
    ASSERT_TRUE(play->isEnabled());
    kxtest::sendMouse(play, QEvent::MouseButtonPress, QPoint(10, 10));
    EXPECT_TRUE(play->isDown());
    kxtest::sendMouse(play, QEvent::MouseButtonRelease, QPoint(play->width() + 30, 10));  // let go outside: no play
    EXPECT_FALSE(play->isDown());
    EXPECT_TRUE(m_desktop.openedAddressTexts().isEmpty());
    kxtest::click(play, QPoint(10, 10));
    EXPECT_EQ(m_desktop.openedAddressTexts(), QStringList{"https://video.example.org/intro"});
    EXPECT_EQ(eventActions(), QStringList{"Play"});
    window->closeAction();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(eventActions(), QStringList{"Close"});  // each event is sent on its own
}

// Only the four link widgets show the pointing hand; the window itself and the show-welcome box
// keep the arrow.
TEST_F(WelcomeWindowTest, ThePointerIsAHandOverTheLinksOnly) {
    KXWelcomeController* window = shownWindow();
    window->setStoreOpener([] {});
    for (QWidget* link : {static_cast<QWidget*>(window->startedLink()), static_cast<QWidget*>(window->startedImage()),
                          static_cast<QWidget*>(window->storeLink()), static_cast<QWidget*>(window->storeImage())})
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor) << link->objectName().toStdString();
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(window->showWelcomeBox()->cursor().shape(), Qt::ArrowCursor);
}

// ---- preferences ----

struct PreferenceCase {
    // The box's object name, the settings key it writes, and the value stored when the box is
    // ticked.
    const char* box;
    QString key;
    bool storedWhenTicked;
};

TEST_F(WelcomeWindowTest, PreferencesBoxesWriteTheirKeysAndFollowChangesMadeElsewhere) {
    KXPreferencesWindowController preferences;
    const PreferenceCase cases[] = {
        {"disableAutoSave", KXDisableAutoSaveKey, true},
        {"remindExprotSuccessful", KXShowExportingTip, false},  // the box says "don't remind"
        {"notShowImageCopyright", KXNotShowSearchImageAlert, true},
        {"notAskDeleteResources", KXNotAskDeleteCustomResource, true},
    };
    kx::UserDefaults& defaults = kx::UserDefaults::standard();
    for (const PreferenceCase& c : cases) {
        SCOPED_TRACE(c.box);
        auto* box = preferences.findChild<QCheckBox*>(QString::fromLatin1(c.box));
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->isChecked());  // every default leaves the box clear
        box->click();
        EXPECT_TRUE(defaults.hasStoredValue(c.key));
        EXPECT_EQ(defaults.boolValue(c.key), c.storedWhenTicked);
        // Another part of the program writes the key back and announces it: the box follows.
        defaults.setValue(c.key, !c.storedWhenTicked);
        // Writing the key alone leaves the box as it was. Only the KXPreferencesChanged
        // notification makes the box read the key again, so both checks are needed.
        EXPECT_TRUE(box->isChecked());
        kx::NotificationCenter::defaultCenter().post(KXPreferencesChanged, nullptr);
        EXPECT_FALSE(box->isChecked());
    }
}

// Windows opened by items titled with an ellipsis ("Preferences…", "Manage Sizes…") are titled without it.
TEST_F(WelcomeWindowTest, WindowsOpenedFromItemsWithAnEllipsisAreTitledWithoutIt) {
    // A bundle with a strings table: one title ends in a single ellipsis character and the other
    // in three dots, and both forms are stripped. windowTitleOf leaves a title without an ellipsis
    // as it is.
    m_bundle.reset();
    m_bundle.emplace(QByteArray("<key>CFBundleName</key><string>Kollage</string>"),
                     QByteArray("\"Preferences\" = \"Preferences\u2026\";\n\"ManageSizes\" = \"Manage Sizes...\";\n"));
    KXPreferencesWindowController preferences;
    EXPECT_EQ(preferences.windowTitle(), QStringLiteral("Preferences"));
    QTemporaryDir sizes;
    // The size catalogue lives in a temporary folder, so the sheet reads no stored sizes.
    KXPageSizeManager catalogue(sizes.filePath(QStringLiteral("sizes")));
    KXCustomController sheet(&catalogue);
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Manage Sizes"));
    EXPECT_EQ(kx::controls::windowTitleOf(QStringLiteral("Save As...")), QStringLiteral("Save As"));
    EXPECT_EQ(kx::controls::windowTitleOf(QStringLiteral("Templates")), QStringLiteral("Templates"));
}

}  // namespace
