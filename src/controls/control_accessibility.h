// What assistive technologies (screen readers, switch access) read of the controls this library draws itself:
// accessible interfaces for the segmented control, the stepper, the colour well and its swatches, the tab bar
// and its buttons, and buttons that stand for tabs or section headers. Each interface gives a role, a name
// (the control's accessible name, else its label or tip), its value and state, and the parts drawn inside
// the widget as children with actions (press, toggle, increase, decrease), so that a person who cannot see
// or use a mouse reaches every part. Pop-ups read as the label that names them, never as the choice they
// show, and a slider beside a number field reads as the number the field shows.
//
// The interfaces are made by a factory installed once, by the first of these widgets made, together with the
// watch that tells the name changes Qt leaves untold (untold_changes.h).
#pragma once

#include <QAccessible>
#include <QString>
#include <QVariant>

class QWidget;

namespace kx::controls {

// Installs the factory of the interfaces above and the watch of untold name changes; later calls do nothing.
// The application installs both at start, before its first window.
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
// - the value a control reads as changed: a number (ValueChanged);
// - what a control reads in words beside its name changed (a colour well's colour): the desktop's bridge
//   carries a value change only for a number or a pop-up, so such a control tells its description instead.
void announcePartFocus(QWidget* owner, int part);
void announcePartChecked(QWidget* owner, int part);
void announceValueChange(QWidget* control, const QVariant& value);
void announceDescriptionChange(QWidget* control);

// Whether a name says something to a listener: it holds a letter or a digit (a symbol alone, such as an arrow
// or a cross, does not).
bool nameSaysSomething(const QString& name);

// Names a widget after the label a person sees beside it: the label's text without its mnemonic marker.
void nameAfterLabel(QWidget* widget, const QString& label);
// The text of the label beside `widget` whose buddy it is, as a listener hears it (no mnemonic marker, no
// closing colon); empty when no label names it.
QString buddyLabelText(const QWidget* widget);

// A slider paired with a stepper (slider_stepper.h) reads as the number their field shows, which is what the
// person set, where its own position says another number (a value beyond the slider's range, a slider turned
// against its value, as the angles' are). Its range as read takes the number in.

// Lets the interface made for `widget` go, so that the next question makes the one its present marks ask for.
void forgetControlInterface(QWidget* widget);

// Makes the toolkit's own file dialog read as the program's dialogs do: the labels of its folder and file-type
// pop-ups name them, as the dialog's other labels do (a pop-up then reads as its label), and the list that
// offers completions of a typed name tells no focus while it is hidden, as every list of the program
// (item_view_focus.h): the dialog fills it as it opens, and a listener would hear an item no one sees, gone
// a moment later.
void readFileDialogAsOurs(QWidget* dialog);

// Names each list, table and grid of `window` that has no name of its own after the window's title (a
// popover's list of choices is what the popover is for).
void nameListsAfterWindow(QWidget* window);

// Names each unnamed number field, slider, stepper and colour well of a form placed by coordinates after the
// label on its row to its left (the one a person reads as its title), and makes that label the field's buddy.
void nameControlsAfterTheirLabels(QWidget* form);

}  // namespace kx::controls
