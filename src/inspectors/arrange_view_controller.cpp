/*
 * Builds the arrange inspector by hand at fixed pixel positions and keeps it in step with one
 * object: updateUI copies the object's lock, wrap, position, size and rotation into the controls,
 * and each control's handler writes its value back through the arrangement helpers inside one page
 * undo step, then posts KXExitObjectMode. A property notification from the object calls updateUI
 * again; m_needsUpdateUI is cleared while rotation is applied so the controls being set are not
 * rewritten meanwhile. Width and height proportions follow a shared user default, toggled by the
 * chain button and observed for its icon.
 */
#include "inspectors/arrange_view_controller.h"

#include "canvas/canvas_view.h"
#include "page_layers/graph_layer.h"
#include "controls/slider_stepper.h"
#include "controls/control_images.h"
#include "controls/control_style.h"
#include "controls/segmented_control.h"
#include "controls/stepper.h"
#include "controls/stepper_field.h"
#include "controls/typed_number.h"
#include "inspectors/arrangement.h"
#include "inspectors/inspector_support.h"
#include "inspectors/value_row.h"
#include "model/canvas.h"
#include "model/group.h"
#include "model/page_size.h"
#include "model/photo.h"
#include "model/shape.h"
#include "platform/foundation/user_defaults.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using namespace kx::inspectors;
using kx::localized;
using kx::controls::KXSegmentedControl;
using kx::controls::KXStepper;
using kx::controls::KXStepperField;

namespace {
constexpr int kArrangeWidth = kArrangePanelWidth;
constexpr int kArrangeRow = 28;
constexpr int kStepperWidth = 16;
constexpr int kChainWidth = 24;

// Labels, fields and steppers share the 22-pixel control height, so each row lines up.
QLabel* addLabel(QWidget* parent, const QString& text, int x, int y, int width) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, width, 22);
    return label;
}

QLineEdit* addField(QWidget* parent, const char* name, int x, int y, int width) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setGeometry(x, y, width, 22);
    field->setAlignment(Qt::AlignRight);
    return field;
}

KXStepper* addStepper(QWidget* parent, const char* name, int x, int y) {
    auto* stepper = new KXStepper(parent);
    stepper->setObjectName(QString::fromLatin1(name));
    stepper->setGeometry(x, y, kStepperWidth, 22);
    return stepper;
}
}  // namespace

KXArrangeViewController::KXArrangeViewController() = default;

KXArrangeViewController::~KXArrangeViewController() = default;

