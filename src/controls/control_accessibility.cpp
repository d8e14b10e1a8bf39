#include "controls/control_accessibility.h"

#include "controls/drawn_parts.h"
#include "controls/item_view_focus.h"

#include "controls/color_palette.h"
#include "controls/color_well.h"
#include "controls/control_geometry.h"
#include "controls/segmented_control.h"
#include "controls/slider_stepper.h"
#include "controls/stepper.h"
#include "controls/tab_bar.h"
#include "controls/untold_changes.h"

#include "platform/foundation/bundle.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QSlider>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace kx::controls {

bool nameSaysSomething(const QString& name) {
    for (const QChar c : name)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

namespace {

// A label's text as a listener hears it: without its mnemonic marker and its closing colon.
QString labelReading(const QString& label) {
    QString shown;
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label.at(i) == u'&' && i + 1 < label.size())
            ++i;  // "&&" reads as '&'; '&' before a letter marks the mnemonic
        shown.append(label.at(i));
    }
    shown = shown.trimmed();
    if (shown.endsWith(u':'))
        shown.chop(1);
    return shown.trimmed();
}

}  // namespace

void forgetControlInterface(QWidget* widget) {
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void nameAfterLabel(QWidget* widget, const QString& label) {
    if (widget)
        widget->setAccessibleName(labelReading(label));
}

QString buddyLabelText(const QWidget* widget) {
    const QWidget* parent = widget ? widget->parentWidget() : nullptr;
    if (!parent)
        return {};
    for (const QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->buddy() == widget)
            return labelReading(label->text());
    return {};
}

void announcePartFocus(QWidget* owner, int part) {
    if (!QAccessible::isActive() || !owner || !owner->hasFocus() || part < 0)
        return;
    QAccessibleEvent event(owner, QAccessible::Focus);
    event.setChild(part);
    QAccessible::updateAccessibility(&event);
}

void announcePartChecked(QWidget* owner, int part) {
    if (!QAccessible::isActive() || !owner || part < 0)
        return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(owner, changed);
    event.setChild(part);
    QAccessible::updateAccessibility(&event);
}

void announceValueChange(QWidget* control, const QVariant& value) {
    if (!QAccessible::isActive() || !control)
        return;
    QAccessibleValueChangeEvent event(control, value);
    QAccessible::updateAccessibility(&event);
}

void announceDescriptionChange(QWidget* control) {
    if (!QAccessible::isActive() || !control)
        return;
    QAccessibleEvent event(control, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void setButtonReading(QWidget* button, ButtonReading reading) {
    installControlAccessibility();
    if (!button)
        return;
    button->setProperty(kButtonReadingProperty, int(reading));
    // An interface made before the mark would read the widget as before.
    forgetControlInterface(button);
}

void readFileDialogAsOurs(QWidget* dialog) {
    if (!dialog)
        return;
    const std::pair<const char*, const char*> labelled[] = {{"lookInLabel", "lookInCombo"},
                                                            {"fileTypeLabel", "fileTypeCombo"}};
    for (const auto& [labelName, choiceName] : labelled) {
        auto* label = dialog->findChild<QLabel*>(QLatin1String(labelName));
        auto* choice = dialog->findChild<QWidget*>(QLatin1String(choiceName));
        if (label && choice && !label->buddy())
            label->setBuddy(choice);
    }
    for (QCompleter* completer : dialog->findChildren<QCompleter*>())
        if (!dynamic_cast<FocusHeardView<QListView>*>(completer->popup()))
            completer->setPopup(new FocusHeardView<QListView>);
}

void nameListsAfterWindow(QWidget* window) {
    if (!window || window->windowTitle().isEmpty())
        return;
    for (QAbstractItemView* list : window->findChildren<QAbstractItemView*>())
        if (list->accessibleName().isEmpty() && list->window() == window)
            list->setAccessibleName(window->windowTitle());
}

void nameControlsAfterTheirLabels(QWidget* form) {
    if (!form)
        return;
    for (QWidget* control : form->findChildren<QWidget*>()) {
        const bool named = qobject_cast<QAbstractSlider*>(control) || qobject_cast<QLineEdit*>(control) ||
                           qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<KXStepper*>(control) ||
                           qobject_cast<KXColorWell*>(control);
        if (!named || !control->accessibleName().isEmpty() || !control->parentWidget() ||
            qobject_cast<QAbstractSpinBox*>(control->parentWidget()))
            continue;
        const QRect place = control->geometry();
        QLabel* nearest = nullptr;
        for (QLabel* label : control->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            const QRect title = label->geometry();
            const int middle = title.center().y();
            if (label->text().isEmpty() || title.right() > place.left() + 2 || middle < place.top() ||
                middle > place.bottom())
                continue;
            if (!nearest || title.right() > nearest->geometry().right())
                nearest = label;
        }
        if (!nearest || !nameSaysSomething(nearest->text()))
            continue;
        nameAfterLabel(control, nearest->text());
        if (!nearest->buddy() && qobject_cast<QLineEdit*>(control))
            nearest->setBuddy(control);
    }
}

namespace {

using drawn::clickWidgetAt;
using drawn::widgetName;

// ---- tab bar ----

class TabButtonInterface final : public QAccessibleWidget {
public:
    explicit TabButtonInterface(KXTabButton* button) : QAccessibleWidget(button, QAccessible::PageTab) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = widgetName(widget());
            return name.isEmpty() ? button()->title() : name;
        }
        // A tip that says the title again would be heard twice.
        if (t == QAccessible::Description) {
            const QString description = QAccessibleWidget::text(t);
            return description == text(QAccessible::Name) ? QString() : description;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = button()->isSelected();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && button()->isEnabled() && button()->owner())
            button()->owner()->selectTabButton(button());
    }

private:
    KXTabButton* button() const { return static_cast<KXTabButton*>(widget()); }
};

// ---- buttons read as tabs or section headers ----

class ReadButtonInterface final : public QAccessibleWidget {
public:
    ReadButtonInterface(QAbstractButton* button, ButtonReading reading)
        : QAccessibleWidget(button, roleOf(reading)), m_reading(reading) {
        addControllingSignal(QStringLiteral("toggled(bool)"));
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            QString name = button()->text().trimmed();
            name.remove(u'&');
            return nameSaysSomething(name) ? name : widget()->toolTip();
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (m_reading == ButtonReading::PageTab) {
            state.selectable = true;
            state.selected = button()->isChecked();
        } else if (m_reading == ButtonReading::SectionHeader) {
            state.expandable = true;
            state.expanded = button()->isChecked();
            state.collapsed = !button()->isChecked();
        }
        return state;
    }
    QStringList actionNames() const override {
        return m_reading == ButtonReading::Heading ? QStringList() : QStringList{pressAction()};
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && m_reading != ButtonReading::Heading && button()->isEnabled())
            button()->click();
    }

private:
    static QAccessible::Role roleOf(ButtonReading reading) {
        switch (reading) {
        case ButtonReading::PageTab:
            return QAccessible::PageTab;
        case ButtonReading::Heading:
            return QAccessible::Heading;
        case ButtonReading::SectionHeader:
        case ButtonReading::DrawnButton:
            break;
        }
        return QAccessible::Button;
    }
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    ButtonReading m_reading;
};

// A widget drawn as a button: a press is a click in its middle.
class DrawnButtonInterface final : public QAccessibleWidget {
public:
    explicit DrawnButtonInterface(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return widgetName(widget());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction())
            clickWidgetAt(widget(), QRectF(widget()->rect()).center());
    }
};

