/*
 * Shows a colour field with a button beside it, and opens either a balloon of swatches or the
 * shared colour dialog. The well owns a popup window whose content is a picker view holding the
 * swatch matrix; a click or key on a swatch calls the well's setColorAndClose, which sets the
 * colour, writes it through the binding and hides the balloon. The button binds the well to the
 * shared panel through setColorWellTarget, whose notification every well hears and which leaves
 * only the sender bound. While bound, the well's colour changes are shown in the panel and the
 * panel's picks come back through changeColor; the panel's willClose unbinds it.
 */
#include "controls/color_well.h"

#include "controls/control_accessibility.h"
#include "controls/color_names.h"
#include "controls/color_palette.h"
#include "controls/color_panel.h"
#include "controls/control_images.h"
#include "controls/focus_ring.h"


#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kx::controls {

// The size is fixed from the grid's columns, rows and swatch size. Strong focus lets the matrix
// take the keys by a click as well as by Tab.
KXColorSwatchMatrix::KXColorSwatchMatrix(int rows, int columns, std::vector<QColor> colors, QSize swatch,
                                         KXColorWell* target, QWidget* parent)
    : QWidget(parent), m_rows(rows), m_columns(columns), m_colors(std::move(colors)), m_swatch(swatch),
      m_target(target) {
    setFixedSize(swatchMatrixSize(columns, rows, swatch));
    setFocusPolicy(Qt::StrongFocus);
}

void KXColorSwatchMatrix::setKeySwatch(int index) {
    // Out-of-range indexes and the current one are dropped, so a listener is told only of a real
    // move.
    if (index < 0 || index >= int(m_colors.size()) || index == m_keySwatch)
        return;
    m_keySwatch = index;
    update();
    announcePartFocus(this, index);
}

void KXColorSwatchMatrix::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The matrix's own focus is told once this event is over; the swatch the keys are on is told after it.
    QMetaObject::invokeMethod(this, [this] { announcePartFocus(this, m_keySwatch); }, Qt::QueuedConnection);
}

// Indexes run row by row, so Left from the first swatch of a row reaches the last of the row
// above: with 10 columns, Left from 10 gives 9, and Down from 3 gives 13.
void KXColorSwatchMatrix::keyPressEvent(QKeyEvent* event) {
    const int count = int(m_colors.size());
    int next = m_keySwatch;
    switch (event->key()) {
    case Qt::Key_Left: next -= 1; break;
    case Qt::Key_Right: next += 1; break;
    case Qt::Key_Up: next -= m_columns; break;
    case Qt::Key_Down: next += m_columns; break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = count - 1; break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        // The bounds check covers a key swatch that was never set or lies past the colours.
        if (m_target && m_keySwatch >= 0 && m_keySwatch < count) {
            KXColorWell* well = m_target;
            well->setColorAndClose(m_colors[std::size_t(m_keySwatch)]);
            // The keys go back to the well in its window.
            well->activateWindow();
            well->setFocus(Qt::PopupFocusReason);
        }
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // A move off the grid is accepted but does nothing: Up from row 0 gives a negative index and
    // the key swatch stays where it was.
    if (next >= 0 && next < count)
        setKeySwatch(next);
}

void KXColorSwatchMatrix::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            // Cells past the end of the colour list stay unpainted.
            const std::size_t index = std::size_t(row * m_columns + column);
            if (index < m_colors.size())
                painter.fillRect(swatchRect(row, column, m_swatch), m_colors[index]);
        }
    }
    // The m_columns check keeps the division and modulo below from running with a zero divisor.
    if (hasFocus() && m_keySwatch >= 0 && m_keySwatch < int(m_colors.size()) && m_columns > 0) {
        const QRect keyed = swatchRect(m_keySwatch / m_columns, m_keySwatch % m_columns, m_swatch);
        // Dark and light together, so that the ring shows on every swatch.
        painter.setPen(QPen(Qt::black, 1));
        // The black square lies half a pixel outside the swatch's edge and the white one half a
        // pixel inside it.
        painter.drawRect(QRectF(keyed).adjusted(-0.5, -0.5, 0.5, 0.5));
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(QRectF(keyed).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void KXColorSwatchMatrix::mousePressEvent(QMouseEvent* event) {
    // A negative index means the press hit no swatch.
    const int index = swatchIndexAt(event->position().toPoint(), m_columns, m_rows, m_swatch, int(m_colors.size()));
    if (index >= 0 && m_target)
        m_target->setColorAndClose(m_colors[std::size_t(index)]);
}

KXColorPickerView::KXColorPickerView(std::vector<QColor> colors, int rows, int columns, QSize swatch,
                                     KXColorWell* target, QWidget* parent)
    : QWidget(parent), m_well(target) {
    // The view is sized to hold the balloon with its arrow, and swatchMatrixRect places the matrix
    // inside it.
    setFixedSize(colorPickerViewSize(columns, rows, swatch));
    m_matrix = new KXColorSwatchMatrix(rows, columns, std::move(colors), swatch, target, this);
    m_matrix->move(swatchMatrixRect(columns, rows, swatch).topLeft());
}

void KXColorPickerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The arrow's side and shift come from the well, which sets them each time the popup is
    // placed.
    painter.fillPath(colorBalloonPath(size(), m_well->offset(), m_well->upArrow()), QColor(237, 237, 237));
}

KXColorWell::KXColorWell(QWidget* parent) : QWidget(parent) {
    installControlAccessibility();
    setMouseTracking(true);
    // Reached by Tab; a click opens the balloon without taking the keys from a text field.
    setFocusPolicy(Qt::TabFocus);
    const auto& colors = defaultSwatchColors();
    // Integer division: the column count is the number of colours over kSwatchRows, rounded down.
    const int columns = int(colors.size()) / kSwatchRows;
    m_pickerView = new KXColorPickerView(colors, kSwatchRows, columns, kSwatchSize, this);
    m_popupWindow = new KXPopupWindow(this);
    m_popupWindow->setMovableByBackground(false);
    m_popupWindow->setContentView(m_pickerView);
    // The placement keeps the balloon on the well's screen; the arrow follows it back to the well.
    connect(m_popupWindow, &KXPopupWindow::placed, this, [this](const PopoverPlacement& placement) {
        m_upArrow = placement.edge == PopoverEdge::Below;
        // The shift runs from the balloon's centre to the arrow: with a width of 200 and arrowX of
        // 80 it is 20.
        m_offset = m_pickerView->width() / 2.0 - placement.arrowX;
        m_pickerView->update();
        // On X11 the window is masked to the balloon's shape, so the corners around it do not
        // show.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            m_popupWindow->setMask(QRegion(colorBalloonPath(m_pickerView->size(), m_offset, m_upArrow)
                                               .toFillPolygon()
                                               .toPolygon()));
    });
    connect(m_popupWindow, &KXPopupWindow::resignedKey, this, [this] {
        kx::NotificationCenter::defaultCenter().post(QString::fromLatin1(kPopUpWindowDidResignKey), this);
    });
    // A null sender subscribes this well to the notification from every well, including itself.
    m_targetToken = kx::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kColorWellTargetChanged), nullptr,
        [this](const kx::Notification& n) { colorWellTargetChanged(n); });
    // The connection is kept so the destructor can cut it, since the shared panel can outlive the
    // well.
    m_panelClose = connect(&KXColorPanel::shared(), &KXColorPanel::willClose, this, [this] { setBound(false); });
}

