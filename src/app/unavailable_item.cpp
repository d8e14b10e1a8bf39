#include "app/unavailable_item.h"

#include "platform/foundation/bundle.h"

#include <QAction>
#include <QMenu>

namespace {
const char* const kUnavailableProperty = "unavailable";
}  // namespace

void markUnavailable(QAction* action, const QString& reasonKey) {
    if (!action)
        return;
    const QString reason = kx::Bundle::main().localizedString(reasonKey);
    action->setProperty(kUnavailableProperty, true);
    action->setEnabled(false);
    action->setToolTip(reason);
    action->setStatusTip(reason);
    // A menu shows its items' tool tips only when asked to; a disabled item is otherwise silent.
    for (QObject* owner : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(owner))
            menu->setToolTipsVisible(true);
}

bool isMarkedUnavailable(const QAction* action) {
    return action && action->property(kUnavailableProperty).toBool();
}
