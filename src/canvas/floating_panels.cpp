/*
 * Places small translucent dark panels over the canvas next to a selected object. There are three
 * kinds: a row of object actions, a lock badge, and a crop panel with a slider and mode buttons.
 * Each controller passes an anchor, the object's rectangle and its own size to frameInSight. That
 * centres the panel at the anchor, then moves it above the object or into the parent's rectangle
 * wherever it would leave sight. placeAt then applies the frame, raises the panel and shows it.
 * The crop panel reports user changes by signal and mode switches by notification, while its
 * setters stay silent.
 */
#include "canvas/floating_panels.h"

#include "model/tracker.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The object name is the tip key itself, and the tooltip is that key's localized string.
QPushButton* panelButton(const QString& glyph, const char* tipKey, QWidget* parent) {
    auto* button = new QPushButton(glyph, parent);
    button->setObjectName(QString::fromUtf8(tipKey));
    button->setToolTip(kx::Bundle::main().localizedString(QString::fromUtf8(tipKey)));
    // The glyph says nothing to a screen reader: the button reads as its tip.
    button->setAccessibleName(button->toolTip());
    // The canvas keeps the keyboard while the panel is used.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFlat(true);
    button->setFixedSize(30, 26);
    return button;
}

// How far over a selected object's top edge its rotate handle reaches: the stalk and half the knob.
double rotateHandleReach() {
    const KXTracker tracker;
    const kx::Rect edge{0, 0, 0, 0};
    // Measures the vertical distance between the rotate node and node 1 on a zero-sized rectangle,
    // which is the stalk's length independent of any object.
    const double stalk = std::abs(tracker.positionOfNode(KXTrackerNodeRotate, edge).y - tracker.positionOfNode(1, edge).y);
    return stalk + double(tracker.nodeRadius()) / 2;
}

// Each of x, y, width and height is rounded separately, so the right edge can differ by one pixel
// from the rounded frame's right.
QRect pixelRect(const QRectF& frame) {
    return {int(std::lround(frame.x())), int(std::lround(frame.y())), int(std::lround(frame.width())),
            int(std::lround(frame.height()))};
}

}  // namespace

// Centres the panel horizontally on an object that starts at anchor.x. For example, anchor x 100,
// object width 80 and panel width 120 give x = 100 + (80 - 120) / 2 = 80.
QRectF floatingPanelFrame(const QPointF& anchor, double objectWidth, const QSizeF& size) {
    return {anchor.x() + (objectWidth - size.width()) / 2, anchor.y(), size.width(), size.height()};
}

QRectF floatingPanelFrameInSight(const QRectF& frame, const QPointF& anchor, const QRectF& object,
                                 const QRectF& visible) {
    // Without a parent, or with an empty parent, the frame is used as given.
    if (visible.isEmpty())
        return frame;
    QRectF placed = frame;
    // The panel is moved only when its bottom would fall below the visible area; otherwise it
    // stays under the object.
    if (placed.bottom() > visible.bottom()) {
        // The anchor is the object's bottom (or the visible area's, for an object reaching below it) plus
        // the gap the panel keeps from the object.
        const double gap = std::max(0.0, anchor.y() - std::min(object.bottom(), visible.bottom()));
        // Above the part of the object in sight, clear of the rotate handle over its top edge; for an object
        // wholly below the visible area, above that area's bottom.
        const double top = std::clamp(object.top(), visible.top(), visible.bottom());
        const double handle = object.top() >= visible.top() && object.top() < visible.bottom() ? rotateHandleReach() : 0;
        // For example, object top 50, visible top 0, gap 10, handle reach h and panel height 26
        // give a top at 50 - h - 10 - 26, kept if that is at least 0.
        const double above = top - handle - gap - placed.height();
        if (above >= visible.top())
            placed.moveTop(above);
        else
            placed.moveTop(std::max(visible.top(), visible.bottom() - placed.height()));
    }
    // A panel wider than the visible area keeps its centred position instead of being pinned to
    // one side.
    if (placed.width() <= visible.width()) {
        if (placed.left() < visible.left())
            placed.moveLeft(visible.left());
        else if (placed.right() > visible.right())
            placed.moveRight(visible.right());
    }
    return placed;
}

// ---------------------------------------------------------------------------------------------------------

KXFloatingPanel::KXFloatingPanel(QWidget* parent) : QWidget(parent) {
    // Panels start hidden and appear only through placeAt.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    QWidget::hide();
}

void KXFloatingPanel::hidePanel() {
    if (isVisible())
        QWidget::hide();
}

