/*
 * Drives the sheet that shows the login dialog. The constructor builds a dialog holding the web
 * view (which may be null), an indeterminate progress bar and a cancel button. load() clears the
 * answered flag and starts the progress bar, and each later committed address and finished load
 * goes through answerIfSuccess. The first success address closes the sheet and hands the token,
 * its expiry, the stored permissions and any error to PhFacebook::setAccessToken. m_isShow decides
 * whether showUI may present the sheet, and cancel clears it.
 */
#include "sharing/facebook_login_sheet.h"

#include "controls/web_view.h"
#include "export/export_dialogs.h"
#include "sharing/facebook_client.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The host of an address and the start of its path, without its scheme, in lower case.
QString withoutScheme(const QUrl& url) {
    return url.toString(QUrl::RemoveScheme | QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .mid(2)
        .toLower();
}

}  // namespace

PhWebViewController::PhWebViewController(PhFacebook* parent) : m_parent(parent) {
    m_window = std::make_unique<QDialog>();
    m_window->setObjectName(QStringLiteral("PhWebViewController"));
    m_window->setWindowTitle(kx::localized("Facebook"));
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_window->resize(640, 520);
    m_webView = KXWebView::create(m_window.get(), true);
    m_cancelButton = new QPushButton(kx::localized("Cancel"), m_window.get());
    m_progress = new QProgressBar(m_window.get());
    // A range of 0 to 0 makes the bar a busy indicator with no value.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(120);
    auto* column = new QVBoxLayout(m_window.get());
    if (m_webView)
        column->addWidget(m_webView, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_progress);
    bottom->addStretch();
    bottom->addWidget(m_cancelButton);
    column->addLayout(bottom);
    // Starts true so that the first load may present the sheet.
    m_isShow = true;
    connect(m_cancelButton, &QPushButton::clicked, this, &PhWebViewController::cancel);
    // Closing the dialog by Escape or from its title bar goes through the same cancel as the
    // button.
    connect(m_window.get(), &QDialog::rejected, this, &PhWebViewController::cancel);
    if (m_webView) {
        connect(m_webView, &KXWebView::urlChanged, this, &PhWebViewController::committed);
        connect(m_webView, &KXWebView::loadFinished, this, &PhWebViewController::loadFinished);
    }
}

PhWebViewController::~PhWebViewController() = default;

void PhWebViewController::load(const QUrl& url) {
    m_answered = false;
    m_progress->show();
    if (m_webView) {
        m_webView->load(url);
        return;
    }
    // Without the browser engine no login page can load: that is reported as a page that failed.
    QTimer::singleShot(0, this, [this] { loadFinished(false); });
}

bool PhWebViewController::answerIfSuccess(const QUrl& url) {
    // After a success, later addresses and finished loads of the same load return true at once, so
    // the token is handed over only once.
    if (m_answered || !m_parent->isLoginSuccessURL(url))
        return m_answered;
    // Set before cancel and setAccessToken so that nothing they trigger can answer a second time.
    m_answered = true;
    const KXFacebookLoginAnswer answer = PhFacebook::loginAnswer(url);
    cancel();
    m_parent->setAccessToken(answer.accessToken, answer.expiresIn, m_permissions, answer.errorDescription);
    return true;
}

void PhWebViewController::committed(const QUrl& url) {
    if (answerIfSuccess(url))
        return;
    const QString uiServer = withoutScheme(m_parent->config().webAddress) + QStringLiteral("/connect/uiserver.php");
    if (withoutScheme(url).startsWith(uiServer))
        showUI();
}

void PhWebViewController::loadFinished(bool ok) {
    m_progress->hide();
    if (m_isShow && m_webView)
        m_webView->show();
    // The view's current address is checked too, so a success page is still caught when only the
    // finished load reports it.
    if (m_webView && answerIfSuccess(m_webView->url()))
        return;
    if (!ok) {
        kx::NotificationCenter::defaultCenter().post(KXSignFacebookFaild, this);
        return;
    }
    showUI();
}

void PhWebViewController::showUI() {
    if (!m_window->isVisible() && m_isShow)
        presentSheet(m_window.get(), m_sheetParent, false);
    m_isShow = true;
}

void PhWebViewController::cancel() {
    if (m_webView)
        m_webView->hide();
    m_isShow = false;
    // With m_isShow false, a later loadFinished no longer shows the web view or the sheet.
    m_window->hide();
}

bool PhWebViewController::isVisible() const {
    return m_window->isVisible();
}

void PhWebViewController::deleteCookies() {
    if (m_webView)
        m_webView->deleteAllCookies();
}