constexpr const char* kTellsChoiceProperty = "kxTellsChoice";

// A pop-up that chooses one of a list, named after what it chooses (its accessible name, else the label that
// names it): the platform's own reading names it by the choice it shows, which says nothing of its purpose.
// Its value is that choice, and so is its description, unless it has one of its own: the bridge tells no
// combo box's value, and a listener hears what is chosen ("Size, combo box, A4"), told again at each change.
// Its list is its child while it is open.
class NamedPopUpInterface final : public QAccessibleWidget {
public:
    explicit NamedPopUpInterface(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
        // Interfaces come and go; the pop-up tells its changes once.
        if (!combo->property(kTellsChoiceProperty).toBool()) {
            combo->setProperty(kTellsChoiceProperty, true);
            QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo] {
                if (combo->accessibleDescription().isEmpty())
                    announceDescriptionChange(combo);
            });
        }
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return combo()->accessibleName().isEmpty() ? buddyLabelText(combo()) : combo()->accessibleName();
        if (t == QAccessible::Value)
            return combo()->currentText();
        if (t == QAccessible::Description && combo()->accessibleDescription().isEmpty())
            return combo()->currentText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        state.expandable = true;
        state.expanded = combo()->view() && combo()->view()->isVisible();
        state.collapsed = !state.expanded;
        return state;
    }
    int childCount() const override { return list() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override { return index == 0 ? list() : nullptr; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child == list() ? 0 : -1;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override {
        if ((name == showMenuAction() || name == pressAction()) && combo()->isEnabled())
            combo()->showPopup();
    }

private:
    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
    QAccessibleInterface* list() const {
        QAbstractItemView* view = combo()->view();
        return view && view->isVisible() ? QAccessible::queryAccessibleInterface(view) : nullptr;
    }
};

// A slider paired with a stepper and its number field: it reads as the number the field shows while the
// field holds one, its range as read widened to hold that number. Setting its value moves the setting as its
// keys would (slider_stepper.h).
class FieldSliderInterface final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit FieldSliderInterface(QSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return QString::number(shown());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return shown(); }
    void setCurrentValue(const QVariant& value) override { setPairedValue(slider(), value.toDouble()); }
    QVariant maximumValue() const override { return std::max(double(slider()->maximum()), shown()); }
    QVariant minimumValue() const override { return std::min(double(slider()->minimum()), shown()); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    QSlider* slider() const { return static_cast<QSlider*>(widget()); }
    double shown() const { return pairedValue(slider()); }
};

// A window of the program's own that Qt knows only as a widget (the welcome and preferences windows, the
// popovers): read as a window with its title as its name, as a dialog when it floats above another window
// (a popover, a tool window), so that a reader says what opened rather than an unnamed filler.
class OwnWindowInterface final : public QAccessibleWidget {
public:
    explicit OwnWindowInterface(QWidget* window) : QAccessibleWidget(window, roleOf(window)) {}
    static bool reads(const QWidget* widget) {
        if (!widget->isWindow())
            return false;
        // The first of Qt's classes it derives from is the plain widget: dialogs, main windows and menus have
        // readings of their own.
        for (const QMetaObject* meta = widget->metaObject(); meta; meta = meta->superClass())
            if (meta->className()[0] == 'Q')
                return meta == &QWidget::staticMetaObject;
        return false;
    }

private:
    static QAccessible::Role roleOf(const QWidget* window) {
        const Qt::WindowType type = window->windowType();
        return type == Qt::Tool || type == Qt::Popup || type == Qt::Dialog || type == Qt::Sheet ? QAccessible::Dialog
                                                                                                : QAccessible::Window;
    }
};

// A plain widget that hands the keys to another (a scroll area's viewport, whose focus is the area's): it
// reads as Qt reads it, but never as focused, since the widget it hands them to does; a listener looking
// for the focus would land on a nameless filler inside the field.
class FocusHandingInterface final : public QAccessibleWidget {
public:
    explicit FocusHandingInterface(QWidget* widget) : QAccessibleWidget(widget) {}
    static bool reads(const QWidget* widget) {
        return widget->metaObject() == &QWidget::staticMetaObject && widget->focusProxy() && !widget->isWindow();
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = false;
        return state;
    }
};

QAccessibleInterface* controlInterface(const QString& key, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (QAccessibleInterface* drawnControl = drawn::drawnControlInterface(key, object))
        return drawnControl;
    if (key == QLatin1String(KXTabButton::staticMetaObject.className()))
        return new TabButtonInterface(static_cast<KXTabButton*>(object));
    if (key == QLatin1String(KXTabbar::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::PageTabList);
    // A widget marked to be read another way: asked for its own class first, so the mark decides before Qt's
    // button interface is made.
    if (key != QLatin1String(object->metaObject()->className()))
        return nullptr;
    const int reading = object->property(kButtonReadingProperty).toInt();
    if (auto* button = qobject_cast<QAbstractButton*>(object);
        button && reading >= int(ButtonReading::PageTab) && reading <= int(ButtonReading::Heading))
        return new ReadButtonInterface(button, ButtonReading(reading));
    if (reading == int(ButtonReading::DrawnButton))
        return new DrawnButtonInterface(static_cast<QWidget*>(object));
    if (auto* combo = qobject_cast<QComboBox*>(object); combo && !combo->isEditable())
        return new NamedPopUpInterface(combo);
    if (auto* slider = qobject_cast<QSlider*>(object); slider && pairedStepper(slider))
        return new FieldSliderInterface(slider);
    if (auto* widget = static_cast<QWidget*>(object); OwnWindowInterface::reads(widget))
        return new OwnWindowInterface(widget);
    if (auto* widget = static_cast<QWidget*>(object); FocusHandingInterface::reads(widget))
        return new FocusHandingInterface(widget);
    return nullptr;
}

}  // namespace

void installControlAccessibility() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&controlInterface); });
    tellUntoldNameChanges();
}

}  // namespace kx::controls