// Builds every control top to bottom, with y carrying the next row's top; each section moves y
// past its rows, and the view is finally sized to y plus an 8-pixel margin.
QWidget* KXArrangeViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("ArrangeView"));
    int y = 8;

    // Position and size: a title, then one row for each of x, y, width and height (its letter, a field wide
    // enough for the longest length of any unit, its stepper), with the chain beside width and height.
    const QFontMetrics metrics(view->font());
    int letterWidth = 0;
    // The letter column is as wide as the widest of X, Y, W and H in the view's font, plus 2
    // pixels.
    for (const char* letter : {"X", "Y", "W", "H"})
        letterWidth = std::max(letterWidth, metrics.horizontalAdvance(QLatin1String(letter)) + 2);
    const int fieldX = 8 + letterWidth + 4;
    // The field takes what is left after the letter column, a 2-pixel gap, the stepper, a 4-pixel
    // gap, the chain and an 8-pixel right margin, so the chain fits beside the width and height
    // steppers.
    const int fieldWidth = kArrangeWidth - fieldX - 2 - kStepperWidth - 4 - kChainWidth - 8;
    const int stepperX = fieldX + fieldWidth + 2;
    // The letter shows what a row sets; the listener hears it in words ("X position", "Width").
    const auto lengthRow = [&](const char* letter, const char* nameKey, const char* fieldName,
                               const char* stepperName, QLineEdit*& field, KXStepper*& stepper) {
        QLabel* title = addLabel(view, QLatin1String(letter), 8, y, letterWidth);
        field = addField(view, fieldName, fieldX, y, fieldWidth);
        stepper = addStepper(view, stepperName, stepperX, y);
        title->setBuddy(field);
        for (QWidget* control : std::initializer_list<QWidget*>{title, field, stepper})
            control->setAccessibleName(localized(nameKey));
        y += kArrangeRow;
    };
    addLabel(view, localized("Position"), 8, y, kArrangeWidth - 16);
    y += kArrangeRow - 6;
    lengthRow("X", "X position", "tfObjectLocationX", "stObjectLocationX", m_tfX, m_stX);
    lengthRow("Y", "Y position", "tfObjectLocationY", "stObjectLocationY", m_tfY, m_stY);
    y += 4;
    addLabel(view, localized("Size"), 8, y, kArrangeWidth - 16);
    y += kArrangeRow - 6;
    const int sizeTop = y;
    lengthRow("W", "Width", "tfObjectWidth", "stObjectWidth", m_tfWidth, m_stWidth);
    lengthRow("H", "Height", "tfObjectHeight", "stObjectHeight", m_tfHeight, m_stHeight);
    m_btChain = new QToolButton(view);
    m_btChain->setObjectName(QStringLiteral("btChain"));
    m_btChain->setAutoRaise(true);
    m_btChain->setToolTip(localized("ChainTip"));
    m_btChain->setAccessibleName(localized("Keep Proportions"));
    m_btChain->setAccessibleDescription(localized("ChainTip"));
    // Between the width and height rows, which it ties together.
    m_btChain->setGeometry(stepperX + kStepperWidth + 4, sizeTop + (2 * kArrangeRow - 6 - 24) / 2, kChainWidth, 24);
    y += 4;

    // Indexes 0 to 3 of m_rectFields follow this order, which showPosition and showSize rely on.
    const struct {
        QLineEdit* field;
        KXStepper* stepper;
    } rectControls[] = {{m_tfX, m_stX}, {m_tfY, m_stY}, {m_tfWidth, m_stWidth}, {m_tfHeight, m_stHeight}};
    for (const auto& control : rectControls) {
        auto* pair = new KXStepperField(control.field, control.stepper, 2, view);
        // Lengths are formatted in the unit the page uses at the time of formatting, not the unit
        // at load time.
        pair->setFormatter([this](double value) { return lengthText(value, pageUnit()); });
        m_rectFields.push_back(pair);
        KXStepper* stepper = control.stepper;
        QLineEdit* field = control.field;
        // A stepper click changes the object at once; typing waits for the edit to end.
        connect(pair, &KXStepperField::stepped, this, [this, stepper] { rectChanged(stepper); });
        connect(field, &QLineEdit::textEdited, this,
                [this, field](const QString& text) { controlTextDidChange(field, text); });
        // Only typing moves the object: leaving a field untouched must not write back its rounded text.
        connect(pair, &KXStepperField::editingEnded, this, [this, field, stepper] {
            if (!m_typedFields.erase(field))
                return;
            // X and Y go through positionEditingEnded, which shows both values before moving the
            // object.
            if (stepper == m_stX || stepper == m_stY)
                positionEditingEnded();
            else
                rectChanged(stepper);
        });
        // Marks the field as typed into; the editingEnded handler takes the mark off and only then
        // writes the value.
        connect(pair, &KXStepperField::typed, this, [this, field] { m_typedFields.insert(field); });
    }

    // Rotation: slider, field and stepper.
    addLabel(view, localized("Rotation"), 8, y, kArrangeWidth - 16);
    y += kArrangeRow - 6;
    m_sliderRotation = new QSlider(Qt::Horizontal, view);
    m_sliderRotation->setObjectName(QStringLiteral("sliderRotation"));
    m_sliderRotation->setRange(0, 359);
    m_sliderRotation->setGeometry(8, y, kArrangeWidth - 16 - 50 - kStepperWidth - 4, 22);
    m_tfRotation = addField(view, "tfLayerRotation", kArrangeWidth - 8 - kStepperWidth - 2 - 48, y, 48);
    m_stRotation = addStepper(view, "stLayerRotation", kArrangeWidth - 8 - kStepperWidth, y);
    // The slider covers 0 to 359, while the stepper reaches −1 and 360 so that stepping past
    // either end can be wrapped by stepperRotationChange.
    m_stRotation->setRange(-1, 360);
    m_stRotation->setValueField(m_tfRotation);
    kx::controls::pairSliderWithStepper(m_sliderRotation, m_stRotation);
    // The title above the row names its three controls.
    for (QWidget* control : std::initializer_list<QWidget*>{m_sliderRotation, m_tfRotation, m_stRotation})
        control->setAccessibleName(localized("Rotation"));
    // Slider moves go to rotateAction, which updates the stepper and field and turns the object.
    connect(m_sliderRotation, &QSlider::valueChanged, this, [this] { rotateAction(); });
    connect(m_stRotation, &KXStepper::activated, this, [this] { stepperRotationChange(); });
    connect(m_tfRotation, &QLineEdit::textEdited, this,
            [this](const QString& text) { controlTextDidChange(m_tfRotation, text); });
    y += kArrangeRow + 4;

    // Lock, unlock, ungroup.
    const int buttonWidth = (kArrangeWidth - 16 - 8) / 3;
    m_btLock = new QPushButton(localized("Lock"), view);
    m_btLock->setObjectName(QStringLiteral("btLock"));
    m_btLock->setGeometry(8, y, buttonWidth, 24);
    m_btUnlock = new QPushButton(localized("Unlock"), view);
    m_btUnlock->setObjectName(QStringLiteral("btUnlock"));
    // Each button starts one width plus a 4-pixel gap after the previous; the width is a third of
    // the panel less 16 pixels of margin and two gaps.
    m_btUnlock->setGeometry(8 + buttonWidth + 4, y, buttonWidth, 24);
    m_btUngroup = new QPushButton(localized("Ungroup"), view);
    m_btUngroup->setObjectName(QStringLiteral("btUngroup"));
    m_btUngroup->setGeometry(8 + 2 * (buttonWidth + 4), y, buttonWidth, 24);
    connect(m_btLock, &QPushButton::clicked, this, &KXArrangeViewController::lockAction);
    connect(m_btUnlock, &QPushButton::clicked, this, &KXArrangeViewController::unLockAction);
    connect(m_btUngroup, &QPushButton::clicked, this, &KXArrangeViewController::ungroupAction);
    connect(m_btChain, &QToolButton::clicked, this, &KXArrangeViewController::chainAction);
    y += kArrangeRow + 8;

    // Text wrap: the switch, the type and the distance.
    m_btTextWrap = new QCheckBox(localized("Text Wrap"), view);
    m_btTextWrap->setObjectName(QStringLiteral("btTextWrapEnabel"));
    m_btTextWrap->setGeometry(8, y, kArrangeWidth - 16, 22);
    connect(m_btTextWrap, &QCheckBox::clicked, this, &KXArrangeViewController::wrapEnableChanged);
    y += kArrangeRow;
    m_segWrapType = new KXSegmentedControl(view);
    m_segWrapType->setObjectName(QStringLiteral("segmentWrapType"));
    m_segWrapType->setAccessibleName(localized("Wrap Style"));
    m_segWrapType->setSegmentCount(4);
    const char* wrapLabels[] = {"WrapLeft", "WrapRight", "WrapCenter", "WrapRound"};
    for (int i = 0; i < 4; ++i) {
        m_segWrapType->setLabel(i, localized(wrapLabels[i]));
        // Segment i gets tag i, so the selected index and the wrap type are the same number, which
        // wrapTypeChange relies on.
        m_segWrapType->setTag(i, i);
    }
    m_segWrapType->setGeometry(8, y, kArrangeWidth - 16, 24);
    m_segWrapType->fitWidthsToContents();
    connect(m_segWrapType, &KXSegmentedControl::activated, this, [this] { wrapTypeChange(); });
    y += kArrangeRow + 2;
    addLabel(view, localized("Distance"), 8, y, 80);
    m_tfTextSpace = addField(view, "tfTextSpace", kArrangeWidth - 8 - kStepperWidth - 2 - 56, y, 56);
    m_stTextSpace = addStepper(view, "stTextSpace", kArrangeWidth - 8 - kStepperWidth, y);
    m_stTextSpace->setRange(0, kMaxTextWrapSpace);
    m_textSpaceField = new KXStepperField(m_tfTextSpace, m_stTextSpace, 0, view);
    // The distance shows as a whole number.
    m_textSpaceField->setFormatter([](double value) { return QString::asprintf("%ld", long(value)); });
    connect(m_textSpaceField, &KXStepperField::stepped, this, [this] { wrapSpaceChange(); });
    // No typed check here: every editingEnded re-applies the distance.
    connect(m_textSpaceField, &KXStepperField::editingEnded, this, [this] { wrapSpaceChange(); });
    connect(m_tfTextSpace, &QLineEdit::textEdited, this,
            [this](const QString& text) { controlTextDidChange(m_tfTextSpace, text); });
    y += kArrangeRow;
    view->resize(kArrangeWidth, y + 8);

    // Sets the icon now and again whenever any sender posts KXWidthHeightConnectionChanged.
    updateChainImage();
    m_chainObserver = kx::NotificationCenter::defaultCenter().addObserver(
        KXWidthHeightConnectionChanged, nullptr, [this](const kx::Notification&) { updateChainImage(); });
    return view;
}

