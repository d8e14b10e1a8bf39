/*
 * Builds the source-address notice and runs it. The constructor lays out the label, the check box
 * and the OK button and wires them to notShowAction and OKAction. setSourceURL fills the label,
 * and runForSourceURL does both for one showing on the view's window.
 */
#include "canvas/search_image_notice.h"

#include "controls/control_style.h"
#include "images/image_search_record.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/desktop.h"
#include "platform/foundation/user_defaults.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using kx::localized;

namespace {

// The user setting that turns the notice off.
const QString kSearchNoticeOffSetting = QStringLiteral("KXNotShowSearchImageAlert");

}  // namespace

KXSearchImageAlertWindowController::KXSearchImageAlertWindowController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SearchImageAlertWindow"));
    auto* column = new QVBoxLayout(this);
    m_tfSourceURL = new QLabel(this);
    m_tfSourceURL->setObjectName(QStringLiteral("tfSourceURL"));
    m_tfSourceURL->setWordWrap(true);
    m_tfSourceURL->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The label opens a clicked link by itself, so no handler is needed here.
    m_tfSourceURL->setOpenExternalLinks(true);
    column->addWidget(m_tfSourceURL);
    auto* row = new QHBoxLayout;
    m_btNotShow = new QCheckBox(localized(QStringLiteral("DontShowAgain")), this);
    m_btNotShow->setObjectName(QStringLiteral("btNotShow"));
    row->addWidget(m_btNotShow);
    row->addStretch(1);
    auto* ok = new QPushButton(localized(QStringLiteral("OK")), this);
    ok->setDefault(true);
    row->addWidget(ok);
    column->addLayout(row);
    // The setting is written on every toggle, not only when OK is pressed, so unchecking the box
    // writes false back.
    connect(m_btNotShow, &QCheckBox::toggled, this, [this] { notShowAction(); });
    connect(ok, &QPushButton::clicked, this, [this] { OKAction(); });
    kx::controls::restyleFormControls(this);
}

void KXSearchImageAlertWindowController::setSourceURL(const QString& address) {
    m_sourceURL = address;
    const QString label = localized(QStringLiteral("SourceURL")).toHtmlEscaped();
    const QString shown = address.toHtmlEscaped();
    // Only a web address becomes a link; the address is the answer of a web service and is not trusted.
    if (isWebImageAddress(address)) {
        // The href is the address as QUrl encodes it, then HTML-escaped, while the visible text is
        // the raw address escaped, so quotes and angle brackets in it stay text rather than
        // markup.
        m_tfSourceURL->setText(QStringLiteral("%1<a href=\"%2\" style=\"color:#0000ff; text-decoration:underline\">%3</a>")
                                   .arg(label, QString::fromUtf8(QUrl(address).toEncoded()).toHtmlEscaped(), shown));
    } else {
        m_tfSourceURL->setText(label + shown);
    }
}

void KXSearchImageAlertWindowController::OKAction() {
    // done() ends a running dialog with Accepted; hide() follows in either case.
    if (isVisible())
        done(QDialog::Accepted);
    hide();
}

void KXSearchImageAlertWindowController::notShowAction() {
    kx::UserDefaults::standard().setValue(kSearchNoticeOffSetting, kx::Value(m_btNotShow->isChecked()));
}

void KXSearchImageAlertWindowController::runForSourceURL(QWidget* view, const QString& address) {
    // The notice lives on the stack and is destroyed when this returns, after runDialog; a null
    // view gives it no parent window.
    KXSearchImageAlertWindowController notice(view ? view->window() : nullptr);
    notice.setSourceURL(address);
    notice.setWindowModality(Qt::WindowModal);
    kx::desktop().runDialog(&notice);
}
