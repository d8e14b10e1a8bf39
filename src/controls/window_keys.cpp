#include "controls/window_keys.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QWidget>

namespace kx::controls {

namespace {

void closeOnKeys(QWidget* window, const QList<QKeySequence>& keys, std::function<void()> close) {
    auto* action = new QAction(window);
    action->setObjectName(QStringLiteral("closeWindowKeys"));
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, window, [close = std::move(close)] { close(); });
    window->addAction(action);
}

}  // namespace

void closeWindowOnKeys(QWidget* window, std::function<void()> close) {
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape)};
    keys += QKeySequence::keyBindings(QKeySequence::Close);
    closeOnKeys(window, keys, std::move(close));
}

void closePopoverOnEscape(QWidget* popover, std::function<void()> close) {
    closeOnKeys(popover, {QKeySequence(Qt::Key_Escape)}, std::move(close));
}

}  // namespace kx::controls