// The page's unit, or pixels when there is no object, page or page size.
std::int64_t KXArrangeViewController::pageUnit() const {
    const KXCanvas* page = m_graph ? m_graph->canvas() : nullptr;
    return page && page->pageSize() ? page->pageSize()->unit() : KXSizeUnitPixel;
}

void KXArrangeViewController::updateUIWithGraph(const std::shared_ptr<KXGraph>& graph) {
    // Asks for the view first; updateUI below does nothing without it.
    view();
    // The previous object's observer is dropped before switching, and with no object the panel
    // keeps its last values.
    m_graphObserver = {};
    m_graph = graph;
    if (!graph)
        return;
    updateUI();
    // Only notifications sent by this object refresh the panel.
    m_graphObserver = kx::NotificationCenter::defaultCenter().addObserver(
        KXGrapPropertyChanged, graph.get(), [this](const kx::Notification&) { updateUI(); });
}

void KXArrangeViewController::updateUI() {
    // Skipped while a rotation handler has cleared m_needsUpdateUI, so a property notification
    // arriving during setAngle does not rewrite the controls being set.
    if (!m_needsUpdateUI || !m_graph || !view())
        return;
    KXGraph& g = *m_graph;
    const bool locked = g.isLocked();
    const bool wrap = g.isTextWrapEnabled();

    // 1. Text wrap.
    quietly(m_btTextWrap, [wrap](QCheckBox* box) { box->setChecked(wrap); });
    // Wrap style and distance are usable only on an unlocked object with wrap on; otherwise no
    // segment is selected.
    enableWrapControls(!locked && wrap);
    quietly(m_segWrapType, [&](KXSegmentedControl* seg) {
        if (!locked && wrap)
            seg->selectSegmentWithTag(g.wrapType());
        else
            seg->setSelectedSegment(-1);
    });

    // 2. What can be edited.
    const bool turnable = g.graphType() != KXGraphTypeLine && !locked;
    // Lines cannot be turned or wrapped, and a locked object leaves only Unlock enabled among the
    // buttons.
    m_sliderRotation->setEnabled(turnable);
    m_stRotation->setEnabled(turnable);
    m_tfRotation->setEnabled(turnable);
    m_btTextWrap->setEnabled(turnable);
    m_btLock->setEnabled(!locked);
    m_btUnlock->setEnabled(locked);
    for (QWidget* w : std::initializer_list<QWidget*>{m_tfX, m_tfY, m_tfWidth, m_tfHeight, m_stX, m_stY, m_stWidth,
                                                      m_stHeight, m_btUngroup})
        w->setEnabled(!locked);

    // 3. Wrap distance.
    m_textSpaceField->setValue(double(g.textWrapSpace()));

    // 4. Position and size in the page's unit.
    const KXCanvas* page = g.canvas();
    const std::int64_t unit = pageUnit();
    // A page without a size falls back to 72 dpi.
    const double dpi = page && page->pageSize() ? double(page->pageSize()->dpi()) : 72.0;
    const kx::Rect actual = g.actualRect();
    // The ranges are set for the current unit before the values are shown in it.
    updatePositionConstraints();
    showPosition(pixelsToUnit(actual.origin.x, unit, dpi), pixelsToUnit(actual.origin.y, unit, dpi));
    showSize(pixelsToUnit(actual.size.width, unit, dpi), pixelsToUnit(actual.size.height, unit, dpi));

    // 5. Rotation.
    showRotation(rotationControl(g.angle()));

    // 6. Ungroup is for groups only.
    m_btUngroup->setVisible(dynamic_cast<KXGroup*>(&g) != nullptr);
    // The fields now show the object's values, so pending typed marks are dropped and a later edit
    // end will not write them back.
    m_typedFields.clear();
    emit uiUpdated();
}

