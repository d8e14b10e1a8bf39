#include "controls/progress_sheet.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/desktop.h"
#include "platform/foundation/notification_center.h"

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <utility>

using kx::localized;

namespace {

// Asks the question application-modal with an information icon: the first button confirms, the second (Escape)
// declines.
int runAlert(const QString& message, const QString& informative, const QString& first, const QString& second) {
    kx::Alert alert;
    alert.style = kx::Alert::Style::Information;
    alert.message = message;
    alert.informative = informative;
    alert.buttons = {{first, kx::AlertButton::Role::Accept}, {second, kx::AlertButton::Role::Reject}};
    const kx::AlertAnswer answer = kx::desktop().alert(nullptr, alert);
    return answer.button == 0 ? KXProgressBarController::AlertFirstButtonReturn
                              : KXProgressBarController::AlertFirstButtonReturn + 1;
}

// The sheet's window. While it is up its work runs: Escape and the window's close button are the sheet's
// Cancel, and the window never goes away by itself (a refused close leaves it on the screen); its owner
// hides it when the work ends.
class ProgressSheetWindow final : public QDialog {
public:
    explicit ProgressSheetWindow(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    // What Escape and a close ask for.
    void reject() override { m_cancel(); }

private:
    std::function<void()> m_cancel;
};

}  // namespace

bool KXProgressBarController::confirmCancel() {
    return runAlert(localized("ConfirmCancel"), localized("WarningCancel"), localized("OK"), localized("Cancel")) ==
           AlertFirstButtonReturn;
}

KXProgressBarController::KXProgressBarController() = default;

KXProgressBarController::~KXProgressBarController() {
    if (m_window)
        m_window->removeEventFilter(this);
}

// The window of the role of the "ProgressBar" interface: the message on top, the bar below it and the
// Cancel button to the bar's right.
void KXProgressBarController::loadWindow() {
    if (m_window)
        return;
    m_window = std::make_unique<ProgressSheetWindow>([this] { cancelFromWindow(); });
    m_window->setObjectName(QStringLiteral("ProgressBar"));
    m_window->setFixedSize(420, 92);
    m_tfTip = new QLabel(m_window.get());
    m_tfTip->setObjectName(QStringLiteral("tfTip"));
    m_tfTip->setGeometry(20, 14, 380, 22);
    m_pb = new QProgressBar(m_window.get());
    m_pb->setObjectName(QStringLiteral("pb"));
    m_pb->setTextVisible(false);
    m_pb->setGeometry(20, 52, 290, 20);
    m_btCancel = new QPushButton(m_window.get());
    m_btCancel->setObjectName(QStringLiteral("btCancel"));
    m_btCancel->setGeometry(320, 46, 80, 32);
    connect(m_btCancel, &QPushButton::clicked, this, &KXProgressBarController::cancelClick);
    m_window->installEventFilter(this);

    m_lock = std::make_unique<std::mutex>();
    m_pause.setPausing(false);
    m_isCancelled.store(false);
    m_window->setWindowTitle(windowTitleForDocumentDisplayName({}));
    m_btCancel->setText(localized("Cancel"));
    const QRect button = m_btCancel->geometry(), bar = m_pb->geometry();
    m_expandableWidth = (button.x() + button.width()) - (bar.x() + bar.width());
}

QDialog* KXProgressBarController::window() {
    loadWindow();
    return m_window.get();
}

void KXProgressBarController::setTip(const QString& tip) {
    loadWindow();
    if (!tip.isNull())
        m_tfTip->setText(tip);
}

QString KXProgressBarController::tip() const {
    return m_tfTip ? m_tfTip->text() : QString();
}

void KXProgressBarController::setIndeterminate(bool indeterminate) {
    loadWindow();
    m_indeterminate = indeterminate;
    if (indeterminate)
        startAnimation();
    else
        stopAnimation();
}

// A busy bar (range 0..0) is how the bar animates without progress values.
void KXProgressBarController::startAnimation() {
    loadWindow();
    if (!m_indeterminate)
        return;
    m_animating = true;
    m_pb->setRange(0, 0);
}

void KXProgressBarController::stopAnimation() {
    m_animating = false;
    if (m_pb) {
        m_pb->setRange(0, 1);
        m_pb->setValue(0);
    }
}

void KXProgressBarController::setPagesDone(int done, int total) {
    loadWindow();
    total = std::max(total, 1);
    done = std::clamp(done, 0, total);
    m_indeterminate = false;
    m_animating = false;
    m_tfTip->setText(localized("RenderingPageOfPages").arg(std::min(done + 1, total)).arg(total));
    m_pb->setRange(0, total);
    m_pb->setValue(done);
}

void KXProgressBarController::setCanCancel(bool canCancel) {
    loadWindow();
    const QRect button = m_btCancel->geometry();
    QRect bar = m_pb->geometry();
    const int right = button.x() + button.width() - (canCancel ? int(m_expandableWidth) : 0);
    bar.setWidth(right - bar.x());
    m_pb->setGeometry(bar);
    m_btCancel->setHidden(!canCancel);
}

void KXProgressBarController::cancelClick() {
    loadWindow();
    m_pause.setPausing(true);
    {
        std::lock_guard<std::mutex> hold(*m_lock);
        const int answer = runAlert(localized("ConfirmCancel"), localized("WarningCancel"), localized("OK"), localized("Cancel"));
        if (answer == AlertFirstButtonReturn) {
            m_isCancelled.store(true);
            kx::NotificationCenter::defaultCenter().post(KXProgressCanceledNotification, this);
        } else if (m_indeterminate) {
            startAnimation();  // the modal alert stopped it
        }
    }
    m_pause.setPausing(false);
}

void KXProgressBarController::cancelFromWindow() {
    // A sheet without Cancel cannot be cancelled, and one cancelled already waits for its work to stop.
    if (!m_btCancel->isHidden() && m_btCancel->isEnabled() && !isCancelled() && !isPausing())
        cancelClick();
}

void KXProgressBarController::showWindow() {
    m_isCancelled.store(false);
}

QString KXProgressBarController::windowTitleForDocumentDisplayName(const QString&) const {
    return kx::Bundle::main().infoValue(QStringLiteral("CFBundleName")).toString();
}

void KXProgressBarController::windowWillClose() {
    stopAnimation();
}

bool KXProgressBarController::eventFilter(QObject* watched, QEvent* event) {
    // The window closes when its owner hides it (a hide of the parent window minimised is no close).
    if (watched == m_window.get() && event->type() == QEvent::Hide && !event->spontaneous())
        windowWillClose();
    return QObject::eventFilter(watched, event);
}
