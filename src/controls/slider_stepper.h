// A slider paired with the stepper beside it, which steps the number field where the three show one setting
// (a value row of an inspector, a quality). The setting may lie beyond the slider's range (a template's
// border wider than the slider goes): the field and the stepper show it as it is, the slider stands at its
// end, and a step of the slider (an arrow or page key, the wheel, a page click, a screen reader setting its
// value) moves from the setting by that step, as the stepper's would, instead of from the slider's end. A
// step further out leaves the setting as it is. Only a drag of the handle sets the slider's own position.
//
// With a screen reader, the slider reads as the number the field shows (control_accessibility.h) and each
// such step tells the new number.
#pragma once

class QSlider;

namespace kx::controls {

class KXStepper;

// Pairs `slider` with `stepper` (whose value field shows the setting); pairing again replaces the stepper.
void pairSliderWithStepper(QSlider* slider, KXStepper* stepper);
// The stepper paired with `slider`; null for none.
KXStepper* pairedStepper(const QSlider* slider);
// The number the pair shows: the stepper's field's number (its value while the field holds none), else the
// slider's value.
double pairedValue(const QSlider* slider);
// Sets the setting to `value` as a screen reader asks it to: beyond the slider's range by the stepper's steps,
// else by moving the slider by the difference (a slider turned against its setting keeps its turn).
void setPairedValue(QSlider* slider, double value);

}  // namespace kx::controls