KXColorWell::~KXColorWell() {
    KXColorPanel& panel = KXColorPanel::shared();
    // The panel's action holds a pointer to this well; clearing the target drops it before the
    // well is gone.
    if (panel.target() == this)
        panel.setTarget(nullptr, {});
    m_targetToken.reset();
    disconnect(m_panelClose);
}

void KXColorWell::setColor(const QColor& color) {
    // An unchanged colour returns early, with no repaint, announcement or signal.
    if (color == m_color)
        return;
    m_color = color;
    update();
    // Only the bound well shows its colour in the panel; the panel does not hand that colour back
    // to it.
    if (m_bound)
        KXColorPanel::shared().setColor(color);
    announceValueChange(this, describedColorValue(color));
    emit colorChanged(color);
}

void KXColorWell::setWellEnabled(bool enabled) {
    m_enabled = enabled;
    update();
}

void KXColorWell::setMouseInColor(bool in) {
    if (in == m_mouseInColor)
        return;
    m_mouseInColor = in;
    update();
}

void KXColorWell::setMouseInButton(bool in) {
    if (in == m_mouseInButton)
        return;
    m_mouseInButton = in;
    update();
}

void KXColorWell::bindColor(std::function<QColor()> read, std::function<void(const QColor&)> write) {
    m_readBinding = std::move(read);
    m_writeBinding = std::move(write);
}

void KXColorWell::unbindColor() {
    m_readBinding = {};
    m_writeBinding = {};
}

bool KXColorWell::popupWindowIsVisible() const {
    return m_popupWindow->isVisible();
}

void KXColorWell::setColorAndClose(const QColor& color) {
    setColor(color);
    // Writes only a value that differs from the bound one, so that no empty change reaches the model.
    if (m_writeBinding && (!m_readBinding || m_readBinding() != color))
        m_writeBinding(color);
    hideColorPicker();
}

void KXColorWell::changeColor(const QColor& color) {
    // The panel's colour reaches only the bound well; an unbound well ignores it.
    if (m_bound)
        setColor(color);
}

void KXColorWell::showColorPicker() {
    // A balloon already showing is left as it is, since toggleAt would close it.
    if (m_popupWindow->isVisible())
        return;
    m_popupWindow->toggleAt(QRect(mapToGlobal(QPoint(0, 0)), size()), PopoverEdge::Below);
}

void KXColorWell::hideColorPicker() {
    m_popupWindow->hide();
}

void KXColorWell::colorWellTargetChanged(const kx::Notification& notification) {
    // Every well runs this: the sender becomes bound, the others let go, and a null sender unbinds
    // them all.
    setBound(notification.sender == this);
}

