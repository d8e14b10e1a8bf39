/*
 * Implements the stepper. Free helpers clamp a value and step it against a range. The widget steps
 * from the number its field shows, repeats while an arrow is held, and paints itself. Every change
 * of m_value goes through setValue or stepBy; each emits valueChanged and queues an announcement,
 * and announceLater folds the changes of one round of events into at most one announcement of the
 * shown number. A left press starts m_repeat, whose timeouts call repeatStep until a release or
 * disabling calls stopRepeat.
 */
#include "controls/stepper.h"

#include "controls/control_accessibility.h"
#include "controls/focus_ring.h"
#include "controls/typed_number.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kx::controls {

namespace {

// Holding an arrow repeats the step after a pause, then steadily.
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 60;

}  // namespace

// NaN goes to the minimum, since no comparison can place it. With the range upside down,
// min(value, maximum) lies below minimum, so max returns minimum.
double clampToRange(double value, double minimum, double maximum) {
    if (std::isnan(value))
        return minimum;
    return std::max(minimum, std::min(value, maximum));
}

double steppedValue(double value, double increment, int steps, double minimum, double maximum) {
    // Example with maximum 100 and increment 5: from 120 a step down gives 115, still beyond the
    // range, and a step up keeps 120.
    const double target = value + increment * double(steps);
    // A value beyond the range (the model's own) moves by the step towards it and stays for a step away.
    if (value > maximum)
        return steps < 0 ? std::max(target, minimum) : value;
    if (value < minimum)
        return steps > 0 ? std::min(target, maximum) : value;
    return clampToRange(target, minimum, maximum);
}

KXStepper::KXStepper(QWidget* parent) : QWidget(parent) {
    installControlAccessibility();
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&m_repeat, &QTimer::timeout, this, &KXStepper::repeatStep);
}

void KXStepper::setRange(double minimum, double maximum) {
    m_minimum = minimum;
    // Raising the maximum to the minimum keeps the range from being upside down; setValue then
    // clamps the held value and tells valueChanged only if that moved it.
    m_maximum = std::max(minimum, maximum);
    setValue(m_value);
}

void KXStepper::setIncrement(double increment) {
    // A zero or negative increment is ignored and the previous one kept.
    if (increment > 0)
        m_increment = increment;
}

int KXStepper::intValue() const {
    return int(std::lround(m_value));
}

void KXStepper::setValue(double value) {
    const double clamped = clampToRange(value, m_minimum, m_maximum);
    // This early return keeps a repeated write, including setRange's, from emitting valueChanged
    // or queueing an announcement.
    if (clamped == m_value)
        return;
    m_value = clamped;
    emit valueChanged(m_value);
    announceLater();
}

void KXStepper::announceLater() {
    // Only one queued call exists at a time, and none is queued while no assistive technology is
    // active.
    if (m_announcePending || !QAccessible::isActive())
        return;
    m_announcePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_announcePending = false;
            const double shown = shownValue();
            // m_announced starts as NaN, which compares unequal to every number, so the first
            // shown value is always told.
            if (shown == m_announced)
                return;
            m_announced = shown;
            announceValueChange(this, shown);
        },
        Qt::QueuedConnection);
}

void KXStepper::setValueField(QLineEdit* field) {
    // Dropping the watch on the previous field means only the current field's text changes queue
    // announcements.
    disconnect(m_fieldWatch);
    m_field = field;
    if (field)
        m_fieldWatch = connect(field, &QLineEdit::textChanged, this, [this] { announceLater(); });
}

double KXStepper::shownValue() const {
    if (m_field)
        if (const std::optional<double> shown = typedNumber(m_field->text()))
            return *shown;
    return m_value;
}

QString KXStepper::shownText() const {
    if (m_field && typedNumber(m_field->text()))
        return m_field->text();
    // Whole values show with no decimals, others with two.
    return shownNumber(m_value, m_value == std::round(m_value) ? 0 : 2);
}

