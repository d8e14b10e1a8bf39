#include "controls/control_accessibility.h"

#include "controls/color_palette.h"
#include "controls/color_well.h"
#include "controls/control_geometry.h"
#include "controls/segmented_control.h"
#include "controls/stepper.h"
#include "controls/tab_bar.h"

#include "platform/foundation/bundle.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QVariant>
#include <QWindow>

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

void nameAfterLabel(QWidget* widget, const QString& label) {
    if (!widget)
        return;
    QString shown;
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label.at(i) == u'&' && i + 1 < label.size())
            ++i;  // "&&" reads as '&'; '&' before a letter marks the mnemonic
        shown.append(label.at(i));
    }
    shown = shown.trimmed();
    if (shown.endsWith(u':'))
        shown.chop(1);
    widget->setAccessibleName(shown);
}

void setButtonReading(QWidget* button, ButtonReading reading) {
    installControlAccessibility();
    if (!button)
        return;
    button->setProperty(kButtonReadingProperty, int(reading));
    // An interface made before the mark would read the widget as before: it goes, and the next query makes
    // the marked one.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(button))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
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

// A left click at a point of a widget, pressed and let go where a person's would be.
void clickWidgetAt(QWidget* widget, const QPointF& point) {
    if (!widget || !widget->isEnabled())
        return;
    const QPointF global = widget->mapToGlobal(point);
    QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// The name of a widget as a listener hears it: its accessible name, else its tip.
QString widgetName(const QWidget* widget) {
    if (!widget)
        return {};
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    return widget->toolTip();
}

// The first of an interface's first `count` children whose rectangle holds the point (screen coordinates).
QAccessibleInterface* partAt(const QAccessibleInterface& parent, int count, int x, int y) {
    for (int i = 0; i < count; ++i)
        if (QAccessibleInterface* part = parent.child(i); part && part->rect().contains(x, y))
            return part;
    return nullptr;
}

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

// ---- segmented control ----

QRectF segmentFrame(const KXSegmentedControl& control, int index) {
    std::vector<double> widths;
    for (int i = 0; i < control.segmentCount(); ++i)
        widths.push_back(control.width(i));
    const SegmentLayout layout = layoutSegments(widths, QRectF(control.rect()));
    return index >= 0 && std::size_t(index) < layout.drawRects.size() ? layout.drawRects[std::size_t(index)]
                                                                      : QRectF();
}

// One segment: a button, checkable unless the control only reports clicks. Its label names it, unless the
// label is a symbol or a lone letter standing for a word (B for bold): then its tip does.
class SegmentPart final : public DrawnPart {
public:
    using DrawnPart::DrawnPart;
    QString text(QAccessible::Text t) const override {
        const auto* c = control();
        if (!c)
            return {};
        if (t == QAccessible::Name) {
            const QString label = c->label(m_index).trimmed();
            const QString tip = c->segmentToolTip(m_index);
            if (!tip.isEmpty() && (!nameSaysSomething(label) || label.size() == 1))
                return tip;
            return label;
        }
        if (t == QAccessible::Description)
            return c->segmentToolTip(m_index) != text(QAccessible::Name) ? c->segmentToolTip(m_index) : QString();
        return {};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state = DrawnPart::state();
        const auto* c = control();
        if (!c)
            return state;
        if (!c->isSegmentEnabled(m_index))
            state.disabled = true;
        if (c->selectionMode() != KXSegmentedControl::SelectionMode::Momentary) {
            state.checkable = true;
            state.checked = c->isSelected(m_index);
        }
        if (c->selectionMode() == KXSegmentedControl::SelectionMode::SelectOne)
            state.selected = c->isSelected(m_index);
        return state;
    }
    QStringList actionNames() const override {
        const auto* c = control();
        if (c && c->selectionMode() == KXSegmentedControl::SelectionMode::SelectAny)
            return {pressAction(), toggleAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override {
        if ((name == pressAction() || name == toggleAction()) && control() && control()->isSegmentEnabled(m_index))
            clickWidgetAt(control(), partRect().center());
    }

private:
    KXSegmentedControl* control() const { return static_cast<KXSegmentedControl*>(m_owner.data()); }
    int partCount() const override { return control() ? control()->segmentCount() : 0; }
    QRectF partRect() const override { return control() ? segmentFrame(*control(), m_index) : QRectF(); }
};

class SegmentedControlInterface final : public QAccessibleWidget, private PartsOwner {
public:
    explicit SegmentedControlInterface(KXSegmentedControl* control)
        : QAccessibleWidget(control, QAccessible::Grouping) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return widgetName(widget());
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return control()->segmentCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        return part(index, [&] { return new SegmentPart(control(), index); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return indexOfPart(child); }
    QAccessibleInterface* childAt(int x, int y) const override { return partAt(*this, childCount(), x, y); }

private:
    KXSegmentedControl* control() const { return static_cast<KXSegmentedControl*>(widget()); }
};

// ---- stepper ----

// The up or down arrow of a stepper: a button that steps the value once.
class StepperArrowPart final : public DrawnPart {
public:
    using DrawnPart::DrawnPart;
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name)
            return {};
        return m_index == 0 ? localized(QStringLiteral("Increase")) : localized(QStringLiteral("Decrease"));
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state = DrawnPart::state();
        if (const auto* s = stepper()) {
            if ((m_index == 0 && s->value() >= s->maximum()) || (m_index == 1 && s->value() <= s->minimum()))
                state.disabled = true;
        }
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && stepper() && stepper()->isEnabled())
            stepper()->stepBy(m_index == 0 ? 1 : -1);
    }

private:
    KXStepper* stepper() const { return static_cast<KXStepper*>(m_owner.data()); }
    int partCount() const override { return 2; }
    QRectF partRect() const override {
        if (!m_owner)
            return {};
        const QRectF all(m_owner->rect());
        const double half = all.height() / 2;
        return m_index == 0 ? QRectF(all.left(), all.top(), all.width(), half)
                            : QRectF(all.left(), all.top() + half, all.width(), half);
    }
};

class StepperInterface final : public QAccessibleWidget,
                               public QAccessibleValueInterface,
                               private PartsOwner {
public:
    explicit StepperInterface(KXStepper* stepper) : QAccessibleWidget(stepper, QAccessible::SpinBox) {
        addControllingSignal(QStringLiteral("valueChanged(double)"));
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return widgetName(widget());
        if (t == QAccessible::Value)
            return QString::number(stepper()->value());
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return stepper()->value(); }
    // A value set by an assistive technology counts as the person's step: the stepper reports it.
    void setCurrentValue(const QVariant& value) override {
        if (!stepper()->isEnabled())
            return;
        const double before = stepper()->value();
        stepper()->setValue(value.toDouble());
        if (stepper()->value() != before)
            emit stepper()->activated();
    }
    QVariant maximumValue() const override { return stepper()->maximum(); }
    QVariant minimumValue() const override { return stepper()->minimum(); }
    QVariant minimumStepSize() const override { return stepper()->increment(); }

    QStringList actionNames() const override {
        return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == increaseAction() || name == decreaseAction()) {
            if (stepper()->isEnabled())
                stepper()->stepBy(name == increaseAction() ? 1 : -1);
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    int childCount() const override { return 2; }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= 2)
            return nullptr;
        return part(index, [&] { return new StepperArrowPart(stepper(), index); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return indexOfPart(child); }
    QAccessibleInterface* childAt(int x, int y) const override { return partAt(*this, 2, x, y); }

private:
    KXStepper* stepper() const { return static_cast<KXStepper*>(widget()); }
};

// ---- colour well ----

QString colorName(const QColor& color) {
    return color.alpha() == 255 ? color.name(QColor::HexRgb) : color.name(QColor::HexArgb);
}

// The well's two parts: the colour field that opens the swatches and the button that opens the colour window.
class ColorWellPart final : public DrawnPart {
public:
    using DrawnPart::DrawnPart;
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name)
            return {};
        return m_index == 0 ? localized(QStringLiteral("Color Swatches")) : localized(QStringLiteral("Show Colors"));
    }
    QAccessible::Role role() const override { return m_index == 0 ? QAccessible::ButtonDropDown : QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state = DrawnPart::state();
        if (const auto* w = well()) {
            if (!w->isWellEnabled())
                state.disabled = true;
            if (m_index == 0) {
                state.hasPopup = true;
                state.expanded = w->popupWindowIsVisible();
                state.collapsed = !state.expanded;
            } else {
                state.checkable = true;
                state.checked = w->isBindingToColorPanel();
            }
        }
        return state;
    }
    QStringList actionNames() const override {
        return m_index == 0 ? QStringList{pressAction(), showMenuAction()} : QStringList{pressAction()};
    }
    void doAction(const QString& name) override {
        if ((name == pressAction() || name == showMenuAction()) && well() && well()->isWellEnabled())
            clickWidgetAt(well(), partRect().center());
    }

private:
    KXColorWell* well() const { return static_cast<KXColorWell*>(m_owner.data()); }
    int partCount() const override { return 2; }
    QRectF partRect() const override {
        if (!m_owner)
            return {};
        const QRect button = colorWellButtonRect(m_owner->size());
        if (m_index == 1)
            return QRectF(button);
        return QRectF(0, 0, button.left(), m_owner->height());
    }
};

class ColorWellInterface final : public QAccessibleWidget, private PartsOwner {
public:
    explicit ColorWellInterface(KXColorWell* well) : QAccessibleWidget(well, QAccessible::ColorChooser) {
        addControllingSignal(QStringLiteral("colorChanged(QColor)"));
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return widgetName(widget());
        if (t == QAccessible::Value)
            return colorName(well()->color());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (!well()->isWellEnabled())
            state.disabled = true;
        state.hasPopup = true;
        return state;
    }
    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() || name == showMenuAction())
            child(0)->actionInterface()->doAction(pressAction());
    }
    int childCount() const override { return 2; }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= 2)
            return nullptr;
        return part(index, [&] { return new ColorWellPart(well(), index); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return indexOfPart(child); }
    QAccessibleInterface* childAt(int x, int y) const override { return partAt(*this, 2, x, y); }

private:
    KXColorWell* well() const { return static_cast<KXColorWell*>(widget()); }
};

