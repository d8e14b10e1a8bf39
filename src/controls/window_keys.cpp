/*
 * Adds key handling to existing widgets without subclassing them. Closing keys become a
 * window-wide action owned by the window, and choosing keys become an event filter owned by the
 * list, so each goes when its widget does.
 */
#include "controls/window_keys.h"

#include <QAbstractItemView>
#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QList>
#include <QWidget>

namespace kx::controls {

namespace {

// A window-wide shortcut context makes the keys fire whichever child has the focus; the action, a
// child of the window, is deleted with it.
void closeOnKeys(QWidget* window, const QList<QKeySequence>& keys, std::function<void()> close) {
    auto* action = new QAction(window);
    action->setObjectName(QStringLiteral("closeWindowKeys"));
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, window, [close = std::move(close)] { close(); });
    window->addAction(action);
}

// Takes Return, Enter and Space before the list's own handling: a list would select with Space and only
// report Return as an activation.
class ChoosingKeys final : public QObject {
public:
    ChoosingKeys(QAbstractItemView* list, std::function<void(const QModelIndex&)> choose)
        : QObject(list), m_list(list), m_choose(std::move(choose)) {
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_list || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool choosing = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
        // Only an unmodified key chooses; the keypad modifier is let through because Enter on the
        // keypad carries it.
        if (!choosing || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        if (const QModelIndex current = m_list->currentIndex(); current.isValid() && m_choose)
            m_choose(current);
        // The key is eaten even with no current item, so the list never selects with Space or acts
        // on Return itself.
        return true;
    }

private:
    QAbstractItemView* m_list;
    std::function<void(const QModelIndex&)> m_choose;
};

}  // namespace

void closeWindowOnKeys(QWidget* window, std::function<void()> close) {
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape)};
    // Escape, plus whatever the platform binds to Close; a platform with no such binding still has
    // Escape.
    keys += QKeySequence::keyBindings(QKeySequence::Close);
    closeOnKeys(window, keys, std::move(close));
}

void closePopoverOnEscape(QWidget* popover, std::function<void()> close) {
    closeOnKeys(popover, {QKeySequence(Qt::Key_Escape)}, std::move(close));
}

void chooseOnKeys(QAbstractItemView* list, std::function<void(const QModelIndex& item)> choose) {
    if (list)
        new ChoosingKeys(list, std::move(choose));
}

}  // namespace kx::controls
