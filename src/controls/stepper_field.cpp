/*
 * Keeps a number field and a stepper showing one value. Stepper steps write the field, typed text
 * feeds the stepper, and the end of editing rewrites the field; each path reports through its own
 * signal. The stepper reads the field's number through setValueField, called once here in the
 * constructor. Both widgets are held through QPointer, and every slot returns early once either is
 * gone.
 */
#include "controls/stepper_field.h"

#include "controls/stepper.h"
#include "controls/typed_number.h"

#include <QLineEdit>

#include <cmath>

namespace kx::controls {

KXStepperField::KXStepperField(QLineEdit* field, KXStepper* stepper, int decimals, QObject* parent)
    : QObject(parent), m_field(field), m_stepper(stepper), m_decimals(std::max(decimals, 0)) {
    stepper->setValueField(field);
    connect(stepper, &KXStepper::activated, this, &KXStepperField::onStepperActivated);
    connect(field, &QLineEdit::textEdited, this, &KXStepperField::onTextEdited);
    connect(field, &QLineEdit::editingFinished, this, &KXStepperField::onEditingFinished);
}

QString KXStepperField::format(double value) const {
    if (m_formatter)
        return m_formatter(value);
    return shownNumber(value, m_decimals);
}

double KXStepperField::clamp(double value) const {
    // With no decimals, the number is cut towards zero before clamping: 7.9 becomes 7 and -2.5
    // becomes -2.
    if (m_decimals == 0)
        value = std::trunc(value);
    return m_stepper ? clampToRange(value, m_stepper->minimum(), m_stepper->maximum()) : value;
}

void KXStepperField::setValue(double value) {
    if (!m_stepper || !m_field)
        return;
    m_stepper->setValue(value);
    // The field shows the stepper's clamped value. The stepper's valueChanged is not connected
    // here, so nothing is reported.
    m_field->setText(format(m_stepper->value()));
}

double KXStepperField::value() const {
    return m_stepper ? m_stepper->value() : 0;
}

void KXStepperField::onStepperActivated() {
    if (!m_stepper || !m_field)
        return;
    m_field->setText(format(m_stepper->value()));
    emit stepped(m_stepper->value());
}

void KXStepperField::onTextEdited(const QString& text) {
    if (!m_stepper || !m_field)
        return;
    const std::optional<double> number = typedNumber(text);
    // Text holding no number, such as an empty field, leaves the stepper and the field as they
    // are.
    if (!number)
        return;
    const double clamped = clamp(*number);
    m_stepper->setValue(clamped);
    if (m_policy == TypingPolicy::RewriteWhileTyping && clamped != *number)
        m_field->setText(format(clamped));
    emit typed(clamped);
}

void KXStepperField::onEditingFinished() {
    if (!m_stepper || !m_field)
        return;
    const std::optional<double> number = typedNumber(m_field->text());
    // With no number in the text, the stepper's value is used, so the field returns to the last
    // valid value.
    const double clamped = number ? clamp(*number) : m_stepper->value();
    m_stepper->setValue(clamped);
    m_field->setText(format(clamped));
    emit editingEnded(clamped);
}

}  // namespace kx::controls
