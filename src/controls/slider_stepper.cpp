#include "controls/slider_stepper.h"

#include "controls/control_accessibility.h"
#include "controls/stepper.h"

#include <QAbstractSlider>
#include <QPointer>
#include <QSlider>

#include <cmath>

namespace kx::controls {

namespace {

// Whether the setting lies beyond the slider's range, with the slider standing at the end it passed.
bool beyondSliderRange(const QSlider* slider, double setting) {
    return (setting > slider->maximum() && slider->value() == slider->maximum()) ||
           (setting < slider->minimum() && slider->value() == slider->minimum());
}

// Steps the stepper by `change` in the slider's units, at least one step of the stepper's for any change.
void stepPairedStepper(QSlider* slider, KXStepper& stepper, double change) {
    if (change == 0)
        return;
    const double before = pairedValue(slider);
    const double steps = change / stepper.increment();
    stepper.stepBy(int(steps < 0 ? std::floor(steps) : std::ceil(steps)));
    // The slider stays at its end: its own change is never told, the setting's is (a step that left the
    // setting where it was says nothing).
    if (const double after = pairedValue(slider); after != before)
        announceValueChange(slider, after);
}

// What ties a slider to its stepper: a child of the slider, so that it goes with it.
class SliderStepperLink final : public QObject {
public:
    SliderStepperLink(QSlider* slider, KXStepper* stepper) : QObject(slider), stepper(stepper) {
        connect(slider, &QAbstractSlider::actionTriggered, this, [this, slider](int action) { acted(slider, action); });
    }
    QPointer<KXStepper> stepper;

private:
    // A step of the slider (its position already moved, its value not yet) from a setting beyond its range.
    void acted(QSlider* slider, int action) {
        if (!stepper || !beyondSliderRange(slider, pairedValue(slider)))
            return;
        double change = 0;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: change = slider->singleStep(); break;
        case QAbstractSlider::SliderSingleStepSub: change = -slider->singleStep(); break;
        case QAbstractSlider::SliderPageStepAdd: change = slider->pageStep(); break;
        case QAbstractSlider::SliderPageStepSub: change = -slider->pageStep(); break;
        case QAbstractSlider::SliderMove:
            // A drag sets the position itself; the wheel steps.
            if (slider->isSliderDown())
                return;
            change = slider->sliderPosition() - slider->value();
            break;
        default:
            return;  // Home and End go to the slider's ends
        }
        // The slider stays at its end; the setting takes the step.
        slider->setSliderPosition(slider->value());
        stepPairedStepper(slider, *stepper, change);
    }
};

SliderStepperLink* linkOf(const QSlider* slider) {
    for (QObject* child : slider->children())
        if (auto* link = dynamic_cast<SliderStepperLink*>(child))
            return link;
    return nullptr;
}

}  // namespace

void pairSliderWithStepper(QSlider* slider, KXStepper* stepper) {
    if (!slider || !stepper || pairedStepper(slider) == stepper)
        return;
    delete linkOf(slider);
    new SliderStepperLink(slider, stepper);
    // The slider reads as the pair's number from now on.
    forgetControlInterface(slider);
}

KXStepper* pairedStepper(const QSlider* slider) {
    const SliderStepperLink* link = slider ? linkOf(slider) : nullptr;
    return link ? link->stepper.data() : nullptr;
}

double pairedValue(const QSlider* slider) {
    const KXStepper* stepper = pairedStepper(slider);
    return stepper ? stepper->shownValue() : double(slider->value());
}

void setPairedValue(QSlider* slider, double value) {
    if (!slider->isEnabled())
        return;
    const double shown = pairedValue(slider);
    if (KXStepper* stepper = pairedStepper(slider); stepper && beyondSliderRange(slider, shown))
        stepPairedStepper(slider, *stepper, value - shown);
    else
        slider->setValue(slider->value() + int(std::lround(value - shown)));
}

}  // namespace kx::controls
