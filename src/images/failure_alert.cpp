#include "images/failure_alert.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/bundle_info.h"
#include "platform/foundation/desktop.h"

void showFailureAlert(QObject* parent, const KXFailureAlert& failure) {
    kx::Alert alert;
    alert.style = kx::Alert::Style::Warning;
    alert.title = bundleName();
    alert.message = failure.message;
    alert.informative = failure.informative;
    // Offered behind Show Details.
    alert.details = failure.details;
    alert.buttons = {{kx::Bundle::main().localizedString(QStringLiteral("OK")), kx::AlertButton::Role::Accept}};
    alert.defaultButton = 0;
    alert.escapeButton = 0;
    kx::desktop().alert(parent, alert);
}
