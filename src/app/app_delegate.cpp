#include "app/app_delegate.h"

#include "app/first_window.h"
#include "app/preferences_window.h"
#include "app/unavailable_item.h"
#include "app/update_checker.h"
#include "app/welcome_window.h"
#include "net/ga_object.h"
#include "images/app_info.h"
#include "images/file_utilities.h"
#include "controls/font_family_menu.h"
#include "document/document.h"
#include "library/project_open_panel.h"
#include "library/promotion.h"
#include "library/store_controller.h"
#include "model/page_size_manager.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/web_address.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <utility>

using kx::localized;

namespace {

// The page name recorded by the usage analytics at launch.
const QString kLaunchPageName = QStringLiteral("Launch");

// Puts the welcome window in front of the next top-level window that comes on the screen, once that one is
// exposed and once more when it becomes active (a window manager may raise the window it activates), then
// goes. A raise asked for before the window system has mapped the new window would leave the welcome window
// under it.
class WelcomeFrontKeeper : public QObject {
public:
    explicit WelcomeFrontKeeper(QObject* application) : QObject(application) {
        application->installEventFilter(this);
        // Whatever happens, it does not outlive the launch.
        QTimer::singleShot(kLimitMs, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool exposed = exposedTopLevelWindow(watched, event) != nullptr;
        const bool activated = event->type() == QEvent::WindowActivate && watched->isWidgetType() &&
                               static_cast<QWidget*>(watched)->isWindow();
        if (!exposed && !activated)
            return false;
        KXWelcomeController* welcome = KXWelcomeController::sharedController();
        if (!welcome || isWelcome(watched, welcome))
            return false;
        if (exposed)
            m_exposed = true;
        if (activated)
            m_activated = true;
        QTimer::singleShot(0, this, [this] {
            KXWelcomeController* shown = KXWelcomeController::sharedController();
            if (shown && shown->isVisible())
                KXWelcomeController::showWelcomeWindow();
            if (m_exposed && m_activated)
                deleteLater();
        });
        return false;
    }

private:
    static constexpr int kLimitMs = 2000;

    static bool isWelcome(QObject* watched, KXWelcomeController* welcome) {
        if (watched == welcome)
            return true;
        const auto* window = qobject_cast<QWindow*>(watched);
        return window && window == welcome->windowHandle();
    }

    bool m_exposed = false;
    bool m_activated = false;
};

}  // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
    initialize();
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::initialize() {
    kx::UserDefaults::standard().registerDefaults({
        {KXCheckUpdateAutomaticlly, true},
        {KXDisableAutoSaveKey, false},
        {KXAutoSnap, true},
        {KXAutoObjectSnap, false},
        {KXConnectWidthAndHeight, false},
        {KXNotShowSearchImageAlert, false},
        {KXUnitType, 3},
        {KXShowFloatingPanel, true},
        {KXShowExportingTip, true},
        {KXTemplateZoom, 0.5f},
        {KXShowWelcomePanel, true},
        {KXShowMarginBox, false},
    });
}

void AppDelegate::awakeFromNib() {
    initPageSizeManager();
}

void AppDelegate::applicationDidShowFirstWindow() {
    fontFamilyMenu();
}

QString AppDelegate::ubiquityIdentityTokenKey() {
    return QStringLiteral("%1.UbiquityIdentityToken").arg(kx::Bundle::main().bundleIdentifier());
}

void AppDelegate::applicationDidFinishLaunching() {
    // Usage analytics: the deployment supplies no tracking id, so the client records and sends nothing.
    GAObject::initializeGATrackerWithID(QString());
    if (GAObject* analytics = GAObject::defaultObject())
        analytics->startTrackPage(kLaunchPageName);
    // Cloud identity: there is none on this platform, so no stored copy of one may remain.
    kx::UserDefaults::standard().removeValue(ubiquityIdentityTokenKey());
    if (kx::UserDefaults::standard().boolValue(KXShowWelcomePanel)) {
        welcomeAction();
        m_welcomeShownAtLaunch = true;
    }
    // The promotion, when one is due; its store button comes back through the notification.
    m_checkIAPEvent = kx::NotificationCenter::defaultCenter().addObserver(KXCheckIAPEventNotification, nullptr,
                                                                          [this](const kx::Notification&) { storeAction(); });
    KXEventWindowController::initializeEventWithURL(
        kx::Bundle::main().infoValue(QStringLiteral("Full Event URL")).toString());
    // The checker builds its windows and may start a silent check: after the launch, not in its way.
    QTimer::singleShot(0, this, [] { KXUpdateWindowController::initializeUpdate(); });
}

QString AppDelegate::quickPreviewFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString name = bundleName();
    if (base.isEmpty() || !QDir::isAbsolutePath(base) || !isSafePathComponent(name))
        return {};
    return base + u'/' + name + QStringLiteral("/QuickPreview");
}

