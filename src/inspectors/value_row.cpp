#include "inspectors/value_row.h"

#include "controls/control_accessibility.h"
#include "controls/slider_stepper.h"
#include "controls/stepper.h"
#include "controls/typed_number.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>

#include <algorithm>

#include <cmath>

using kx::controls::KXStepper;

void ValueRow::show(double value, int decimals) const {
    quietly(slider, [&](QSlider* s) { s->setValue(int(std::lround(value))); });
    quietly(stepper, [&](KXStepper* s) { s->setValue(value); });
    quietly(field, [&](QLineEdit* f) { f->setText(kx::controls::shownNumber(value, decimals)); });
}

void ValueRow::showTurned(int sliderValue, int value) const {
    quietly(slider, [&](QSlider* s) { s->setValue(sliderValue); });
    quietly(stepper, [&](KXStepper* s) { s->setValue(value); });
    quietly(field, [&](QLineEdit* f) { f->setText(QString::number(value)); });
}

void ValueRow::setEnabled(bool enabled) const {
    slider->setEnabled(enabled);
    stepper->setEnabled(enabled);
    field->setEnabled(enabled);
}

void ValueRow::setAccessibleName(const QString& name) const {
    slider->setAccessibleName(name);
    field->setAccessibleName(name);
    stepper->setAccessibleName(name);
}

ValueRow makeValueRow(QWidget* parent, int y, const QString& label, int minimum, int maximum) {
    constexpr int kStepperX = 172;
    constexpr int kMinimumSliderWidth = 30;
    const int height = kValueRowHeight - 4;
    auto* title = new QLabel(label, parent);
    ValueRow row;
    row.slider = new QSlider(Qt::Horizontal, parent);
    row.slider->setRange(minimum, maximum);
    row.field = new QLineEdit(parent);
    row.stepper = new KXStepper(parent);
    row.stepper->setRange(minimum, maximum);
    row.stepper->setValueField(row.field);
    kx::controls::pairSliderWithStepper(row.slider, row.stepper);
    row.stepper->setGeometry(kStepperX, y, 16, height);
    // The three controls read as the label beside them; the label leads to the field.
    title->setBuddy(row.field);
    for (QWidget* control : {static_cast<QWidget*>(row.slider), static_cast<QWidget*>(row.field),
                             static_cast<QWidget*>(row.stepper)})
        kx::controls::nameAfterLabel(control, label);
    // The label and the field as wide as their texts in the font the panel shows them in, at least the
    // usual 54 and 34 points; the slider between them gives up what a larger font takes.
    const int labelWidth = std::max(kValueRowControlX - kValueRowLabelX - 2, title->fontMetrics().horizontalAdvance(label) + 1);
    const int frame = row.field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, row.field);
    int widest = 0;
    for (const int value : {minimum, maximum})
        widest = std::max(widest, row.field->fontMetrics().horizontalAdvance(QString::number(value)));
    // Qt keeps two points of margin on either side of a field's text, inside its frame.
    const int fieldWidth = std::max(34, widest + 2 * frame + 4 + 1);
    const int fieldX = kStepperX - 2 - fieldWidth;
    const int sliderX = std::min(std::max(kValueRowControlX, kValueRowLabelX + labelWidth + 2),
                                 fieldX - 2 - kMinimumSliderWidth);
    title->setGeometry(kValueRowLabelX, y, sliderX - 2 - kValueRowLabelX, height);
    row.slider->setGeometry(sliderX, y, fieldX - 2 - sliderX, height);
    row.field->setGeometry(fieldX, y, fieldWidth, height);
    return row;
}
