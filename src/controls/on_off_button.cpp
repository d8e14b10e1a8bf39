/*
 * A checkable button that paints either an "on" look (a blue gradient with a white title) or a
 * flat grey "off" look, with its image and title centred together. The on look shows only when the
 * button is checked and has a background. For a button that is not selectable, followBackground
 * forces the checked state to match the background; updateLook and paintEvent both call it.
 * m_passChange lets exactly one setState call through the selectable guard, which is how
 * followBackground changes the state of a button that ignores ordinary setState calls.
 */
#include "controls/on_off_button.h"

#include "controls/focus_ring.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace kx::controls {

namespace {

// The gap in pixels between image and title, used by both sizeHint and paintEvent so the size
// asked for matches what is drawn.
constexpr int kImageTitleGap = 4;

}  // namespace

KXOnOffButton::KXOnOffButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    // At construction text() and icon() are still empty, so both titles start empty and the off
    // image null until setTitle or setOffImage fill them.
    awakeFromInterfaceFile();
}

QGradientStops KXOnOffButton::standardGradient() {
    return {{0.0, QColor(101, 155, 223)}, {1.0, QColor(86, 138, 203)}};
}

QColor KXOnOffButton::offTitleColor() {
    return QColor(72, 72, 69);
}

QColor KXOnOffButton::onTitleColor() {
    return QColor(Qt::white);
}

QColor KXOnOffButton::offBackgroundColor() {
    return QColor(237, 237, 237);
}

void KXOnOffButton::awakeFromInterfaceFile() {
    // m_passChange starts true, so the first setState call passes even on a button made
    // non-selectable before it.
    m_canMouseDown = m_passChange = m_selectable = m_hasBackground = true;
    m_offImage = icon().isNull() ? QPixmap() : icon().pixmap(iconSize());
    m_onGradient = standardGradient();
    m_offTitle = {text(), offTitleColor()};
    m_onTitle = {text(), onTitleColor()};
    update();
}

void KXOnOffButton::setTitle(const QString& title) {
    setText(title);
    m_onGradient = standardGradient();
    m_offTitle = {title, offTitleColor()};
    // Without a background the on title just copies the off title and its colour.
    m_onTitle = m_hasBackground ? ButtonTitle{title, onTitleColor()} : m_offTitle;
    updateLook();
}

void KXOnOffButton::setState(bool on) {
    // A non-selectable button ignores setState unless m_passChange is set; each call that passes
    // clears it, so a pass is good for one call only.
    if (!m_selectable && !m_passChange)
        return;
    m_passChange = false;
    setChecked(on);
    // For a non-selectable button updateLook puts the state back to the background:
    // setState(false) with a background ends checked again.
    updateLook();
}

void KXOnOffButton::setSelectable(bool selectable) {
    m_selectable = selectable;
    updateLook();
}

void KXOnOffButton::setHasBackground(bool hasBackground) {
    m_hasBackground = hasBackground;
    updateLook();
}

void KXOnOffButton::setOnImage(const QPixmap& image) {
    m_onImage = image;
    update();
}

void KXOnOffButton::setOffImage(const QPixmap& image) {
    m_offImage = image;
    update();
}

bool KXOnOffButton::showsOnLook() const {
    // A checked button without a background still shows the off look, image included.
    return isChecked() && m_hasBackground;
}

QPixmap KXOnOffButton::currentImage() const {
    return showsOnLook() ? m_onImage : m_offImage;
}

ButtonTitle KXOnOffButton::currentTitle() const {
    return showsOnLook() ? m_onTitle : m_offTitle;
}

// Works by flagging m_passChange and calling setState; setState's own updateLook calls back in,
// but that call finds the state equal to the background and stops. Example: non-selectable,
// background on, unchecked, so it becomes checked.
void KXOnOffButton::followBackground() {
    if (m_selectable)
        return;
    if (m_hasBackground != isChecked()) {
        m_passChange = true;
        setState(m_hasBackground);
    }
}

void KXOnOffButton::updateLook() {
    followBackground();
    update();
}

QSize KXOnOffButton::sizeHint() const {
    const QPixmap image = currentImage();
    const QSize textSize = fontMetrics().size(Qt::TextSingleLine, currentTitle().text);
    // Example: title 40x14 and a 16x16 image give width 40+16+16+4 = 76 and height max(22, 20, 22)
    // = 22.
    int width = textSize.width() + 16;
    if (!image.isNull())
        width += image.width() + (textSize.width() > 0 ? kImageTitleGap : 0);
    return {width, std::max({textSize.height() + 8, image.height() + 4, 22})};
}

void KXOnOffButton::paintEvent(QPaintEvent*) {
    // A state changed by setChecked outside setState is brought back in line before it is drawn.
    followBackground();
    QPainter painter(this);
    const QRect bounds = rect();
    if (showsOnLook()) {
        // Angle 90: the gradient runs from the bottom edge up.
        QLinearGradient gradient(bounds.bottomLeft(), bounds.topLeft());
        gradient.setStops(m_onGradient);
        painter.fillRect(bounds, gradient);
    } else {
        painter.fillRect(bounds, offBackgroundColor());
    }
    // A dark line along the left edge and the bottom edge, which set the button off from its neighbour.
    painter.setPen(QPen(QColor::fromRgbF(0.2f, 0.2f, 0.2f), 1));
    // The half-pixel offsets put each 1-pixel line on a single pixel column or row instead of
    // splitting it over two.
    painter.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));

    // Image and title centred together.
    const QPixmap image = currentImage();
    const ButtonTitle title = currentTitle();
    const int textWidth = title.text.isEmpty() ? 0 : fontMetrics().horizontalAdvance(title.text);
    // The width in logical pixels, so a high-density pixmap takes its logical size.
    const int imageWidth = image.isNull() ? 0 : int(image.width() / image.devicePixelRatio());
    const int gap = imageWidth > 0 && textWidth > 0 ? kImageTitleGap : 0;
    // Example: width 100, image 16, gap 4 and title 40 give x = 20, then 40 for the title.
    int x = (width() - imageWidth - gap - textWidth) / 2;
    if (imageWidth > 0) {
        const int imageHeight = int(image.height() / image.devicePixelRatio());
        // A disabled button's image is drawn at half opacity; the opacity is reset so the title
        // and focus ring are drawn at full strength.
        painter.setOpacity(isEnabled() ? 1.0 : 0.5);
        painter.drawPixmap(QRect(x, (height() - imageHeight) / 2, imageWidth, imageHeight), image);
        painter.setOpacity(1.0);
        x += imageWidth + gap;
    }
    if (textWidth > 0) {
        painter.setPen(title.color);
        painter.drawText(QRect(x, 0, textWidth, height()), Qt::AlignCenter, title.text);
    }
    // The ring is inset one pixel with radius 3: white on the on look, a default-constructed
    // colour otherwise.
    if (hasFocus())
        paintFocusRing(painter, *this, QRectF(bounds).adjusted(1, 1, -1, -1), 3,
                       showsOnLook() ? QColor(Qt::white) : QColor());
}

void KXOnOffButton::mousePressEvent(QMouseEvent* event) {
    // With m_canMouseDown off the press is accepted and dropped, so no click begins and the parent
    // does not get it either.
    if (!m_canMouseDown) {
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void KXOnOffButton::nextCheckState() {
    // A click switches a selectable button; one that is not selectable keeps the state of its background.
    if (m_selectable)
        setState(!isChecked());
}

}  // namespace kx::controls
