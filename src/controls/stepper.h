// A stepper: two small arrows that raise or lower a value by an increment between a minimum and a
// maximum. It never wraps: stepping past a bound stays at the bound. Where its field shows a value beyond
// the range (one the model holds), a step starts from that value: towards the range it moves by the step,
// away from it the value stays; the stepper's value then holds the value stepped to, beyond the range or not.
//
// valueChanged tells every change of the value; activated tells each step the user asks for (a click on an
// arrow, each repeat while it is held, an arrow key) that changed the value shown. A step that changes
// nothing (a bound stopped it, or it led away from a value beyond the range) tells nothing.
//
// A stepper beside a number field reads to assistive technologies as the number the field shows (the field
// may round the value, or show one the stepper's range does not hold); every change of it is announced.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <limits>


namespace kx::controls {

// The value clamped to [minimum, maximum] (a range given upside down counts as the minimum alone).
double clampToRange(double value, double minimum, double maximum);
// The value after `steps` steps of `increment` (negative steps go down), clamped; no wrapping. From a value
// beyond the range, a step towards it moves by the step (and may stay beyond), one away from it stays.
double steppedValue(double value, double increment, int steps, double minimum, double maximum);

class KXStepper : public QWidget {
    Q_OBJECT
public:
    explicit KXStepper(QWidget* parent = nullptr);

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    // Changing the range clamps the value into it.
    void setRange(double minimum, double maximum);
    void setMinimum(double minimum) { setRange(minimum, m_maximum); }
    void setMaximum(double maximum) { setRange(m_minimum, maximum); }
    double increment() const { return m_increment; }
    void setIncrement(double increment);

    double value() const { return m_value; }
    int intValue() const;
    // Sets the value, clamped to the range.
    void setValue(double value);

    // The number field the stepper steps, whose number it reads as; null for none.
    void setValueField(QLineEdit* field);
    QLineEdit* valueField() const { return m_field; }
    // What the stepper reads as: the field's number while it holds one, else the value.
    double shownValue() const;
    QString shownText() const;

    // One user step up (+1) or down (-1): the value moves and activated is sent, unless nothing changed.
    void stepBy(int steps);

    QSize sizeHint() const override;

signals:
    void valueChanged(double value);
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void repeatStep();
    void stopRepeat();

    double m_minimum = 0;
    double m_maximum = 100;
    double m_increment = 1;
    double m_value = 0;
    // The arrow held down: +1 up, -1 down, 0 none.
    int m_heldDirection = 0;
    QTimer m_repeat;
    // Tells the value heard once the events of the moment are over, when it differs from the last told:
    // the field is written after the value, and a model update may pass through other values first.
    void announceLater();

    QPointer<QLineEdit> m_field;
    QMetaObject::Connection m_fieldWatch;
    bool m_announcePending = false;
    double m_announced = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace kx::controls
