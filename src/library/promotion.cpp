/*
 * Reads a remote property-list description of a promotion once per process and, when it is due,
 * shows its page in a window with Close and Check It Now buttons. initializeEventWithURL creates
 * the single controller, and its constructor starts the fetch. descriptionArrived parses the
 * answer into a KXEvent, stores the next request date and decides whether to show. present loads
 * the page, and the window appears only after a successful load. Both buttons go through
 * closePromotion, which stores the event id so that KXShouldShowEvent refuses that event later,
 * and then report to analytics.
 */
#include "library/promotion.h"

#include "net/ga_object.h"
#include "controls/web_view.h"
#include "images/app_info.h"
#include "library/store_catalogue.h"
#include "library/template_alerts.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/web_address.h"
#include "net/network_access.h"
#include "net/secure_address.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using kx::Value;
using kx::ValueDictionary;
using kx::localized;

namespace {

// Cap on the description body handed to the fetch queue in start: 1 MiB.
constexpr qint64 kMaxDescriptionBytes = 1024 * 1024;
// The largest page size honoured, in points.
constexpr double kMaxPageSide = 4000;

// The process's controller. Being a QPointer, it reads null once the widget is destroyed.
// g_created stays set even then and is cleared only by resetSharedController, so
// initializeEventWithURL makes at most one controller until that reset.
QPointer<KXEventWindowController> g_shared;
bool g_created = false;

// Whether two addresses are of one site: the same scheme, host and port.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    const auto port = [](const QUrl& url) {
        return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

}  // namespace

KXEvent KXEvent::fromDescription(const ValueDictionary& description) {
    // Looks a key up by its Latin-1 name. A missing key gives a default-constructed Value, which
    // the conversions below then read.
    const auto field = [&](const char* key) {
        const auto it = description.find(QString::fromLatin1(key));
        return it == description.end() ? Value() : it->second;
    };
    KXEvent event;
    event.version = field("Version").toInteger();
    event.eventID = field("Event ID").toInteger();
    event.eventType = std::uint64_t(field("Event Type").toInteger());
    event.title = field("Event Title").toString();
    // The page size is kept as read here; present clamps it to between 100 and kMaxPageSide.
    event.pageWidth = float(field("Width").toDouble());
    event.pageHeight = float(field("Height").toDouble());
    event.beginTime = field("Event Begin Time").toDate();
    event.endTime = field("Event End Time").toDate();
    event.contentURL = field("Event Content URL").toString();
    event.eventLink = field("Event Link").toString();
    // Days to wait before the description is requested again. descriptionArrived clamps this to
    // 0..3650.
    event.intervalDate = field("Interval Date").toInteger();
    return event;
}

bool KXShouldShowEvent(const KXEvent& event, std::int64_t applicationEventVersion, std::int64_t lastEventID,
                       const QDateTime& now) {
    // Every comparison is strict. With lastEventID 12, an event with id 12 is refused and id 13
    // passes. A now equal to the begin or end time also falls outside the window.
    return event.version >= applicationEventVersion && event.eventID > lastEventID && event.endTime.isValid() &&
           now < event.endTime && event.beginTime.isValid() && now > event.beginTime;
}

KXEventSettings KXEventSettings::standard() {
    // now stays empty here, so the controller falls back to the current UTC time.
    KXEventSettings settings;
    // Created once per process with qApp as its constructor argument, and shared by every settings
    // that standard returns.
    static KXNetworkAccess* network = new KXNetworkAccess(qApp);
    settings.network = network;
    settings.defaults = &kx::UserDefaults::standard();
    settings.eventVersion = kx::Bundle::main().infoValue(QStringLiteral("Event Version")).toInteger();
    settings.analytics = GAObject::defaultObject();
    settings.openURL = [](const QUrl& url) { openURLString(url.toString()); };
    return settings;
}

