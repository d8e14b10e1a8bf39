#include "controls/keys_home.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <mutex>

namespace kx::controls {

namespace {

constexpr const char* kKeysHomeProperty = "kxKeysHome";

// Sees every widget hidden; sends the keys home when the hidden one holds them.
class KeysHomeWatch final : public QObject {
public:
    explicit KeysHomeWatch(QObject* application) : QObject(application) { application->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt moves the keys on only after the hidden widget has had its hide event.
        if (event->type() != QEvent::Hide || !watched->isWidgetType())
            return false;
        auto* hidden = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        if (!focus || hidden->isWindow() || (focus != hidden && !hidden->isAncestorOf(focus)))
            return false;
        const auto home = hidden->window()->property(kKeysHomeProperty).value<QPointer<QWidget>>();
        if (home && home->isVisible() && home != hidden && !hidden->isAncestorOf(home))
            home->setFocus(Qt::OtherFocusReason);
        return false;
    }
};

}  // namespace

void setKeysHome(QWidget* window, QWidget* home) {
    static std::once_flag once;
    if (!window || !qApp)
        return;
    std::call_once(once, [] { new KeysHomeWatch(qApp); });
    window->setProperty(kKeysHomeProperty, QVariant::fromValue(QPointer<QWidget>(home)));
}

}  // namespace kx::controls