// One swatch of the balloon: a button named by its colour that gives the colour to the well.
class SwatchPart final : public DrawnPart {
public:
    using DrawnPart::DrawnPart;
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !matrix())
            return {};
        return colorName(matrix()->colors()[std::size_t(m_index)]);
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && matrix())
            clickAtSwatch();
    }

private:
    void clickAtSwatch() {
        // A press on a swatch hands its colour to the well.
        const QPointF at = partRect().center();
        QMouseEvent press(QEvent::MouseButtonPress, at, matrix()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(matrix(), &press);
    }
    KXColorSwatchMatrix* matrix() const { return static_cast<KXColorSwatchMatrix*>(m_owner.data()); }
    int partCount() const override { return matrix() ? int(matrix()->colors().size()) : 0; }
    QRectF partRect() const override {
        const auto* m = matrix();
        if (!m || m->columns() <= 0)
            return {};
        const int rows = (partCount() + m->columns() - 1) / m->columns();
        const double w = double(m->width()) / m->columns();
        const double h = rows > 0 ? double(m->height()) / rows : 0;
        return QRectF((m_index % m->columns()) * w, (m_index / m->columns()) * h, w, h);
    }
};

class SwatchMatrixInterface final : public QAccessibleWidget, private PartsOwner {
public:
    explicit SwatchMatrixInterface(KXColorSwatchMatrix* matrix) : QAccessibleWidget(matrix, QAccessible::Grouping) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return localized(QStringLiteral("Color Swatches"));
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return int(matrix()->colors().size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        return part(index, [&] { return new SwatchPart(matrix(), index); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return indexOfPart(child); }

private:
    KXColorSwatchMatrix* matrix() const { return static_cast<KXColorSwatchMatrix*>(widget()); }
};

// ---- tab bar ----

class TabButtonInterface final : public QAccessibleWidget {
public:
    explicit TabButtonInterface(KXTabButton* button) : QAccessibleWidget(button, QAccessible::PageTab) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = widgetName(widget());
            return name.isEmpty() ? button()->title() : name;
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

// A pop-up that chooses one of a list, named after what it chooses: the platform's own reading names it by
// the choice it shows, which says nothing of its purpose. Its value is that choice; its list is its child
// while it is open.
class NamedPopUpInterface final : public QAccessibleWidget {
public:
    explicit NamedPopUpInterface(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return combo()->accessibleName();
        if (t == QAccessible::Value)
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

QAccessibleInterface* controlInterface(const QString& key, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (key == QLatin1String(KXSegmentedControl::staticMetaObject.className()))
        return new SegmentedControlInterface(static_cast<KXSegmentedControl*>(object));
    if (key == QLatin1String(KXStepper::staticMetaObject.className()))
        return new StepperInterface(static_cast<KXStepper*>(object));
    if (key == QLatin1String(KXColorWell::staticMetaObject.className()))
        return new ColorWellInterface(static_cast<KXColorWell*>(object));
    if (key == QLatin1String(KXColorSwatchMatrix::staticMetaObject.className()))
        return new SwatchMatrixInterface(static_cast<KXColorSwatchMatrix*>(object));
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
    if (auto* combo = qobject_cast<QComboBox*>(object);
        combo && !combo->isEditable() && !combo->accessibleName().isEmpty())
        return new NamedPopUpInterface(combo);
    if (auto* widget = static_cast<QWidget*>(object); OwnWindowInterface::reads(widget))
        return new OwnWindowInterface(widget);
    return nullptr;
}

}  // namespace

void installControlAccessibility() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&controlInterface); });
}

}  // namespace kx::controls
