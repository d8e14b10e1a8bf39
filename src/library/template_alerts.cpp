#include "library/template_alerts.h"

#include "images/app_info.h"
#include "images/failure_alert.h"
#include "platform/foundation/bundle.h"

#include <QMessageBox>
#include <QPushButton>

namespace kx::templates {

namespace {

AlertRunner& alertRunnerSlot() {
    static AlertRunner runner;
    return runner;
}

int runMessageBox(QWidget* parent, const QString& message, const QString& informative, const QStringList& buttons) {
    // An alert with nothing to choose tells of something that could not be done.
    if (buttons.size() <= 1) {
        showFailureAlert(parent, {message, informative, QString()});
        return 0;
    }
    QMessageBox box(QMessageBox::Information, bundleName(), message, QMessageBox::NoButton, parent);
    box.setInformativeText(informative);
    std::vector<QAbstractButton*> added;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        QPushButton* button = box.addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (i == 0)
            box.setDefaultButton(button);
        added.push_back(button);
    }
    box.exec();
    const auto it = std::find(added.begin(), added.end(), box.clickedButton());
    return it == added.end() ? -1 : int(it - added.begin());
}

}  // namespace

void setAlertRunner(AlertRunner runner) {
    alertRunnerSlot() = std::move(runner);
}

int runAlert(QWidget* parent, const QString& message, const QString& informative, const QStringList& buttons) {
    if (alertRunnerSlot())
        return alertRunnerSlot()(parent, message, informative, buttons);
    return runMessageBox(parent, message, informative, buttons);
}

}  // namespace kx::templates