void AppDelegate::applicationWillTerminate() {
    const QString path = quickPreviewFolder();
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // A link in our folder goes, never what it points at.
        QFile::remove(path);
        return;
    }
    if (!info.isDir())
        return;
    // The folder must be reached without links: its real place is the application's folder inside the real
    // data folder, so that the removal cannot reach anything else.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString realBase = QFileInfo(base).canonicalFilePath();
    const QString expected = realBase + u'/' + bundleName() + QStringLiteral("/QuickPreview");
    if (realBase.isEmpty() || info.canonicalFilePath() != expected)
        return;
    QDir(path).removeRecursively();
}

// ---- settings ----

bool AppDelegate::checkUpateAutomatically() const {
    return kx::UserDefaults::standard().boolValue(KXCheckUpdateAutomaticlly);
}

void AppDelegate::setCheckUpateAutomatically(bool on) {
    kx::UserDefaults::standard().setValue(KXCheckUpdateAutomaticlly, on);
}

bool AppDelegate::autoSnap() const {
    return kx::UserDefaults::standard().boolValue(KXAutoSnap);
}

void AppDelegate::setAutoSnap(bool on) {
    kx::UserDefaults::standard().setValue(KXAutoSnap, on);
}

bool AppDelegate::autoObjectSnap() const {
    return kx::UserDefaults::standard().boolValue(KXAutoObjectSnap);
}

void AppDelegate::setAutoObjectSnap(bool on) {
    kx::UserDefaults::standard().setValue(KXAutoObjectSnap, on);
}

bool AppDelegate::showMarginBox() const {
    return kx::UserDefaults::standard().boolValue(KXShowMarginBox);
}

void AppDelegate::setShowMarginBox(bool on) {
    kx::UserDefaults::standard().setValue(KXShowMarginBox, on);
    kx::NotificationCenter::defaultCenter().post(KXShowMarginBoxChanged, this);
}

// ---- web pages ----

void AppDelegate::helpAction() {
    openURLString(helpURL());
}

void AppDelegate::supportAction() {
    openURLString(supportURL());
}

void AppDelegate::visitUsAction() {
    openURLString(homePageURL());
}

void AppDelegate::feedbackAction() {
    openURLString(feedbackURL());
}

void AppDelegate::shareFacebookAction() {
    openURLString(shareFacebookURL());
}

void AppDelegate::rateAction() {
    openURLString(appStoreURL());
}

// ---- windows of the application ----

void AppDelegate::storeAction() {
    KXStoreController::showStore();
}

void AppDelegate::welcomeAction() {
    KXWelcomeController::showWelcomeWindow();
    // The welcome window leads to the store only where there is one.
    if (KXWelcomeController* welcome = KXWelcomeController::sharedController()) {
        if (KXStoreController::isAvailable())
            welcome->setStoreOpener([this] { storeAction(); });
        else
            welcome->setStoreOpener({});
        welcome->setProjectStarters([] { newProjectAction(); }, [this] { openProjectAction(); });
    }
}

void AppDelegate::documentWindowDidShow() {
    if (!std::exchange(m_welcomeShownAtLaunch, false))
        return;
    // Once the document window or the chooser is on the screen (exposed), and again when it has been
    // activated, unless the person closed the welcome window meanwhile.
    new WelcomeFrontKeeper(qApp);
}

void AppDelegate::newProjectAction() {
    // A new project still waiting at its chooser is the one asked for: one chooser, brought to the front.
    for (const std::shared_ptr<kx::Document>& waiting : kx::DocumentController::shared().documents()) {
        auto* project = dynamic_cast<KXDocument*>(waiting.get());
        if (project && project->isUntouchedNew()) {
            project->mainWC()->bringChooserToFront();
            return;
        }
    }
    auto document = std::make_shared<KXDocument>();
    kx::DocumentController::shared().addDocument(document);
    document->makeWindowControllers();
}

