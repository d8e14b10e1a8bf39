#include "library/template_alerts.h"

#include "images/failure_alert.h"
#include "platform/foundation/desktop.h"

#include <QWidget>

namespace kx::templates {

int runAlert(QWidget* parent, const QString& message, const QString& informative, const QStringList& buttons) {
    // An alert with nothing to choose tells of something that could not be done.
    if (buttons.size() <= 1) {
        showFailureAlert(parent, {message, informative, QString()});
        return 0;
    }
    kx::Alert alert;
    alert.style = kx::Alert::Style::Information;
    alert.message = message;
    alert.informative = informative;
    for (qsizetype i = 0; i < buttons.size(); ++i)
        alert.buttons.push_back({buttons[i], i == 0 ? kx::AlertButton::Role::Accept : kx::AlertButton::Role::Reject});
    return kx::desktop().alert(parent, alert).button;
}

}  // namespace kx::templates
