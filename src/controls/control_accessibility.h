// What assistive technologies (screen readers, switch access) read of the controls this library draws itself:
// accessible interfaces for the segmented control, the stepper, the colour well and its swatches, the tab bar
// and its buttons, and buttons that stand for tabs or section headers. Each interface gives a role, a name
// (the control's accessible name, else its label or tip), its value and state, and the parts drawn inside
// the widget as children with actions (press, toggle, increase, decrease), so that a person who cannot see
// or use a mouse reaches every part.
//
// The interfaces are made by a factory installed once, by the first of these widgets made.
#pragma once

#include <QAccessible>
#include <QString>
#include <QVariant>

class QWidget;

namespace kx::controls {

// Installs the factory of the interfaces above; later calls do nothing.
void installControlAccessibility();

// How a button is read when it is not a plain push button or toggle: a tab of a strip of tabs (a page tab,
// selected while checked), the header of a section that opens and closes (a button, expanded while checked),
// or the title of a section that does nothing when clicked (a heading). A widget that is no button class but
// draws itself as one and acts on a click reads as a push button (DrawnButton) whose press clicks its middle.
inline constexpr char kButtonReadingProperty[] = "kxButtonReading";
enum class ButtonReading { PageTab = 1, SectionHeader = 2, Heading = 3, DrawnButton = 4 };
void setButtonReading(QWidget* button, ButtonReading reading);

// Tells assistive technologies of a change they cannot see for themselves, while one listens:
// - the keys moved onto a part drawn inside a focused widget (a segment, a swatch): the part has the focus;
// - a drawn part was checked or unchecked;
// - the value a control reads as changed.
void announcePartFocus(QWidget* owner, int part);
void announcePartChecked(QWidget* owner, int part);
void announceValueChange(QWidget* control, const QVariant& value);

// Whether a name says something to a listener: it holds a letter or a digit (a symbol alone, such as an arrow
// or a cross, does not).
bool nameSaysSomething(const QString& name);

// Names a widget after the label a person sees beside it: the label's text without its mnemonic marker.
void nameAfterLabel(QWidget* widget, const QString& label);

// Names each unnamed number field, slider, stepper and colour well of a form placed by coordinates after the
// label on its row to its left (the one a person reads as its title), and makes that label the field's buddy.
void nameControlsAfterTheirLabels(QWidget* form);

}  // namespace kx::controls