KXEventWindowController* KXEventWindowController::initializeEventWithURL(const QString& address,
                                                                         KXEventSettings settings) {
    // An injected clock takes precedence over the system clock, so a caller can fix the time.
    const QDateTime now = settings.now ? settings.now() : QDateTime::currentDateTimeUtc();
    const QDateTime requestDate = settings.defaults->value(KXRequestEventDate).toDate();
    // Refused while a controller has already been made in this process, or while the stored
    // next-request date is still ahead. A missing or invalid date lets the request go.
    if (g_created || (requestDate.isValid() && requestDate > now))
        return nullptr;
    // Without a web address there is nothing to read and no window could ever show.
    if (!kx::isSecureWebAddress(QUrl(address)))
        return nullptr;
    // Marked as made before the controller exists, because its constructor starts reading at once.
    g_created = true;
    g_shared = new KXEventWindowController(address, std::move(settings));
    // close then only hides the window, so the pointer stays valid after either button is pressed.
    g_shared->setAttribute(Qt::WA_DeleteOnClose, false);
    return g_shared;
}

KXEventWindowController* KXEventWindowController::sharedController() {
    return g_shared;
}

void KXEventWindowController::resetSharedController() {
    // Deleting the widget also nulls g_shared through the QPointer. Deleting a null pointer does
    // nothing.
    delete g_shared;
    g_created = false;
}

KXEventWindowController::KXEventWindowController(const QString& address, KXEventSettings settings, QWidget* parent)
    : QWidget(parent, Qt::Window), m_address(address), m_settings(std::move(settings)) {
    setObjectName(QStringLiteral("EventWindow"));
    m_btOpen = new QPushButton(localized(QStringLiteral("Check It Now")));
    m_btOpen->setObjectName(QStringLiteral("btOpen"));
    m_btOpen->setDefault(true);
    m_btNO = new QPushButton(localized(QStringLiteral("Close")));
    m_btNO->setObjectName(QStringLiteral("btNO"));
    auto* buttons = new QHBoxLayout;
    // The stretch pushes both buttons to the right edge, with Close before Check It Now.
    buttons->addStretch(1);
    buttons->addWidget(m_btNO);
    buttons->addWidget(m_btOpen);
    auto* layout = new QVBoxLayout(this);
    // No side or top margin, so the web view inserted later at index 0 spans the window. There are
    // 8 below the button row.
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addLayout(buttons);
    connect(m_btOpen, &QPushButton::clicked, this, &KXEventWindowController::openInBrowserAction);
    connect(m_btNO, &QPushButton::clicked, this, &KXEventWindowController::closeAction);
    // The queue always gets at least one attempt: an attempts value of 0 or less becomes 1.
    m_queue = new KXStoreFetchQueue(m_settings.network, {std::max(1, m_settings.attempts), m_settings.firstPause, {}}, this);
    // Reading starts in the constructor, so a controller built directly also fetches at once.
    start();
}

KXEventWindowController::~KXEventWindowController() = default;

void KXEventWindowController::start() {
    const QUrl url(m_address);
    // An address that is not a web address reads nothing: the window is never shown.
    m_queue->fetch(url, kMaxDescriptionBytes, [this](bool ok, const QByteArray& body) { descriptionArrived(ok, body); });
}

void KXEventWindowController::descriptionArrived(bool ok, const QByteArray& body) {
    // A failed fetch and a body that is not a property list both give no description. A
    // non-dictionary description is refused too, and each case is reported as decided(false).
    const std::optional<Value> description = ok ? kx::readPropertyList(body) : std::nullopt;
    if (!description || description->type() != Value::Type::Dictionary) {
        emit decided(false);
        return;
    }
    m_event = KXEvent::fromDescription(description->toDictionary());
    m_hasEvent = true;
    const QDateTime now = m_settings.now ? m_settings.now() : QDateTime::currentDateTimeUtc();
    const std::int64_t days = std::clamp<std::int64_t>(m_event.intervalDate, 0, 3650);
    // The next request date is stored whether or not the promotion shows. An interval of 7 blocks
    // requests until now plus 7 days. 0 or a negative value stores now itself, which is no longer
    // ahead at the next launch. 5000 becomes 3650.
    m_settings.defaults->setValue(KXRequestEventDate, Value(now.addDays(days)));
    // The last shown id is the one closePromotion stored. The content address must also pass
    // isSecureWebAddress, or nothing is presented.
    const bool show = KXShouldShowEvent(m_event, m_settings.eventVersion, m_settings.defaults->integerValue(KXEventID), now) &&
                      kx::isSecureWebAddress(QUrl(m_event.contentURL));
    if (show)
        present();
    // Emitted after present, so a listener told true already sees isPresenting set when the web
    // engine was available.
    emit decided(show);
}

