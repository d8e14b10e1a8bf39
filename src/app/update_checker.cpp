/*
 * Parses the update feed and runs the shared checker. A check flows from checkUpdates through
 * fetchFeed and fetchEnded to reportOutcome. m_checking and m_manualWaiting merge overlapping
 * requests into one fetch. The parsed feed stays in m_info, so later checks in the run reuse it.
 * Feed values are read loosely: missing or mistyped keys become 0 or empty rather than failing the
 * feed. The update window is this widget itself, while the checking window is a separate
 * parentless window.
 */
#include "app/update_checker.h"

#include "app/app_delegate.h"
#include "images/app_info.h"
#include "platform/foundation/desktop.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/property_list.h"
#include "net/network_access.h"
#include "net/reply_bounds.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/web_address.h"
#include "net/secure_address.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

using kx::localized;

namespace {

// A missing or non-string Info.plist value reads as empty, so an unset UpdateURL fails
// isWebAddress.
QString infoString(const char* key) {
    const kx::Value value = kx::Bundle::main().infoValue(QString::fromLatin1(key));
    return value.type() == kx::Value::Type::String ? value.toString() : QString();
}

// A whole number from a number or from the leading digits of a string, as a feed may write either.
std::int64_t integerOf(const kx::Value& value) {
    if (value.isNumber())
        return value.toInteger();
    if (value.type() != kx::Value::Type::String)
        return 0;
    // Only an optional sign and the leading digits are parsed. " 12abc" gives 12 and "-3.5" gives
    // -3. "abc" or a lone "+" gives 0, because the prefix fails toLongLong, and an overflowing
    // digit run fails the same way.
    const QString text = value.toString().trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
        ++end;
    while (end < text.size() && text[end].isDigit())
        ++end;
    bool ok = false;
    const qlonglong number = text.left(end).toLongLong(&ok);
    return ok ? number : 0;
}

// Unlike integerOf, the whole trimmed string must be a number: "7" gives 7, but "7 days" gives 0.
double realOf(const kx::Value& value) {
    if (value.isNumber())
        return value.toDouble();
    if (value.type() != kx::Value::Type::String)
        return 0;
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    return ok ? number : 0;
}

// A key whose value is not a string reads as empty, so a numeric Title shows nothing.
QString stringOf(const kx::ValueDictionary& feed, const char* key) {
    const auto found = feed.find(QString::fromLatin1(key));
    return found != feed.end() && found->second.type() == kx::Value::Type::String ? found->second.toString()
                                                                                 : QString();
}

kx::Value valueOf(const kx::ValueDictionary& feed, const char* key) {
    const auto found = feed.find(QString::fromLatin1(key));
    return found != feed.end() ? found->second : kx::Value();
}

// Days that cannot be added to a date (NaN, negative or absurd intervals) postpone nothing.
constexpr double kLongestInterval = 3650;

}  // namespace

// ---- the feed ----

std::optional<KXUpdateInfo> KXUpdateInfo::fromFeed(const QByteArray& data) {
    // fetchEnded reads kMaximumFeedBytes + 1 bytes, so an over-long reply fails here instead of
    // being cut at the limit and parsed.
    if (data.size() > KXUpdateWindowController::kMaximumFeedBytes)
        return std::nullopt;
    const std::optional<kx::Value> plist = kx::readPropertyList(data);
    if (!plist || plist->type() != kx::Value::Type::Dictionary)
        return std::nullopt;
    const kx::ValueDictionary& feed = plist->toDictionary();
    KXUpdateInfo info;
    // Only productVersion is compared with the installed build.
    info.version = integerOf(valueOf(feed, "Version"));
    info.productVersion = integerOf(valueOf(feed, "Product Version"));
    info.interval = realOf(valueOf(feed, "Interval"));
    info.title = stringOf(feed, "Title");
    info.desc = stringOf(feed, "Description");
    info.notes = stringOf(feed, "Notes");
    info.productURL = stringOf(feed, "URL");
    return info;
}

bool updateIsAvailable(const KXUpdateInfo& info, std::int64_t installedBuild) {
    // Installed 41 against announced 42 is an update. Equal or higher is not, and neither is a
    // feed lacking the key, which reads 0.
    return installedBuild < info.productVersion;
}

