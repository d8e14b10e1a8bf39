// The pieces the controls' accessible interfaces are built from: a part drawn inside a widget (a segment,
// an arrow, a swatch) read as an object of its own with a rectangle and actions, the registry that keeps each
// part for its widget's life, and the interfaces of the controls whose parts are drawn. Used by the control
// accessibility factory only.
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <vector>

namespace kx::controls::drawn {

// A left click at a point of a widget, pressed and let go where a person's would be.
void clickWidgetAt(QWidget* widget, const QPointF& point);
// The name of a widget as a listener hears it: its accessible name, else the label that names it (its buddy),
// else its tip.
QString widgetName(const QWidget* widget);
// The first of an interface's first `count` children whose rectangle holds the point (screen coordinates).
QAccessibleInterface* partAt(const QAccessibleInterface& parent, int count, int x, int y);

// The interface of a segmented control, stepper, colour well or swatch matrix for the factory's key; null
// for any other.
QAccessibleInterface* drawnControlInterface(const QString& key, QObject* object);

// One part drawn inside a widget: no object of its own, a rectangle of the widget and actions. The widget's
// interface owns its parts' registrations and lets them go with it.
class DrawnPart : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    DrawnPart(QWidget* owner, int index) : m_owner(owner), m_index(index) {}

    bool isValid() const override { return m_owner && m_index < partCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_owner ? m_owner->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_owner.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!m_owner)
            return {};
        const QRect local = partRect().toAlignedRect();
        return QRect(m_owner->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!m_owner || !m_owner->isEnabled())
            state.disabled = true;
        if (m_owner && !m_owner->isVisible())
            state.invisible = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QString localizedActionDescription(const QString& name) const override {
        return QAccessibleActionInterface::localizedActionDescription(name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    virtual int partCount() const = 0;
    // The part's rectangle in the owner's coordinates.
    virtual QRectF partRect() const = 0;

    QPointer<QWidget> m_owner;
    int m_index;
};

// The interface of a widget whose parts are drawn: registers a part the first time it is asked for and keeps
// it for the widget's life, so that a listener sees the same part each time.
class PartsOwner {
public:
    virtual ~PartsOwner() {
        for (const QAccessible::Id id : m_ids)
            QAccessible::deleteAccessibleInterface(id);
    }

protected:
    QAccessibleInterface* part(int index, const std::function<QAccessibleInterface*()>& make) const {
        if (index < 0)
            return nullptr;
        while (int(m_ids.size()) <= index)
            m_ids.push_back(0);
        if (!m_ids[std::size_t(index)])
            m_ids[std::size_t(index)] = QAccessible::registerAccessibleInterface(make());
        return QAccessible::accessibleInterface(m_ids[std::size_t(index)]);
    }
    int indexOfPart(const QAccessibleInterface* child) const {
        for (std::size_t i = 0; i < m_ids.size(); ++i)
            if (m_ids[i] && QAccessible::accessibleInterface(m_ids[i]) == child)
                return int(i);
        return -1;
    }

private:
    mutable std::vector<QAccessible::Id> m_ids;
};

}  // namespace kx::controls::drawn