void KXArrangeViewController::enableWrapControls(bool enabled) {
    m_segWrapType->setEnabled(enabled);
    m_tfTextSpace->setEnabled(enabled);
    m_stTextSpace->setEnabled(enabled);
}

// Ranges and increment come from the page unit and dpi: x and y share one set, width and height
// another.
void KXArrangeViewController::updatePositionConstraints() {
    const KXCanvas* page = m_graph ? m_graph->canvas() : nullptr;
    const double dpi = page && page->pageSize() ? double(page->pageSize()->dpi()) : 72.0;
    const StepperLimits position = positionLimits(pageUnit(), dpi);
    const StepperLimits size = sizeLimits(pageUnit(), dpi);
    for (KXStepper* stepper : {m_stX, m_stY}) {
        stepper->setRange(position.minimum, position.maximum);
        stepper->setIncrement(position.increment);
    }
    for (KXStepper* stepper : {m_stWidth, m_stHeight}) {
        stepper->setRange(size.minimum, size.maximum);
        stepper->setIncrement(size.increment);
    }
}

void KXArrangeViewController::showPosition(double x, double y) {
    m_rectFields[0]->setValue(x);
    m_rectFields[1]->setValue(y);
}

void KXArrangeViewController::showSize(double width, double height) {
    m_rectFields[2]->setValue(width);
    m_rectFields[3]->setValue(height);
}