QRectF KXFloatingPanel::frameInSight(const QPointF& anchor, const QRectF& object, const QSizeF& size) const {
    // Frames are in the parent's coordinates, with the parent's own rectangle as the visible area.
    const QRectF visible = parentWidget() ? QRectF(parentWidget()->rect()) : QRectF();
    return floatingPanelFrameInSight(floatingPanelFrame(anchor, object.width(), size), anchor, object, visible);
}

void KXFloatingPanel::placeAt(const QRectF& frame) {
    // A change of size sets the whole geometry and repaints. A change of position only moves the
    // panel. An identical frame leaves the geometry alone.
    if (m_frame.width() != frame.width() || m_frame.height() != frame.height()) {
        m_frame = frame;
        setGeometry(pixelRect(frame));
        update();
    } else if (m_frame.topLeft() != frame.topLeft()) {
        m_frame = frame;
        move(pixelRect(frame).topLeft());
    }
    // Raising before showing puts a newly shown panel above its sibling widgets.
    if (!isVisible()) {
        raise();
        show();
    }
}

void KXFloatingPanel::paintEvent(QPaintEvent*) {
    // A dark rounded body, so that the panel stands out over any page.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    // The half-pixel inset keeps the antialiased outline inside the widget.
    body.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // The alpha of 220 shows through only because of the translucent background attribute set in
    // the constructor.
    painter.fillPath(body, QColor(40, 40, 40, 220));
}

// ---------------------------------------------------------------------------------------------------------

