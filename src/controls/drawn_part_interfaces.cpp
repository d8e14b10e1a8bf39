// The accessible interfaces of the controls whose parts are drawn: the segmented control and its segments,
// the stepper and its arrows, the colour well with its two parts and the balloon's swatches.
#include "controls/drawn_parts.h"

#include "controls/color_names.h"
#include "controls/color_palette.h"
#include "controls/color_well.h"
#include "controls/control_accessibility.h"
#include "controls/control_geometry.h"
#include "controls/segmented_control.h"
#include "controls/stepper.h"

#include "platform/foundation/bundle.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QMouseEvent>
#include <QVariant>

namespace kx::controls::drawn {

namespace {

// ---- segmented control ----

QRectF segmentFrame(const KXSegmentedControl& control, int index) {
    // The layout is rebuilt from the control's current widths on each call; a width of 0 takes an
    // equal share. Example: 3 segments of width 0 in a 100-point control get a share of (100 - 6)
    // / 3 = 31.33, so the drawn frames are 34.33, 34.33 and 31.33 wide and add up to 100. An index
    // outside the segments gives an empty rectangle.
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
    // Example: label "B" with tip "Bold" gives the name "Bold"; label "Left" with tip "Align left"
    // keeps the name "Left".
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
        // The tip becomes the description only when it is not already the name, so a tip used as
        // the name is not read twice.
        if (t == QAccessible::Description)
            return c->segmentToolTip(m_index) != text(QAccessible::Name) ? c->segmentToolTip(m_index) : QString();
        return {};
    }
    // One of several to choose reads as a radio button; one that switches on and off, or only acts, as a
    // button (checkable for the former).
    QAccessible::Role role() const override {
        const auto* c = control();
        return c && c->selectionMode() == KXSegmentedControl::SelectionMode::SelectOne ? QAccessible::RadioButton
                                                                                     : QAccessible::Button;
    }
    QAccessible::State state() const override {
        QAccessible::State state = DrawnPart::state();
        const auto* c = control();
        if (!c)
            return state;
        // Only the key segment reads as focused, and only while the control itself has focus.
        state.focusable = true;
        state.focused = c->hasFocus() && c->keySegment() == m_index;
        if (!c->isSegmentEnabled(m_index))
            state.disabled = true;
        // Momentary segments are never checkable. Segments in the other two modes report checked,
        // and SelectOne segments also report selected.
        if (c->selectionMode() != KXSegmentedControl::SelectionMode::Momentary) {
            state.checkable = true;
            state.checked = c->isSelected(m_index);
        }
        if (c->selectionMode() == KXSegmentedControl::SelectionMode::SelectOne)
            state.selected = c->isSelected(m_index);
        return state;
    }
    // Only SelectAny offers toggle, and doAction treats it the same as press.
    QStringList actionNames() const override {
        const auto* c = control();
        if (c && c->selectionMode() == KXSegmentedControl::SelectionMode::SelectAny)
            return {pressAction(), toggleAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override {
        // Both actions come to one click at the centre of the segment's frame, and only on an
        // enabled segment.
        if ((name == pressAction() || name == toggleAction()) && control() && control()->isSegmentEnabled(m_index))
            clickWidgetAt(control(), partRect().center());
    }

private:
    // Null once the owner is gone, which is why each method checks control() before using it.
    KXSegmentedControl* control() const { return static_cast<KXSegmentedControl*>(m_owner.data()); }
    int partCount() const override { return control() ? control()->segmentCount() : 0; }
    QRectF partRect() const override { return control() ? segmentFrame(*control(), m_index) : QRectF(); }
};

// The interface of the control as a whole. Its children are SegmentParts, and child() hands part()
// a factory that builds the one for the requested index.
class SegmentedControlInterface final : public QAccessibleWidget, private PartsOwner {
public:
    // A strip of buttons that belong together, named by what they set.
    explicit SegmentedControlInterface(KXSegmentedControl* control) : QAccessibleWidget(control, QAccessible::ToolBar) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return widgetName(widget());
        return QAccessibleWidget::text(t);
    }
    // Counted from the control on each call, so a change in the number of segments shows at once.
    int childCount() const override { return control()->segmentCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        return part(index, [&] { return new SegmentPart(control(), index); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return indexOfPart(child); }
    QAccessibleInterface* childAt(int x, int y) const override { return partAt(*this, childCount(), x, y); }
    // Null while the control is unfocused. A key segment outside the range also gives null,
    // through child()'s bounds check.
    QAccessibleInterface* focusChild() const override {
        return control()->hasFocus() ? child(control()->keySegment()) : nullptr;
    }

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
        // Index 0 is the upper arrow (Increase) and index 1 the lower one (Decrease), matching
        // partRect's halves.
        return m_index == 0 ? localized(QStringLiteral("Increase")) : localized(QStringLiteral("Decrease"));
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state = DrawnPart::state();
        if (const auto* s = stepper()) {
            // An arrow is disabled at its bound. Example: with minimum 0, maximum 10 and value 10,
            // Increase is disabled and Decrease is not.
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
        // The stepper is split into two equal halves. Example: 20 points high gives the upper
        // arrow y 0 to 10 and the lower arrow y 10 to 20.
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
        // Ties the interface to the stepper's valueChanged(double) signal.
        addControllingSignal(QStringLiteral("valueChanged(double)"));
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return widgetName(widget());
        // The value is read out in the form the stepper shows it, as is currentValue.
        if (t == QAccessible::Value)
            return stepper()->shownText();
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QVariant currentValue() const override { return stepper()->shownValue(); }
    // A value set by an assistive technology counts as the person's step: the stepper reports it.
    void setCurrentValue(const QVariant& value) override {
        if (!stepper()->isEnabled())
            return;
        // activated is emitted only when the value actually moved. Setting the value it already
        // has reports nothing.
        const double before = stepper()->value();
        stepper()->setValue(value.toDouble());
        if (stepper()->value() != before)
            emit stepper()->activated();
    }
    QVariant maximumValue() const override { return stepper()->maximum(); }
    QVariant minimumValue() const override { return stepper()->minimum(); }
    QVariant minimumStepSize() const override { return stepper()->increment(); }

    QStringList actionNames() const override {
        // The two stepping actions come before the widget's own actions; doAction handles them and
        // passes any other name to the base.
        return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == increaseAction() || name == decreaseAction()) {
            if (stepper()->isEnabled())
                stepper()->stepBy(name == increaseAction() ? 1 : -1);
            // A stepping action on a disabled stepper is dropped here rather than passed on to the
            // base.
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
    // Opaque colours give #rrggbb; any other alpha adds it in front, so QColor(255, 0, 0, 128)
    // gives "#80ff0000".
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
    // Part 0 is the colour field that opens the swatches, so it reads as a drop-down button; part
    // 1 is a plain button.
    QAccessible::Role role() const override { return m_index == 0 ? QAccessible::ButtonDropDown : QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state = DrawnPart::state();
        if (const auto* w = well()) {
            if (!w->isWellEnabled())
                state.disabled = true;
            // The field reports its popup as expanded while the popup window is visible and
            // collapsed otherwise. The button is checkable, and checked while the well is bound to
            // the colour panel.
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
        // The button's rectangle comes from the well's size, and the field takes everything to its
        // left at full height. Example: in a well 60 x 24 whose button starts at x 40, the field
        // is (0, 0, 40, 24).
        const QRect button = colorWellButtonRect(m_owner->size());
        if (m_index == 1)
            return QRectF(button);
        return QRectF(0, 0, button.left(), m_owner->height());
    }
};

class ColorWellInterface final : public QAccessibleWidget, private PartsOwner {
public:
    explicit ColorWellInterface(KXColorWell* well) : QAccessibleWidget(well, QAccessible::ColorChooser) {
        // Ties the interface to the well's colorChanged(QColor) signal.
        addControllingSignal(QStringLiteral("colorChanged(QColor)"));
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return widgetName(widget());
        // The colour in words and as its code; the desktop's bridge passes on the description, not a value
        // that is no number.
        if (t == QAccessible::Value || t == QAccessible::Description)
            return describedColorValue(well()->color());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (!well()->isWellEnabled())
            state.disabled = true;
        // The well always reports a popup, whether it is enabled or not.
        state.hasPopup = true;
        return state;
    }
    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }
    void doAction(const QString& name) override {
        // Both actions press child 0, the colour field, so they go through that part's own enabled
        // check.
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
        // Empty when the matrix is gone or the part is not valid, before the index is used to read
        // the colour list.
        if (!matrix() || !isValid())
            return {};
        // Named in words; the code tells apart swatches that the words do not.
        const QColor color = matrix()->colors()[std::size_t(m_index)];
        if (t == QAccessible::Name)
            return describedColorName(color);
        if (t == QAccessible::Description)
            return colorName(color);
        return {};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state = DrawnPart::state();
        state.focusable = true;
        // Only the key swatch reads as focused, and only while the matrix has focus.
        state.focused = matrix() && matrix()->hasFocus() && matrix()->keySwatch() == m_index;
        return state;
    }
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
        // No columns would mean dividing by zero, so the rectangle stays empty.
        if (!m || m->columns() <= 0)
            return {};
        // The swatches fill the grid row by row, and the row count is rounded up. Example: 10
        // colours in 4 columns on an 80 x 30 matrix give 3 rows of 20 x 10 cells, and index 5 sits
        // at column 1, row 1: (20, 10, 20, 10).
        const int rows = (partCount() + m->columns() - 1) / m->columns();
        const double w = double(m->width()) / m->columns();
        // Without colours there are no rows, and the height is 0 instead of a division by zero.
        const double h = rows > 0 ? double(m->height()) / rows : 0;
        return QRectF((m_index % m->columns()) * w, (m_index / m->columns()) * h, w, h);
    }
};

class SwatchMatrixInterface final : public QAccessibleWidget, private PartsOwner {
public:
    // Buttons the arrows move between and Tab leaves, as on a tool bar: read as one, so that the widget that
    // holds the focus has a role a listener knows (a plain group reads as a panel).
    explicit SwatchMatrixInterface(KXColorSwatchMatrix* matrix) : QAccessibleWidget(matrix, QAccessible::ToolBar) {}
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
    QAccessibleInterface* childAt(int x, int y) const override { return partAt(*this, childCount(), x, y); }
    QAccessibleInterface* focusChild() const override {
        // Null while the matrix is unfocused; an out-of-range key swatch also gives null through
        // child().
        return matrix()->hasFocus() ? child(matrix()->keySwatch()) : nullptr;
    }

private:
    KXColorSwatchMatrix* matrix() const { return static_cast<KXColorSwatchMatrix*>(widget()); }
};


}  // namespace

// Chooses an interface from the class name in `key`, matched against each of the four classes'
// meta-object names, and casts the object to the class the key names. A null object, one that is
// no widget, or any other key gives null.
QAccessibleInterface* drawnControlInterface(const QString& key, QObject* object) {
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
    return nullptr;
}

}  // namespace kx::controls::drawn
