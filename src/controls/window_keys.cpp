#include "controls/window_keys.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QWidget>

namespace kx::controls {

void closeWindowOnKeys(QWidget* window, std::function<void()> close) {
    auto* action = new QAction(window);
    action->setObjectName(QStringLiteral("closeWindowKeys"));
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape)};
    keys += QKeySequence::keyBindings(QKeySequence::Close);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, window, [close = std::move(close)] { close(); });
    window->addAction(action);
}

}  // namespace kx::controls