KXFloatingWindowController::KXFloatingWindowController(QWidget* parent) : KXFloatingPanel(parent) {
    setObjectName(QStringLiteral("FloatingPanel"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    m_forward = panelButton(QStringLiteral("\u2B06"), "btMoveObjectForward", this);
    m_backward = panelButton(QStringLiteral("\u2B07"), "btMoveObjectBackward", this);
    m_crop = panelButton(QStringLiteral("\u2702"), "btCrop", this);
    m_delete = panelButton(QStringLiteral("\u2715"), "btDelete", this);
    // The delete button's tip is looked up under "Delete", not under its object name.
    m_delete->setToolTip(kx::Bundle::main().localizedString(QStringLiteral("Delete")));
    m_delete->setAccessibleName(m_delete->toolTip());
    for (QPushButton* button : {m_forward, m_backward, m_crop, m_delete}) {
        button->setStyleSheet(QStringLiteral("color: white;"));
        row->addWidget(button);
    }
    // The initial size fits all four buttons; showRelativeToPoint chooses the width for each
    // placement.
    setGeometry(0, 0, int(kWidthWithCrop), int(kHeight));
}

void KXFloatingWindowController::objectForwardSetEnabel(bool enabled) {
    m_forward->setEnabled(enabled);
}

void KXFloatingWindowController::objectBackwardSetEnable(bool enabled) {
    m_backward->setEnabled(enabled);
}

bool KXFloatingWindowController::canForward() const {
    return m_forward->isEnabled();
}

bool KXFloatingWindowController::canBackward() const {
    return m_backward->isEnabled();
}

void KXFloatingWindowController::cropSetEnabel(bool enabled) {
    m_crop->setEnabled(enabled);
}

bool KXFloatingWindowController::canCrop() const {
    return m_crop->isEnabled();
}

void KXFloatingWindowController::showRelativeToPoint(const QPointF& anchor, const QRectF& objectRect, bool canCrop) {
    // Uses the narrower width when the crop button is hidden.
    const double width = canCrop ? kWidthWithCrop : kWidthWithoutCrop;
    cropSetEnabel(canCrop);
    // Without crop the crop button leaves the row, and the panel narrows to the three others.
    m_crop->setVisible(canCrop);
    placeAt(frameInSight(anchor, objectRect, {width, kHeight}));
}

// ---------------------------------------------------------------------------------------------------------

KXLockFloatingWindowController::KXLockFloatingWindowController(QWidget* parent) : KXFloatingPanel(parent) {
    setObjectName(QStringLiteral("LockFloatingPanel"));
    // The tip is set on the whole panel, so it shows over the margins as well as over the badge.
    setToolTip(kx::Bundle::main().localizedString(QStringLiteral("Lock")));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    auto* badge = panelButton(QStringLiteral("\U0001F512"), "Lock", this);
    // Disabled, the badge only shows the lock and takes no clicks.
    badge->setEnabled(false);
    row->addWidget(badge);
    setGeometry(0, 0, kWidth, kHeight);
}

void KXLockFloatingWindowController::showRelativeToPoint(const QPointF& anchor, const QRectF& objectRect) {
    placeAt(frameInSight(anchor, objectRect, {double(kWidth), double(kHeight)}));
}

// ---------------------------------------------------------------------------------------------------------

KXCropWindowController::KXCropWindowController(QWidget* parent) : KXFloatingPanel(parent) {
    setObjectName(QStringLiteral("CropPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(2);

    auto* top = new QHBoxLayout;
    m_min = panelButton(QStringLiteral("\u2212"), "btMinCrop", this);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("slCropImage"));
    m_slider->setFocusPolicy(Qt::NoFocus);
    // The slider works in integer steps of kSliderScale per unit of crop value.
    m_slider->setRange(0, int(std::lround(kSliderTop * kSliderScale)));
    connect(m_slider, &QSlider::valueChanged, this, [this] {
        // m_settingValue is true only inside the setters, so only the user's own moves emit
        // cropValueChanged.
        if (!m_settingValue)
            emit cropValueChanged();
    });
    m_max = panelButton(QStringLiteral("+"), "btMaxCrop", this);
    top->addWidget(m_min);
    top->addWidget(m_slider, 1);
    top->addWidget(m_max);
    column->addLayout(top);

    auto* bottom = new QHBoxLayout;
    m_segments = new QButtonGroup(this);
    m_segments->setExclusive(true);
    // Tags are the photo's crop render modes less one: 0 crops inside the frame, 1 stretches and crops.
    const struct {
        const char* title;
        int tag;
    } segments[] = {{"Crop", 0}, {"Stretch and Crop", 1}};
    for (const auto& segment : segments) {
        auto* button = new QPushButton(kx::Bundle::main().localizedString(QString::fromUtf8(segment.title)), this);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        m_segments->addButton(button, segment.tag);
        bottom->addWidget(button);
    }
    // The panel starts in the tag 0 mode.
    m_segments->button(0)->setChecked(true);
    // The posted notification carries no tag, so a receiver reads the mode through cropMode().
    connect(m_segments, &QButtonGroup::idClicked, this, [this](int) { cropModeSwich(); });
    m_reset = panelButton(QStringLiteral("\u21BA"), "btResetCrop", this);
    m_quit = panelButton(QStringLiteral("\u2713"), "btQuitCrop", this);
    for (QPushButton* button : {m_reset, m_quit})
        button->setStyleSheet(QStringLiteral("color: white;"));
    bottom->addStretch(1);
    bottom->addWidget(m_reset);
    bottom->addWidget(m_quit);
    column->addLayout(bottom);
    setGeometry(0, 0, kWidth, kHeight);
}

void KXCropWindowController::setCropCurrentValue(float value) {
    if (!std::isfinite(value))
        return;
    const int steps = int(std::lround(double(value) * kSliderScale));
    m_settingValue = true;
    // A crop narrower than a tenth of the image lies beyond the usual end: the slider reaches it too.
    m_slider->setMaximum(std::max({steps, m_slider->minimum(), int(std::lround(kSliderTop * kSliderScale))}));
    m_slider->setValue(steps);
    m_settingValue = false;
}

float KXCropWindowController::cropValue() const {
    return float(double(m_slider->value()) / kSliderScale);
}

void KXCropWindowController::setCropMinValue(float value) {
    if (!std::isfinite(value))
        return;
    const int minimum = int(std::lround(double(value) * kSliderScale));
    m_settingValue = true;
    // Raising the minimum can clamp the current value and fire valueChanged, which is why
    // m_settingValue is held around it.
    m_slider->setMinimum(minimum);
    if (m_slider->maximum() < minimum)
        m_slider->setMaximum(minimum);
    m_settingValue = false;
}

float KXCropWindowController::minCropValue() const {
    return float(double(m_slider->minimum()) / kSliderScale);
}

// Returns the checked button's index in the group's button list, which matches the tags only
// because buttons were added in tag order. It returns -1 when none is checked.
int KXCropWindowController::cropMode() const {
    const QList<QAbstractButton*> buttons = m_segments->buttons();
    for (int index = 0; index < buttons.size(); ++index) {
        if (buttons[index]->isChecked())
            return index;
    }
    return -1;
}

// An unknown tag changes nothing, and setChecked fires no idClicked, so synchronizing posts no
// notification.
void KXCropWindowController::synchronizeCropModeWithType(int tag) {
    if (QAbstractButton* button = m_segments->button(tag))
        button->setChecked(true);
}

void KXCropWindowController::cropModeSwich() {
    kx::NotificationCenter::defaultCenter().post(KXSwitchCropModeChange, this);
}

void KXCropWindowController::showRelativeToPoint(const QPointF& anchor, const QRectF& objectRect) {
    // The crop panel keeps its current widget size instead of computing a width.
    placeAt(frameInSight(anchor, objectRect, QSizeF(size())));
}