void KXArrangeViewController::showRotation(int value) {
    quietly(m_sliderRotation, [value](QSlider* slider) { slider->setValue(value); });
    m_stRotation->setValue(value);
    m_tfRotation->setText(QString::number(value));
}

void KXArrangeViewController::exitObjectMode() {
    kx::NotificationCenter::defaultCenter().post(KXExitObjectMode, this);
}

// ---- position and size ----

void KXArrangeViewController::positionEditingEnded() {
    // Both steppers already hold their fields' numbers, each held to its own range while it was typed.
    showPosition(m_stX->value(), m_stY->value());
    rectChanged(m_stX);
}

// Reads the new value from the stepper named by sender, not from its field; any other sender
// writes nothing.
void KXArrangeViewController::rectChanged(KXStepper* sender) {
    if (!m_graph || m_graph->isLocked())
        return;
    KXGraph& g = *m_graph;
    // Groups always keep proportions; other objects follow the chain default.
    const bool chained = isWidthHeightChained(g);
    {
        // The braces close the undo step before the redraw and the exit notification.
        const PageUndoGroup step(&g);
        if (sender == m_stX || sender == m_stY) {
            g.setRelativeRect(rectWithPosition(g, m_stX->value(), m_stY->value()));
            showPosition(m_stX->value(), m_stY->value());
        } else if (sender == m_stWidth) {
            g.setRelativeRect(rectWithWidth(g, m_stWidth->value(), chained));
        } else if (sender == m_stHeight) {
            g.setRelativeRect(rectWithHeight(g, m_stHeight->value(), chained));
        } else {
            return;
        }
        auto* shape = dynamic_cast<KXShape*>(&g);
        // Unless the chain is on, a non-empty photo's crop is recomputed after any of these
        // changes, moves included.
        if (!chained && g.graphType() == KXGraphTypePhoto && shape && shape->photo() && !shape->photo()->isEmpty())
            shape->photo()->updateCropRect();
    }
    g.setNeedsDisplay();
    exitObjectMode();
}

// ---- rotation ----

void KXArrangeViewController::rotateAction() {
    // Also called directly by controlTextDidChange when the typed value equals the slider's
    // current one.
    if (!m_graph)
        return;
    const int value = m_sliderRotation->value();
    // Cleared while the angle is set, so updateUI does not run in the middle of the change.
    m_needsUpdateUI = false;
    m_stRotation->setValue(value);
    m_tfRotation->setText(QString::number(value));
    // Turns the control's degrees back into the object's angle: 90 gives 270 degrees in radians.
    m_graph->setAngle(angleFromRotationControl(value));
    exitObjectMode();
    m_needsUpdateUI = true;
}

void KXArrangeViewController::stepperRotationChange() {
    if (!m_graph)
        return;
    // The stepper's −1 and 360 wrap to 359 and 0: stepping down from 0 shows 359.
    const int value = wrappedRotationStepper(m_stRotation->intValue());
    m_needsUpdateUI = false;
    m_stRotation->setValue(value);
    quietly(m_sliderRotation, [value](QSlider* slider) { slider->setValue(value); });
    m_tfRotation->setText(QString::number(value));
    m_graph->setAngle(angleFromRotationControl(value));
    exitObjectMode();
    m_needsUpdateUI = true;
}

