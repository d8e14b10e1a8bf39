/*
 * Draws and drives a strip of tab buttons. Each KXTabButton holds a title, an optional icon and a
 * selected flag, and hands left-button presses and keys to the KXTabbar that owns it. The bar
 * applies the select rule and keeps a single keyboard tab stop; in makeSelection it sets every
 * button's flag before it posts the notification and calls the delegate. A selected button paints
 * its look from colours it reads from the owner, so a button with no owner paints none.
 * awakeFromNib adopts only the children present when it runs.
 */
#include "controls/tab_bar.h"

#include "controls/control_accessibility.h"
#include "controls/focus_ring.h"
#include "controls/tab_geometry.h"
#include "platform/foundation/notification_center.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Width of the shade that stands in for the side ellipses' shadow (their blur radius).
constexpr double kTabShadowBlur = 4;
constexpr int kIconSize = 24;

QColor srgbGrey(double grey, double alpha) {
    return QColor::fromRgbF(float(grey), float(grey), float(grey), float(alpha));
}

}  // namespace

KXTabButton::KXTabButton(const QString& title, const QIcon& icon, QWidget* parent)
    : QWidget(parent), m_title(title), m_icon(icon) {
    kx::controls::installControlAccessibility();
    // The painting has no hover state, so hover events are turned off.
    setAttribute(Qt::WA_Hover, false);
    // Buttons start out of the Tab round; the bar's updateTabStop later gives one of them
    // TabFocus.
    setFocusPolicy(Qt::NoFocus);
}

void KXTabButton::setSelected(bool selected) {
    // An unchanged flag causes no repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize KXTabButton::sizeHint() const {
    // Measured in bold, the title's font while its button is selected.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int textWidth = metrics.horizontalAdvance(m_title);
    // Example: with an icon, a text 60 wide and a bold line height of 16, the height is 26 + 16 +
    // 10 = 52 and the width is max(60, 24) + 12 = 72.
    const int height = (m_icon.isNull() ? 0 : kIconSize + 2) + metrics.height() + 10;
    return {std::max(textWidth, kIconSize) + 12, height};
}

void KXTabButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The press is accepted, so it does not reach the parent.
    event->accept();
    if (m_owner)
        m_owner->selectTabButton(this);
}

void KXTabButton::keyPressEvent(QKeyEvent* event) {
    // Key combinations with Ctrl, Alt or Meta go to the base class, so shortcuts still work.
    if (!m_owner || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    const std::vector<KXTabButton*>& buttons = m_owner->tabButtons();
    const auto here = std::find(buttons.begin(), buttons.end(), this);
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        m_owner->selectTabButton(this);
        return;
    case Qt::Key_Left:
    case Qt::Key_Up: step = -1; break;
    case Qt::Key_Right:
    case Qt::Key_Down: step = 1; break;
    // A step as large as the count is clamped to the first or the last button.
    case Qt::Key_Home: step = -int(buttons.size()); break;
    case Qt::Key_End: step = int(buttons.size()); break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // A button missing from its owner's list accepts the key but moves nothing.
    if (here == buttons.end())
        return;
    // Example: four buttons, at index 3, Right gives 4, which clamps to 3; that is this button, so
    // nothing happens.
    const auto index = std::clamp<std::ptrdiff_t>(here - buttons.begin() + step, 0, std::ptrdiff_t(buttons.size()) - 1);
    KXTabButton* next = buttons[std::size_t(index)];
    if (next == this)
        return;
    // The button is selected first, so it is already the tab stop when it takes focus.
    m_owner->selectTabButtonAtIndex(index);
    next->setFocus(Qt::TabFocusReason);
}

void KXTabButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected)
        drawSelectedLook(painter);

    // Example: a 72×52 button leaves a 68×44 area for the icon and the title.
    QRect area = rect().adjusted(2, 4, -2, -4);
    if (!m_icon.isNull()) {
        const QRect iconRect(area.center().x() - kIconSize / 2, area.top(), kIconSize, kIconSize);
        m_icon.paint(&painter, iconRect);
        // The title starts 2 pixels below the icon and is top-aligned there; without an icon it is
        // centred vertically.
        area.setTop(iconRect.bottom() + 2);
    }
    // The selected look only shades the button, so the title stays dark to remain legible on it.
    QFont titleFont = font();
    titleFont.setBold(m_selected);
    painter.setFont(titleFont);
    painter.setPen(QColor(56, 56, 56));
    painter.drawText(area, Qt::AlignHCenter | (m_icon.isNull() ? Qt::AlignVCenter : Qt::AlignTop), m_title);
    if (hasFocus())
        kx::controls::paintFocusRing(painter, *this, QRectF(rect()).adjusted(1, 1, -1, -1));
}