QString updateDescription(const QString& desc, const QString& installedVersion) {
    QString text = desc;
    // Only the first %@ is replaced, with the version inserted verbatim: "Yours is %@, %@" with
    // 2.1 gives "Yours is 2.1, %@".
    const qsizetype at = text.indexOf(QLatin1String("%@"));
    if (at >= 0)
        text.replace(at, 2, installedVersion);
    return text;
}

// ---- the checker ----

bool KXUpdateWindowController::isAvailable() {
    return kx::isWebAddress(QUrl(infoString("UpdateURL")));
}

void KXUpdateWindowController::initializeUpdate() {
    // Without a feed address no shared checker is made, so no silent check starts.
    if (isAvailable())
        sharedUpdate();
}

KXUpdateWindowController* KXUpdateWindowController::sharedUpdate() {
    // The static's initializer runs only on the first call, so making the shared checker and
    // starting its launch check happen together, once.
    static KXUpdateWindowController* shared = [] {
        auto* checker = new KXUpdateWindowController(QUrl(infoString("UpdateURL")));
        checker->startAutomaticCheckIfDue();
        return checker;
    }();
    return shared;
}

KXUpdateWindowController::KXUpdateWindowController(const QUrl& feedURL, std::function<QDateTime()> now)
    : QWidget(nullptr, Qt::Window),
      m_feedURL(feedURL),
      m_now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); }) {
    setObjectName(QStringLiteral("UpdateWindow"));
    // A missing CFBundleVersion gives build 0. A string such as "120" gives 120 through
    // integerOf's leading-digit rule.
    setInstalledVersion(integerOf(kx::Value(infoString("CFBundleVersion"))), infoString("CFBundleShortVersionString"));
    buildWindows();
}

KXUpdateWindowController::~KXUpdateWindowController() {
    // m_reply is a QPointer, so a reply already deleted after an earlier fetch reads as null and
    // is not touched.
    if (m_reply)
        m_reply->abort();
    // m_checkWindow has no parent, so Qt does not delete it along with this widget.
    delete m_checkWindow;
}

void KXUpdateWindowController::setInstalledVersion(std::int64_t build, const QString& shortVersion) {
    m_installedBuild = build;
    m_installedVersion = shortVersion;
}

void KXUpdateWindowController::showFailure(const QString& message, const QString& informative) {
    kx::Alert alert;
    alert.style = kx::Alert::Style::Warning;
    alert.message = message;
    alert.informative = informative;
    alert.buttons = {{localized("OK"), kx::AlertButton::Role::Accept}};
    kx::desktop().alert(nullptr, alert);
}

void KXUpdateWindowController::showAlert(const QString& message, const QString& informative) {
    kx::Alert alert;
    alert.style = kx::Alert::Style::Information;
    alert.message = message;
    alert.informative = informative;
    alert.buttons = {{localized("OK"), kx::AlertButton::Role::Accept}};
    kx::desktop().alert(nullptr, alert);
}