// Only the rotation field acts on each keystroke; the other fields arrive here and just post the
// exit notification.
void KXArrangeViewController::controlTextDidChange(QLineEdit* field, const QString& text) {
    if (!m_graph)
        return;
    if (field == m_tfRotation) {
        if (const auto typed = kx::controls::typedWholeNumber(text)) {
            // Whole numbers are held to −1..361, then typedRotation maps them into 0..359: 400
            // gives 0, −5 gives 0.
            const int value = typedRotation(std::clamp(*typed, -1, 361));
            // An equal value would not change the slider and so would not emit valueChanged;
            // rotateAction is called directly instead.
            if (value == m_sliderRotation->value())
                rotateAction();
            else
                m_sliderRotation->setValue(value);
        }
    }
    exitObjectMode();
}

// ---- lock, group, chain ----

void KXArrangeViewController::ungroupAction() {
    if (m_graph && m_graph->canvas())
        m_graph->canvas()->unGroup(m_graph);
}

void KXArrangeViewController::lockAction() {
    if (!m_graph || !m_graph->canvas())
        return;
    // Locks every selected object on the page, not only this one, then posts the refresh
    // notifications.
    m_graph->canvas()->lockSelectedGraphs();
    auto& center = kx::NotificationCenter::defaultCenter();
    center.post(KXExitObjectMode, this);
    center.post(KXUpdateArrangeUI, this);
    center.post(KXFloatingNeedUpdate, this);
}

void KXArrangeViewController::unLockAction() {
    if (!m_graph || !m_graph->canvas())
        return;
    // The counterpart of lockAction: unlocks the page's selection and posts the same three
    // notifications.
    m_graph->canvas()->unlockSelectedGraphs();
    auto& center = kx::NotificationCenter::defaultCenter();
    center.post(KXExitObjectMode, this);
    center.post(KXUpdateArrangeUI, this);
    center.post(KXFloatingNeedUpdate, this);
}

void KXArrangeViewController::chainAction() {
    kx::UserDefaults& defaults = kx::UserDefaults::standard();
    // The chain is one user default read for every object; the notification makes each observer
    // redraw its icon.
    defaults.setValue(KXConnectWidthAndHeight, !defaults.boolValue(KXConnectWidthAndHeight));
    kx::NotificationCenter::defaultCenter().post(KXWidthHeightConnectionChanged, this);
}

QString KXArrangeViewController::chainImageName() {
    return kx::UserDefaults::standard().boolValue(KXConnectWidthAndHeight) ? QStringLiteral("chain")
                                                                           : QStringLiteral("unchain");
}

void KXArrangeViewController::updateChainImage() {
    // Does nothing before loadView has made the button.
    if (!m_btChain)
        return;
    const QString name = chainImageName();
    m_btChain->setIcon(kx::controls::controlIcon(name));
    m_btChain->setProperty("kxImageName", name);
}

// ---- text wrap ----

void KXArrangeViewController::wrapEnableChanged() {
    if (!m_graph)
        return;
    // The checkbox's new state, not the object's, decides.
    const bool on = m_btTextWrap->isChecked();
    {
        const PageUndoGroup step(m_graph.get());
        m_graph->setTextWrapEnabled(on);
        // For a group this sets each member too; for a single object it reaches the object itself,
        // already set, and does nothing more.
        updateTextWrapEnable(on, *m_graph);
        // Turning wrap on always starts at the round style, on the object itself.
        if (on)
            m_graph->setWrapType(KXWrapTypeRound);
    }
    // The segments show round when on and none when off, matching what was just set.
    quietly(m_segWrapType, [on](KXSegmentedControl* seg) {
        if (on)
            seg->selectSegmentWithTag(KXWrapTypeRound);
        else
            seg->setSelectedSegment(-1);
    });
    enableWrapControls(on);
}

void KXArrangeViewController::wrapTypeChange() {
    // The index is the wrap type since each segment's tag is its index; −1, no segment, changes
    // nothing.
    const int type = m_segWrapType->selectedSegment();
    if (!m_graph || type < 0)
        return;
    const PageUndoGroup step(m_graph.get());
    m_graph->setWrapType(type);
    updateTextWrapType(type, *m_graph);
}

void KXArrangeViewController::wrapSpaceChange() {
    if (!m_graph)
        return;
    const std::int64_t space = m_stTextSpace->intValue();
    {
        const PageUndoGroup step(m_graph.get());
        m_graph->setTextWrapSpace(space);
        updateTextWrapSpaceValue(space, *m_graph);
    }
    // The field is rewritten from the value applied, so it shows what the object now holds.
    m_tfTextSpace->setText(QString::asprintf("%ld", long(space)));
}
