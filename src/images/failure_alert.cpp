#include "images/failure_alert.h"

#include "images/app_info.h"
#include "platform/foundation/bundle.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

KXFailureAlertPresenter& presenter() {
    static KXFailureAlertPresenter slot;
    return slot;
}

}  // namespace

void showFailureAlert(QWidget* parent, const KXFailureAlert& alert) {
    if (presenter()) {
        presenter()(parent, alert);
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning("%s %s %s", qUtf8Printable(alert.message), qUtf8Printable(alert.informative),
                 qUtf8Printable(alert.details));
        return;
    }
    QMessageBox box(QMessageBox::Warning, bundleName(), alert.message, QMessageBox::NoButton, parent);
    box.setInformativeText(alert.informative);
    // QMessageBox offers the detailed text behind its Show Details button.
    if (!alert.details.isEmpty())
        box.setDetailedText(alert.details);
    QPushButton* ok = box.addButton(kx::Bundle::main().localizedString(QStringLiteral("OK")), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
}

void setFailureAlertPresenter(KXFailureAlertPresenter replacement) {
    presenter() = std::move(replacement);
}