void AppDelegate::openProjectAction() {
    const QString path = runProjectOpenPanel(KXWelcomeController::sharedController());
    if (path.isEmpty())
        return;
    QString error;
    bool cancelled = false;
    kx::DocumentController& documents = kx::DocumentController::shared();
    if (documents.openDocumentWithContentsOfURL(path, &error, &cancelled)) {
        // The welcome window led to the project: it has done its work.
        if (KXWelcomeController* welcome = KXWelcomeController::sharedController())
            welcome->hide();
        return;
    }
    if (!cancelled)
        documents.presentError(error.isEmpty() ? localized("OpenFailedMissing").arg(QFileInfo(path).fileName()) : error);
}

void AppDelegate::preferencesAction() {
    KXPreferencesWindowController::showPreferences();
}

void AppDelegate::checkUpdateAction() {
    if (KXUpdateWindowController::isAvailable())
        KXUpdateWindowController::sharedUpdate()->checkUpdates(true);
}

// ---- menu ----

void AppDelegate::addApplicationActions(QMenu* menu) {
    const auto addToggle = [&](const char* key, bool state, void (AppDelegate::*slot)(bool)) {
        QAction* action = menu->addAction(localized(key));
        action->setObjectName(QString::fromUtf8(key));
        action->setCheckable(true);
        action->setChecked(state);
        connect(action, &QAction::toggled, this, [this, slot](bool checked) { (this->*slot)(checked); });
        return action;
    };
    QAction* snap = addToggle("AutoSnap", autoSnap(), &AppDelegate::autoSnapAction);
    QAction* objectSnap = addToggle("AutoObjectSnap", autoObjectSnap(), &AppDelegate::autoObjectSnapAction);
    QAction* marginBox = addToggle("ShowMarginBox", showMarginBox(), &AppDelegate::showMarginBoxAction);
    // Every window has its own copy of these items: each shows the settings as they are when it opens, also
    // after another window or the preferences changed them. Setting the same state stores nothing again.
    connect(menu, &QMenu::aboutToShow, this, [this, snap, objectSnap, marginBox] {
        const QSignalBlocker blockSnap(snap), blockObjectSnap(objectSnap), blockMarginBox(marginBox);
        snap->setChecked(autoSnap());
        objectSnap->setChecked(autoObjectSnap());
        marginBox->setChecked(showMarginBox());
    });
    menu->addSeparator();
    const auto addLink = [&](const char* key, void (AppDelegate::*slot)()) {
        QAction* action = menu->addAction(localized(key));
        action->setObjectName(QString::fromUtf8(key));
        connect(action, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
        return action;
    };
    // The store and the update check ask services whose addresses the Info.plist gives; without an address
    // their items say that the service is not set up.
    QAction* store = addLink("Store", &AppDelegate::storeAction);
    if (!KXStoreController::isAvailable())
        markUnavailable(store, QStringLiteral("StoreNotSetUp"));
    addLink("Welcome", &AppDelegate::welcomeAction);
    addLink("Preferences", &AppDelegate::preferencesAction);
    if (QAction* preferences = menu->findChild<QAction*>(QStringLiteral("Preferences"))) {
        preferences->setShortcut(QKeySequence::Preferences);
        preferences->setMenuRole(QAction::PreferencesRole);
    }
    QAction* updates = addLink("CheckForUpdates", &AppDelegate::checkUpdateAction);
    if (!KXUpdateWindowController::isAvailable())
        markUnavailable(updates, QStringLiteral("UpdatesNotSetUp"));
    menu->addSeparator();
    // A web page opens only from a web address the Info.plist gives, the only kind handed to the browser;
    // without one the item says so.
    const auto addPage = [&](const char* key, void (AppDelegate::*slot)(), const QString& address) {
        QAction* action = addLink(key, slot);
        if (!kx::isWebAddress(QUrl(address)))
            markUnavailable(action, QStringLiteral("PageNotSetUp"));
    };
    addPage("Help", &AppDelegate::helpAction, helpURL());
    addPage("Support", &AppDelegate::supportAction, supportURL());
    addPage("VisitUs", &AppDelegate::visitUsAction, homePageURL());
    addPage("Feedback", &AppDelegate::feedbackAction, feedbackURL());
    addPage("ShareFacebook", &AppDelegate::shareFacebookAction, shareFacebookURL());
    addPage("Rate", &AppDelegate::rateAction, appStoreURL());
}