void KXTabButton::drawSelectedLook(QPainter& painter) const {
    if (!m_owner)
        return;
    const QRectF bounds = rect();
    const KXTabButtonSideRects sides = tabButtonSideRects(bounds);

    // The dark ellipses beside the button only show through their shadows, which fade into the button
    // from each side; a gradient from the shadow colour to clear plays that part.
    const QColor shade = m_owner->shadowColor();
    const QColor clear(shade.red(), shade.green(), shade.blue(), 0);
    // Each shade is kTabShadowBlur (4) pixels wide and fades from the shadow colour at the edge to
    // clear.
    QLinearGradient fromLeft(bounds.left(), 0, bounds.left() + kTabShadowBlur, 0);
    fromLeft.setColorAt(0, shade);
    fromLeft.setColorAt(1, clear);
    painter.fillRect(QRectF(bounds.left(), bounds.top(), kTabShadowBlur, bounds.height()), fromLeft);
    QLinearGradient fromRight(bounds.right(), 0, bounds.right() - kTabShadowBlur, 0);
    fromRight.setColorAt(0, shade);
    fromRight.setColorAt(1, clear);
    painter.fillRect(QRectF(bounds.right() - kTabShadowBlur, bounds.top(), kTabShadowBlur, bounds.height()), fromRight);

    painter.setPen(QPen(m_owner->strokeColor(), 0.4));
    painter.setBrush(m_owner->fillColor());
    // Each side rect gets both an ellipse and a rectangle, with the same pen and brush.
    painter.drawEllipse(sides.left);
    painter.drawRect(sides.left);
    painter.drawEllipse(sides.right);
    painter.drawRect(sides.right);

    // The gloss is painted last across the whole button, so its translucent colours tint the
    // shades and the sides beneath it.
    QLinearGradient gloss(bounds.topLeft(), bounds.bottomLeft());
    gloss.setColorAt(0, m_owner->gradientColor1());
    gloss.setColorAt(1, m_owner->gradientColor2());
    gloss.setSpread(QGradient::PadSpread);
    painter.fillRect(bounds, gloss);
}

KXTabbar::KXTabbar(QWidget* parent) : QWidget(parent) {
    kx::controls::installControlAccessibility();
}

void KXTabbar::awakeFromNib() {
    // The colours are set here and not in the constructor; a bar that never gets awakeFromNib
    // keeps invalid QColors until its setters are called.
    m_strokeColor = srgbGrey(0.6, 0.8);
    m_shadowColor = QColor::fromRgbF(0, 0, 0, 1);
    m_fillColor = QColor::fromRgbF(0, 0, 0, 1);
    m_gradientColor1 = srgbGrey(0.7, 0.2);
    m_gradientColor2 = srgbGrey(0.5, 0.2);
    for (QObject* child : children()) {
        if (auto* button = qobject_cast<KXTabButton*>(child))
            addTabButton(button);
    }
    // With no buttons, index 0 names none, so nothing is selected or announced.
    selectTabButtonAtIndex(0);
}

void KXTabbar::addTabButton(KXTabButton* button) {
    // A null button or one added twice is ignored, so each button appears at most once.
    if (!button || std::find(m_tabButtons.begin(), m_tabButtons.end(), button) != m_tabButtons.end())
        return;
    button->setOwner(this);
    m_tabButtons.push_back(button);
    updateTabStop();
}

void KXTabbar::updateTabStop() {
    KXTabButton* stop = nullptr;
    for (KXTabButton* button : m_tabButtons) {
        if (button->isSelected()) {
            stop = button;
            break;
        }
    }
    // With nothing selected, the first button keeps the bar reachable by Tab.
    if (!stop && !m_tabButtons.empty())
        stop = m_tabButtons.front();
    for (KXTabButton* button : m_tabButtons)
        button->setFocusPolicy(button == stop ? Qt::TabFocus : Qt::NoFocus);
}

void KXTabbar::selectTabButton(KXTabButton* button) {
    if (!button)
        return;
    if (m_selectType == 1 && button->isSelected()) {
        button->setSelected(false);
        updateTabStop();
        return;
    }
    // With any other select type, a click on the selected button announces it again.
    makeSelection(button);
}

void KXTabbar::selectTabButtonAtIndex(std::int64_t index) {
    if (index < 0 || index >= std::int64_t(m_tabButtons.size()))
        return;
    KXTabButton* button = m_tabButtons[std::size_t(index)];
    // Already selected: nothing is posted, unlike a click through selectTabButton.
    if (button->isSelected())
        return;
    makeSelection(button);
}

std::int64_t KXTabbar::indexOfSelectedTabButton() const {
    for (std::size_t i = 0; i < m_tabButtons.size(); ++i) {
        if (m_tabButtons[i]->isSelected())
            return std::int64_t(i);
    }
    return KXTabNotFound;
}

void KXTabbar::makeSelection(KXTabButton* selected) {
    for (KXTabButton* button : m_tabButtons) {
        // Flags are set before anyone is told, so observers that read indexOfSelectedTabButton see
        // the new selection.
        button->setSelected(button == selected);
        button->update();
    }
    updateTabStop();
    kx::NotificationCenter::defaultCenter().post(KXTabbarSelectionChangedNotification, this);
    if (m_delegate)
        m_delegate->tabbarSelectionChanged(this);
    update();
}
