#include "controls/untold_changes.h"

#include "controls/control_accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <mutex>
#include <vector>

namespace kx::controls {

namespace {

// Whether the widget reads as the label whose buddy it is: it has no name of its own.
bool namedByItsLabel(const QWidget* widget) {
    return widget->accessibleName().isEmpty() && !widget->isWindow() && !buddyLabelText(widget).isEmpty();
}

class UntoldNameChanges final : public QObject {
public:
    explicit UntoldNameChanges(QObject* application) : QObject(application) {
        m_flush.setSingleShot(true);
        m_flush.setInterval(0);
        connect(&m_flush, &QTimer::timeout, this, &UntoldNameChanges::tellPending);
        application->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::WindowTitleChange && type != QEvent::ModifiedChange)
            return false;
        if (!watched->isWidgetType() || !QAccessible::isActive())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (type != QEvent::Show) {
            if (widget->isWindow())
                tellLater(widget);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A label shown after the control it names: the control's name is there only now.
            if (QWidget* buddy = label->buddy(); buddy && namedByItsLabel(buddy))
                tellLater(buddy);
        } else if (namedByItsLabel(widget)) {
            tellLater(widget);
        }
        return false;
    }

private:
    // Told once the events under way are handled: the window's own showing first, and a control shown with
    // its label only once.
    void tellLater(QWidget* widget) {
        if (std::find(m_pending.begin(), m_pending.end(), widget) == m_pending.end())
            m_pending.emplace_back(widget);
        m_flush.start();
    }

    void tellPending() {
        const std::vector<QPointer<QWidget>> pending = std::move(m_pending);
        m_pending.clear();
        for (const QPointer<QWidget>& widget : pending) {
            if (!widget || !QAccessible::isActive())
                continue;
            QAccessibleEvent told(widget.data(), QAccessible::NameChanged);
            QAccessible::updateAccessibility(&told);
        }
    }

    std::vector<QPointer<QWidget>> m_pending;
    QTimer m_flush;
};

}  // namespace

void tellUntoldNameChanges() {
    static std::once_flag once;
    if (!qApp)
        return;
    std::call_once(once, [] { new UntoldNameChanges(qApp); });
}

}  // namespace kx::controls