void KXEventWindowController::present() {
    // The web engine is loaded only for a promotion that is due, not at every launch.
    m_webView = KXWebView::create(this);
    if (!m_webView)
        return;  // without the engine the page cannot load, and the window stays hidden
    // Set only once a web view exists, so isPresenting stays false when the engine is missing.
    m_presenting = true;
    m_webView->setObjectName(QStringLiteral("webView"));
    // The page and what it embeds load in the view, and the page itself may move within the promotion's site;
    // it never leaves that site, and nothing opens the browser but a link a person clicks.
    m_webView->setNavigationPolicy([this, promotion = QUrl(m_event.contentURL)](const QUrl& url) {
        // Only addresses with the content URL's scheme, host and port may load in the view.
        if (sameOrigin(url, promotion))
            return true;
        emit navigationRefused(url);
        return false;
    });
    m_webView->setNewWindowHandler([this](const QUrl& url, bool byPerson) {
        // Only a person's click reaches the browser, through linkFollowed. Every other new-window
        // request is reported and dropped.
        if (byPerson)
            linkFollowed(url);
        else
            emit navigationRefused(url);
    });
    // Inserted above the button row with stretch 1.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_webView, 1);
    connect(m_webView, &KXWebView::loadFinished, this, [this](bool ok) {
        if (!ok)
            return;  // a page that fails to load leaves the window hidden
        show();
        raise();
        activateWindow();
        emit pageShown();
    });
    // A missing width of 0 becomes 100, and 9000 becomes 4000.
    const double width = std::clamp(m_event.pageWidth, 100.0, kMaxPageSide);
    const double height = std::clamp(m_event.pageHeight, 100.0, kMaxPageSide);
    // The web view is exactly the page's size; the window adds the button row below it.
    m_webView->setFixedSize(int(width), int(height));
    // Activating the layout first lets adjustSize size the window from the fixed web view plus the
    // button row.
    layout()->activate();
    adjustSize();
    setWindowTitle(m_event.title);
    m_webView->load(QUrl(m_event.contentURL));
}

void KXEventWindowController::closePromotion() {
    // close only hides the window, so the event stays readable for storing its id and for the
    // track call that follows.
    close();
    // The id is stored only once a description was read. A close before that records nothing.
    if (m_hasEvent)
        m_settings.defaults->setValue(KXEventID, Value(m_event.eventID));
}

void KXEventWindowController::track(const QString& label) {
    GAObject* analytics = m_settings.analytics;
    if (!analytics)
        return;
    // Each report clears, fills and posts one event, in that order.
    analytics->clearEvent();
    analytics->trackEventType(QStringLiteral("Event"), m_event.title, label, 1);
    analytics->postEvent();
}

void KXEventWindowController::openInBrowserAction() {
    // Type 1 hands off to the content store through a notification. Type 0 opens the link when it
    // is a web address. Any other type only closes and is counted.
    if (m_event.eventType == 1) {
        kx::NotificationCenter::defaultCenter().post(KXCheckIAPEventNotification, this);
    } else if (m_event.eventType == 0) {
        const QUrl link(m_event.eventLink);
        if (kx::isWebAddress(link) && m_settings.openURL)
            m_settings.openURL(link);
    }
    // Closed before counting. The event's title, which labels the report, is still held.
    closePromotion();
    track(QStringLiteral("Check It Now"));
}

void KXEventWindowController::closeAction() {
    closePromotion();
    track(QStringLiteral("Close"));
}

void KXEventWindowController::linkFollowed(const QUrl& url) {
    if (kx::isWebAddress(url) && m_settings.openURL)
        m_settings.openURL(url);
    // Counted with the address as label even when it was not a web address and nothing opened.
    track(url.toString());
}