void KXUpdateWindowController::buildWindows() {
    setWindowTitle(localized("UpdateWindowTitle"));
    const QPixmap icon = QApplication::windowIcon().pixmap(64, 64);
    auto* imvUpdate = new QLabel(this);
    imvUpdate->setObjectName(QStringLiteral("imvUpdate"));
    imvUpdate->setPixmap(icon);
    m_tfTitle = new QLabel(this);
    m_tfTitle->setObjectName(QStringLiteral("tfTitle"));
    QFont bold = m_tfTitle->font();
    bold.setBold(true);
    m_tfTitle->setFont(bold);
    m_tfTitle->setWordWrap(true);
    m_tfContent = new QLabel(this);
    m_tfContent->setObjectName(QStringLiteral("tfContent"));
    m_tfContent->setWordWrap(true);
    // The feed's texts are shown as plain text, never as markup.
    m_tfTitle->setTextFormat(Qt::PlainText);
    m_tfContent->setTextFormat(Qt::PlainText);
    m_tvNotes = new QTextBrowser(this);
    m_tvNotes->setObjectName(QStringLiteral("tvNotes"));
    m_tvNotes->setOpenLinks(false);

    // Each button's object name is its untranslated key, so it can be found by name whatever the
    // language.
    const auto button = [this](const char* key, void (KXUpdateWindowController::*action)()) {
        auto* b = new QPushButton(localized(key), this);
        b->setObjectName(QString::fromLatin1(key));
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button("SkipThisVersion", &KXUpdateWindowController::skipAction));
    buttons->addStretch();
    buttons->addWidget(button("RemindMeLater", &KXUpdateWindowController::remindAction));
    QPushButton* update = button("InstallUpdate", &KXUpdateWindowController::updateAction);
    // As the default button, InstallUpdate is what Return triggers in the update window.
    update->setDefault(true);
    buttons->addWidget(update);

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_tfTitle);
    texts->addWidget(m_tfContent);
    texts->addWidget(m_tvNotes, 1);
    texts->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(imvUpdate, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    resize(560, 380);

    // The checking window is top-level rather than a child, so it can show while the update window
    // stays hidden.
    m_checkWindow = new QWidget(nullptr, Qt::Window);
    m_checkWindow->setObjectName(QStringLiteral("checkWindow"));
    m_checkWindow->setWindowTitle(localized("Updating %@").replace(QLatin1String("%@"), infoString("CFBundleName")));
    auto* imvCheck = new QLabel(m_checkWindow);
    imvCheck->setObjectName(QStringLiteral("imvCheck"));
    imvCheck->setPixmap(icon);
    auto* checking = new QLabel(localized("CheckingForUpdates"), m_checkWindow);
    checking->setObjectName(QStringLiteral("tfChecking"));
    m_progressBar = new QProgressBar(m_checkWindow);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 1);  // stopped until a manual check runs
    m_progressBar->setTextVisible(false);
    auto* checkTexts = new QVBoxLayout;
    checkTexts->addWidget(checking);
    checkTexts->addWidget(m_progressBar);
    auto* checkLayout = new QHBoxLayout(m_checkWindow);
    checkLayout->addWidget(imvCheck);
    checkLayout->addLayout(checkTexts, 1);
    m_checkWindow->resize(360, 90);
}

void KXUpdateWindowController::startAutomaticCheckIfDue() {
    const kx::UserDefaults& defaults = kx::UserDefaults::standard();
    if (!defaults.boolValue(KXCheckUpdateAutomaticlly))
        return;
    const QDateTime next = defaults.value(KXCheckUpdateDate).toDate();
    if (next.isValid() && m_now() < next)
        return;
    checkUpdates(false);
}

void KXUpdateWindowController::checkUpdates(bool manual) {
    // The checking window shows before the state checks. So a manual check that joins a running
    // fetch, or reuses the cached feed, still shows the busy bar until fetchEnded or reportOutcome
    // hides it.
    if (manual) {
        m_progressBar->setRange(0, 0);  // busy
        m_checkWindow->show();
        m_checkWindow->raise();
    }
    if (m_checking) {
        // Answered when the running fetch ends (a silent fetch would otherwise leave the spinner running).
        m_manualWaiting = m_manualWaiting || manual;
        return;
    }
    // m_manualWaiting is assigned rather than merged, because with m_checking false no earlier
    // request can be waiting.
    if (!m_info) {
        m_manualWaiting = manual;
        fetchFeed();
        return;
    }
    // Once m_info is set it is never refetched, so the feed's interval and build stay as first
    // read until the process restarts.
    reportOutcome(manual);
}

void KXUpdateWindowController::fetchFeed() {
    // m_checking is set before the early return, so a check arriving before the queued failure
    // runs joins it instead of starting another.
    m_checking = true;
    if (!kx::isSecureWebAddress(m_feedURL)) {
        // Nothing is fetched from an address that is missing or not a web address; the check fails at once
        // (reported on the next turn of the event loop, as a fetch would be).
        QMetaObject::invokeMethod(this, [this] { fetchEnded(nullptr); }, Qt::QueuedConnection);
        return;
    }
    if (!m_network)
        m_network = new KXNetworkAccess(this);
    KXNetRequest request;
    request.url = m_feedURL;
    request.alwaysNetwork = true;
    // The 30-second transfer timeout bounds a silent connection; the 60-second deadline below
    // bounds the whole fetch.
    request.transferTimeoutMs = 30000;
    kx::followOnlySecureRedirects(request);
    KXNetReply* reply = m_network->send(request);
    // Kept so the destructor can abort a fetch still running.
    m_reply = reply;
    kx::limitReplySize(reply, kMaximumFeedBytes);
    // A server that sends a byte now and then never trips the transfer timeout.
    kx::setReplyDeadline(reply, std::chrono::seconds(60));
    // The connection's context is this, so it is dropped if the checker is destroyed first.
    connect(reply, &KXNetReply::finished, this, [this, reply] { fetchEnded(reply); });
}