void KXColorWell::setBound(bool bound) {
    if (bound == m_bound)
        return;
    m_bound = bound;
    update();
}

void KXColorWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath outline;
    outline.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.save();
    // Everything up to the restore is clipped to the rounded outline, the disabled wash included.
    painter.setClipPath(outline);

    const QRect field = colorWellFieldRect(size());
    painter.fillRect(field, Qt::white);
    // The upper-left half black, so that a translucent colour shows over both.
    QPainterPath dark;
    // The triangle runs from the bottom-left corner to the field's top-right corner.
    dark.moveTo(0, height());
    dark.lineTo(field.width(), 0);
    dark.lineTo(0, 0);
    dark.closeSubpath();
    painter.fillPath(dark, Qt::black);
    painter.fillRect(field, m_color);
    if (m_mouseInColor) {
        const QPixmap arrow = controlImage(QStringLiteral("ClickArrow"));
        if (!arrow.isNull())
            painter.drawPixmap(field.right() + 1 - 2 - arrow.width(), (height() - arrow.height()) / 2, arrow);
    }

    const QRect button = colorWellButtonRect(size());
    // Blue while bound, light grey under the mouse, and white otherwise.
    const QColor buttonFill = m_bound ? QColor(46, 170, 243) : m_mouseInButton ? QColor(220, 220, 220) : Qt::white;
    painter.fillRect(button, buttonFill);
    painter.setPen(QPen(Qt::darkGray, 0.5));
    painter.drawLine(QPointF(button.left(), 0), QPointF(button.left(), height()));
    // Sharp on a scaled screen: the double-sized wheel there, drawn at the plain one's size in points. The
    // pixels are those of the device the engine paints on (the window's backing store, or an image the well
    // is rendered into).
    const QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const qreal ratio = target ? target->devicePixelRatioF() : devicePixelRatioF();
    const QPixmap pane = controlImage(QStringLiteral("ColorPane"), ratio);
    if (!pane.isNull()) {
        const QSize paneSize = pane.deviceIndependentSize().toSize();
        painter.drawPixmap(button.center().x() + 1 - paneSize.width() / 2,
                           button.center().y() + 1 - paneSize.height() / 2, pane);
    }
    // A disabled well gets a half-transparent pale wash over everything inside the outline.
    if (!m_enabled)
        painter.fillRect(bounds, QColor::fromRgbF(0.95f, 0.95f, 0.95f, 0.5f));
    painter.restore();
    painter.setPen(QPen(m_enabled ? Qt::darkGray : Qt::lightGray, 1));
    painter.drawPath(outline);
    if (hasFocus())
        paintFocusRing(painter, *this, bounds, 5);
}

void KXColorWell::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Space, Down and Return or Enter without Ctrl open the balloon; Ctrl with Return or Enter
    // toggles the panel. A disabled well, or any other key, goes to the default handler.
    const bool open = key == Qt::Key_Space || key == Qt::Key_Down ||
                      ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(event->modifiers() & Qt::ControlModifier));
    if (!m_enabled || (!open && key != Qt::Key_Return && key != Qt::Key_Enter)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!open) {
        toggleColorPanel();
        return;
    }
    KXColorSwatchMatrix* matrix = m_pickerView->matrix();
    const std::vector<QColor>& colors = matrix->colors();
    // The keys start on the swatch of the well's own colour, or on the first swatch when no swatch
    // matches.
    const auto same = std::find(colors.begin(), colors.end(), m_color);
    matrix->setKeySwatch(same == colors.end() ? 0 : int(same - colors.begin()));
    showColorPicker();
    matrix->setFocus(Qt::PopupFocusReason);
}

void KXColorWell::toggleColorPanel() {
    KXColorPanel& panel = KXColorPanel::shared();
    // A second press unbinds the well; otherwise the well binds itself, shows its colour in the
    // panel and brings the panel to the front.
    if (m_bound) {
        panel.setColorWellTarget(nullptr);
    } else {
        panel.setColorWellTarget(this);
        panel.setColor(m_color);
        panel.orderFront();
    }
}

void KXColorWell::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    setMouseInColor(colorWellFieldRect(size()).contains(point));
    setMouseInButton(colorWellButtonRect(size()).contains(point));
}

void KXColorWell::leaveEvent(QEvent*) {
    setMouseInColor(false);
    setMouseInButton(false);
}

void KXColorWell::mousePressEvent(QMouseEvent* event) {
    // Accepting the press makes the release come to this well, where the click is handled.
    event->accept();
}

void KXColorWell::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_enabled || event->button() != Qt::LeftButton)
        return;
    if (colorWellButtonRect(size()).contains(event->position().toPoint())) {
        toggleColorPanel();
        return;
    }
    // A click on the colour field opens the balloon under the well, or closes it if it is showing.
    m_popupWindow->toggleAt(QRect(mapToGlobal(QPoint(0, 0)), size()), PopoverEdge::Below);
}

}  // namespace kx::controls