void KXStepper::stepBy(int steps) {
    // The field may show a value beyond the range, which the stepper's own value holds clamped: the step
    // starts from what the person sees.
    const double shown = shownValue();
    const bool beyond = shown < m_minimum || shown > m_maximum;
    const double from = beyond ? shown : m_value;
    const double stepped = steppedValue(from, m_increment, steps, m_minimum, m_maximum);
    // A step that a bound stopped, or one away from a value beyond the range, changes nothing: nothing is
    // told, so that no owner writes the same value again (each write would be an undo step).
    if (stepped == from)
        return;
    // Example: the field shows 105, so m_value is clamped to 100, and the increment is 5. A step
    // down gives 100, which differs from the 105 shown but equals m_value, so only activated is
    // sent.
    if (stepped != m_value) {
        m_value = stepped;
        emit valueChanged(m_value);
        announceLater();
    }
    emit activated();
}

QSize KXStepper::sizeHint() const {
    return {13, 22};
}

void KXStepper::repeatStep() {
    if (m_heldDirection == 0) {
        stopRepeat();
        return;
    }
    // The first timeout comes after the 400 ms pause; from then on the timer fires every 60 ms
    // until stopRepeat.
    m_repeat.setInterval(kRepeatIntervalMs);
    stepBy(m_heldDirection);
}

void KXStepper::stopRepeat() {
    m_repeat.stop();
    m_heldDirection = 0;
    update();
}

void KXStepper::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press in the upper half steps up (+1), one in the lower half steps down (-1).
    m_heldDirection = event->position().y() < height() / 2.0 ? 1 : -1;
    stepBy(m_heldDirection);
    m_repeat.start(kRepeatDelayMs);
    update();
    event->accept();
}

void KXStepper::mouseReleaseEvent(QMouseEvent* event) {
    stopRepeat();
    event->accept();
}

void KXStepper::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up)
        stepBy(1);
    else if (event->key() == Qt::Key_Down)
        stepBy(-1);
    else
        QWidget::keyPressEvent(event);
}

void KXStepper::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        stopRepeat();
    QWidget::changeEvent(event);
}

void KXStepper::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so antialiasing draws it
    // sharp.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double half = frame.height() / 2;
    painter.setPen(QColor(150, 150, 150));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawRoundedRect(frame, 3, 3);
    // The held arrow's half is shaded.
    if (m_heldDirection != 0) {
        const QRectF held = m_heldDirection > 0 ? QRectF(frame.left(), frame.top(), frame.width(), half)
                                                : QRectF(frame.left(), frame.top() + half, frame.width(), half);
        painter.fillRect(held.adjusted(1, 1, -1, -1), QColor(205, 205, 205));
    }
    painter.drawLine(QPointF(frame.left() + 2, frame.top() + half), QPointF(frame.right() - 2, frame.top() + half));
    const QColor arrowColor = isEnabled() ? QColor(56, 56, 56) : QColor(56, 56, 56, 90);
    const double cx = frame.center().x();
    // The arrow's half-width is 3.5 at most, and less on a narrow stepper, so each arrow keeps 2
    // pixels clear of the sides.
    const double a = std::min(frame.width() / 2 - 2, 3.5);
    auto triangle = [&](double baseY, double tipY) {
        QPainterPath path;
        path.moveTo(cx - a, baseY);
        path.lineTo(cx + a, baseY);
        path.lineTo(cx, tipY);
        path.closeSubpath();
        painter.fillPath(path, arrowColor);
    };
    const double upMid = frame.top() + half / 2, downMid = frame.top() + 1.5 * half;
    // The up arrow has its base below its tip and the down arrow the reverse, each centred in its
    // half.
    triangle(upMid + a / 2, upMid - a / 2);
    triangle(downMid - a / 2, downMid + a / 2);
    if (hasFocus())
        paintFocusRing(painter, *this, rect(), 3);
}

}  // namespace kx::controls