void KXUpdateWindowController::fetchEnded(KXNetReply* reply) {
    std::optional<KXUpdateInfo> info;
    if (reply) {
        // deleteLater keeps the reply readable for the rest of this call.
        reply->deleteLater();
        const int status = reply->status();
        // Only an error-free 200 is parsed; any other status leaves info empty, and the check
        // counts as failed.
        if (reply->error() == KXNetError::None && status == 200)
            info = KXUpdateInfo::fromFeed(reply->read(kMaximumFeedBytes + 1));
    }
    m_checking = false;
    // m_manualWaiting is read once and cleared, so every manual request merged into this fetch
    // gets one shared answer.
    const bool manual = m_manualWaiting;
    m_manualWaiting = false;
    if (!info) {
        // A later check fetches again.
        if (manual) {
            // A failed silent check shows nothing; the checking window is only up for manual
            // checks.
            hideCheckWindow();
            showFailure(localized("UpdateFailed"), localized("UpdateFailedTip"));
        }
        emit checkFinished();
        return;
    }
    m_info = std::move(info);
    reportOutcome(manual);
}

void KXUpdateWindowController::reportOutcome(bool manual) {
    // With an update out, the window appears for silent checks too. showUpdateWindow hides the
    // checking window in that branch.
    if (m_info && updateIsAvailable(*m_info, m_installedBuild)) {
        showUpdateWindow();
    } else if (manual) {
        hideCheckWindow();
        // updateDescription is reused here only for its single %@ replacement.
        showAlert(localized("You're up to date!"),
                  updateDescription(localized("You already have the newest version of %@."), m_installedVersion));
    }
    emit checkFinished();
}

void KXUpdateWindowController::hideCheckWindow() {
    // A range of 0..1 stops the busy animation that checkUpdates started with 0..0.
    m_progressBar->setRange(0, 1);
    m_checkWindow->hide();
}

void KXUpdateWindowController::showUpdateWindow() {
    hideCheckWindow();
    m_tfTitle->setText(m_info->title);
    m_tfContent->setText(updateDescription(m_info->desc, m_installedVersion));
    // setPlainText keeps any markup in the notes as literal text.
    m_tvNotes->setPlainText(m_info->notes);
    // Release notes read more easily with air between the lines.
    QTextCursor all(m_tvNotes->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing = m_tvNotes->document()->firstBlock().blockFormat();
    // LineDistanceHeight adds 10 pixels between lines rather than setting an absolute height.
    spacing.setLineHeight(10, QTextBlockFormat::LineDistanceHeight);
    all.mergeBlockFormat(spacing);
    show();
    raise();
    activateWindow();
}

void KXUpdateWindowController::postponeNextCheck() {
    const double days = m_info ? m_info->interval : 0;
    // An interval of 7 puts the next check a week ahead. An interval of 0, a negative value, NaN
    // or anything above 3650 becomes 0, so the next check date is now and the next launch checks
    // again.
    const double bounded = days > 0 && days <= kLongestInterval ? days : 0;
    // A day is 86,400,000 ms, so 1.5 days adds 129,600,000 ms.
    const QDateTime next = m_now().addMSecs(qint64(bounded * 86400.0 * 1000.0));
    // Stored as a Date, which startAutomaticCheckIfDue reads back with toDate.
    kx::UserDefaults::standard().setValue(KXCheckUpdateDate, kx::Value(kx::Date::fromDateTime(next)));
}

void KXUpdateWindowController::skipAction() {
    postponeNextCheck();
    closeWindow();
}

void KXUpdateWindowController::remindAction() {
    // Leaves the stored next-check date as it was.
    closeWindow();
}

void KXUpdateWindowController::updateAction() {
    // Only a web address is handed to the browser; anything else gets the failed-open alert.
    const QString address = m_info ? m_info->productURL : QString();
    openURLString(kx::isWebAddress(QUrl(address)) ? address : QString());
    // The date is postponed even when the page could not be opened.
    postponeNextCheck();
    closeWindow();
}

void KXUpdateWindowController::closeWindow() {
    // Only hides the window; the controller stays alive with its cached feed for later checks.
    hide();
}
