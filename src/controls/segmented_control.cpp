/*
 * Implements a row of segments drawn from stretched background images, each with a label, image,
 * tag, tooltip, enabled flag and selected flag. A segment's width comes from one of three sources:
 * it is set one by one, fitted to the contents (m_fitsWidths), or left at zero, in which case all
 * such segments share the room equally through layoutSegments. fitWidthsToContents and
 * fitLabelSize shrink the label font in half-point steps, and resize and font changes rerun
 * whichever of the two applies. Every selection change goes through applySelection, which emits
 * selectionChanged and queues one accessibility announcement. Mouse and keyboard input ends in
 * clicked(), which applies the mode's rule and emits activated.
 */
#include "controls/segmented_control.h"

#include "controls/control_accessibility.h"
#include "controls/control_geometry.h"
#include "controls/control_images.h"
#include "controls/focus_ring.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace kx::controls {

namespace {

// Multiplies the opacity for a disabled control and again for a disabled segment; drawInterior
// applies it once more to a disabled segment's image, so that image in a disabled control is drawn
// at 0.3 × 0.3 × 0.3.
constexpr double kDisabledAlpha = 0.3;
// Labels are white: fully opaque when selected, 70% alpha otherwise.
constexpr double kUnselectedLabelAlpha = 0.7;
constexpr double kImageLabelGap = 5;
// The image is drawn this far right of its centred slot; contentWidth and fittedLabel reserve it
// on both sides.
constexpr double kImageShift = 2;
// An image taller than the frame height minus this margin is scaled down to fit (see
// drawnImageSize).
constexpr double kImageHeightMargin = 10;
// Used only by sizeHint, for segments whose width is not set.
constexpr double kLabelPadding = 12;
// The air fitWidthsToContents leaves on either side of a segment's content, beyond the room fittedLabel
// keeps: with it a centred label stands clear of the rounded ends and of the dividers drawn over the frames.
constexpr double kFittedPadding = 3;
// The labels' size, and the smallest size they are set at, in steps of half a point, where a segment is too
// narrow for its label at full size (widths fitted to the labels, or equal shares).
constexpr double kLabelPointSize = 13;
// From 13 to 9 in steps of 0.5 the shrink loops take at most 8 steps.
constexpr double kSmallestLabelPointSize = 9;
constexpr double kLabelPointStep = 0.5;

// Index 0 is tested first, so a lone segment takes the left image; the "_down" variant is for a
// segment that is selected and enabled.
QString backgroundImageName(int index, int count, bool down) {
    QString name = index == 0 ? QStringLiteral("SeqLeft")
                   : index == count - 1 ? QStringLiteral("SeqRight")
                                        : QStringLiteral("SeqCenter");
    if (down)
        name += QStringLiteral("_down");
    return name;
}

}  // namespace

// Three-slice stretch: each end cap keeps its width and is only stretched vertically, and the
// middle takes up the rest. With a 21-px-wide image and a 100-px target, cap = min(10, 50) = 10,
// and the 1-px middle column fills 80 px. With a 15-px target, cap = min(10, 7) = 7, and a 7-px
// middle is squeezed into 1 px.
void drawStretchedImage(QPainter& painter, const QRectF& target, const QPixmap& image) {
    if (image.isNull() || target.isEmpty())
        return;
    const double dpr = image.devicePixelRatio();
    const double w = image.width() / dpr;
    const double h = image.height() / dpr;
    const double cap = std::min(std::floor((w - 1) / 2), std::floor(target.width() / 2));
    const double middle = w - 2 * cap;
    // Source rectangles are in device pixels, hence the scaling by dpr.
    auto source = [&](double x, double width) { return QRectF(x * dpr, 0, width * dpr, h * dpr); };
    painter.drawPixmap(QRectF(target.left(), target.top(), cap, target.height()), image, source(0, cap));
    painter.drawPixmap(QRectF(target.left() + cap, target.top(), target.width() - 2 * cap, target.height()), image,
                       source(cap, middle));
    painter.drawPixmap(QRectF(target.right() - cap, target.top(), cap, target.height()), image,
                       source(w - cap, cap));
}

// Tab focus only, so clicking a segment does not take the keyboard focus; the height is fixed.
KXSegmentedControl::KXSegmentedControl(QWidget* parent) : QWidget(parent) {
    installControlAccessibility();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void KXSegmentedControl::setSegmentCount(int count) {
    // New segments start unselected, so the selection changes only when selected segments go.
    const std::vector<bool> before = selection();
    const auto selectedBefore = std::count(before.begin(), before.end(), true);
    // A negative count clamps to zero segments; a pressed segment that no longer exists is
    // dropped, so a later release cannot click it.
    m_segments.resize(std::size_t(std::max(count, 0)));
    if (m_pressedSegment >= segmentCount())
        m_pressedSegment = -1;
    fitLabelSize();
    updateGeometry();
    update();
    const std::vector<bool> after = selection();
    // Only the number of selected segments is compared, which is enough because removing segments
    // can only lower it. Example: with 3 segments and the last one selected, a count of 2 drops
    // that count from 1 to 0 and emits the signal.
    if (std::count(after.begin(), after.end(), true) != selectedBefore)
        emit selectionChanged();
}

// Trims the current selection to the new mode's rule: Momentary clears every segment, SelectOne
// keeps only the first selected one, and SelectAny keeps them all; applySelection signals only
// when that changed anything.
void KXSegmentedControl::setSelectionMode(SelectionMode mode) {
    m_mode = mode;
    std::vector<bool> selected = selection();
    if (mode == SelectionMode::Momentary) {
        std::fill(selected.begin(), selected.end(), false);
    } else if (mode == SelectionMode::SelectOne) {
        const auto first = std::find(selected.begin(), selected.end(), true);
        if (first != selected.end())
            std::fill(first + 1, selected.end(), false);
    }
    applySelection(selected);
}

void KXSegmentedControl::setLabel(int segment, const QString& label) {
    if (!validSegment(segment))
        return;
    m_segments[std::size_t(segment)].label = label;
    fitLabelSize();
    updateGeometry();
    update();
}

QString KXSegmentedControl::label(int segment) const {
    return validSegment(segment) ? m_segments[std::size_t(segment)].label : QString();
}

void KXSegmentedControl::setImage(int segment, const QPixmap& image) {
    if (!validSegment(segment))
        return;
    m_segments[std::size_t(segment)].image = image;
    fitLabelSize();
    updateGeometry();
    update();
}

QPixmap KXSegmentedControl::image(int segment) const {
    return validSegment(segment) ? m_segments[std::size_t(segment)].image : QPixmap();
}

void KXSegmentedControl::setWidth(int segment, double width) {
    if (!validSegment(segment))
        return;
    // Widths set one by one are kept as they are, at the labels' full size.
    m_fitsWidths = false;
    // A negative width is stored as 0; fitLabelSize treats all-zero widths as equal shares.
    m_segments[std::size_t(segment)].width = std::max(width, 0.0);
    fitLabelSize();
    updateGeometry();
    update();
}

double KXSegmentedControl::width(int segment) const {
    return validSegment(segment) ? m_segments[std::size_t(segment)].width : 0;
}

// The width the segment needs at the current label size. Example: a label advance of 40.3 rounds
// up to 41; adding a 16-px image, a gap of 5, 2 × 2 shift, 1 and 2 × 3 air gives 73. The image is
// measured against the control's rect.
double KXSegmentedControl::contentWidth(const Segment& segment) const {
    const QSizeF imageSize = drawnImageSize(segment, QRectF(rect()));
    const double gap = !imageSize.isEmpty() && !segment.label.isEmpty() ? kImageLabelGap : 0;
    const double label = segment.label.isEmpty() ? 0 : std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(segment.label));
    // The room fittedLabel leaves, a pixel for rounding, and a little air on either side.
    return label + imageSize.width() + gap + 2 * kImageShift + 1 + 2 * kFittedPadding;
}

void KXSegmentedControl::fitWidthsToContents() {
    const int count = segmentCount();
    // With no segments, m_fitsWidths stays as it was.
    if (count == 0)
        return;
    m_fitsWidths = true;
    // Every drawn frame but the last is kSegmentSpacing wider than the segment's own width.
    std::vector<double> needed;
    double total = 0;
    const double room = rect().width();
    auto measure = [&] {
        needed.clear();
        total = kSegmentSpacing * (count - 1);
        for (int i = 0; i < count; ++i) {
            const double drawn = contentWidth(m_segments[std::size_t(i)]);
            // The last segment has no spacing to draw into, so it keeps its full need.
            needed.push_back(i + 1 < count ? std::max(drawn - kSegmentSpacing, 0.0) : drawn);
            total += needed.back();
        }
    };
    // Labels too long for the room at full size get smaller until all of them fit whole.
    m_labelPointSize = kLabelPointSize;
    measure();
    while (total > room && m_labelPointSize - kLabelPointStep >= kSmallestLabelPointSize) {
        m_labelPointSize -= kLabelPointStep;
        measure();
    }
    // Spare room is split evenly: with a room of 300, a total of 240 and 3 segments, each segment
    // gets 20 more. If the labels still overflow at the smallest size, every width is scaled by
    // the same factor so that the widths plus spacing add up to the room; no segment drops below 1
    // px.
    const double spare = room - total;
    for (int i = 0; i < count; ++i) {
        double width = needed[std::size_t(i)];
        if (spare >= 0)
            width += spare / count;
        else if (total > 0)
            width *= (room - kSegmentSpacing * (count - 1)) / (total - kSegmentSpacing * (count - 1));
        m_segments[std::size_t(i)].width = std::max(width, 1.0);
    }
    update();
}

// Applies only to equal shares. The size is reset to full, then lowered until every segment's
// content fits its drawn rect, or until it reaches the smallest size. Any set width, or a control
// with no size yet, leaves the full size.
void KXSegmentedControl::fitLabelSize() {
    // Widths fitted to the labels choose the size with them; widths set one by one keep the full size.
    if (m_fitsWidths)
        return;
    m_labelPointSize = kLabelPointSize;
    const bool equalShares =
        std::all_of(m_segments.begin(), m_segments.end(), [](const Segment& segment) { return segment.width <= 0; });
    if (!equalShares || rect().isEmpty())
        return;
    const SegmentLayout layout = segmentLayout();
    auto tooNarrow = [&] {
        for (std::size_t i = 0; i < m_segments.size(); ++i)
            if (contentWidth(m_segments[i]) > layout.drawRects[i].width())
                return true;
        return false;
    };
    while (tooNarrow() && m_labelPointSize - kLabelPointStep >= kSmallestLabelPointSize)
        m_labelPointSize -= kLabelPointStep;
}

void KXSegmentedControl::setSegmentToolTip(int segment, const QString& tip) {
    if (validSegment(segment))
        m_segments[std::size_t(segment)].toolTip = tip;
}

QString KXSegmentedControl::segmentToolTip(int segment) const {
    return validSegment(segment) ? m_segments[std::size_t(segment)].toolTip : QString();
}

bool KXSegmentedControl::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // Only the segment under the pointer supplies the tip; without one, any shown tip is
        // hidden. The event is always consumed, so the widget's own toolTip is never shown.
        const QString tip = segmentToolTip(segmentAt(segmentLayout(), help->pos().x()));
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

void KXSegmentedControl::setTag(int segment, int tag) {
    if (validSegment(segment))
        m_segments[std::size_t(segment)].tag = tag;
}

int KXSegmentedControl::tag(int segment) const {
    // Returns -1 for an index outside the segments.
    return validSegment(segment) ? m_segments[std::size_t(segment)].tag : -1;
}

void KXSegmentedControl::setSegmentEnabled(int segment, bool enabled) {
    if (!validSegment(segment))
        return;
    m_segments[std::size_t(segment)].enabled = enabled;
    update();
}

bool KXSegmentedControl::isSegmentEnabled(int segment) const {
    return validSegment(segment) && m_segments[std::size_t(segment)].enabled;
}

std::vector<bool> KXSegmentedControl::selection() const {
    std::vector<bool> selected;
    selected.reserve(m_segments.size());
    for (const Segment& segment : m_segments)
        selected.push_back(segment.selected);
    return selected;
}

// Does nothing when the selection is unchanged, so no signal is sent. The first change after the
// segment count changed (or the first ever) stores the selection from before the change, so the
// queued announcement compares against it. Callers pass a vector with one entry per segment.
void KXSegmentedControl::applySelection(const std::vector<bool>& selected) {
    if (selected == selection())
        return;
    if (m_announcedSelection.size() != m_segments.size())
        m_announcedSelection = selection();
    for (std::size_t i = 0; i < m_segments.size(); ++i)
        m_segments[i].selected = selected[i];
    update();
    announceSelectionLater();
    emit selectionChanged();
}

// Ignored in Momentary mode. In SelectOne, selecting a segment clears the others, while
// deselecting it clears only that segment and leaves none selected.
void KXSegmentedControl::setSelected(int segment, bool selected) {
    if (!validSegment(segment) || m_mode == SelectionMode::Momentary)
        return;
    std::vector<bool> next = selection();
    if (m_mode == SelectionMode::SelectOne && selected)
        std::fill(next.begin(), next.end(), false);
    next[std::size_t(segment)] = selected;
    applySelection(next);
}

bool KXSegmentedControl::isSelected(int segment) const {
    return validSegment(segment) && m_segments[std::size_t(segment)].selected;
}

int KXSegmentedControl::selectedSegment() const {
    for (int i = 0; i < segmentCount(); ++i)
        if (m_segments[std::size_t(i)].selected)
            return i;
    return -1;
}

// SelectOne ends with just this segment selected, and SelectAny adds it to the others; an invalid
// index clears every segment in either mode.
void KXSegmentedControl::setSelectedSegment(int segment) {
    if (m_mode == SelectionMode::Momentary)
        return;
    std::vector<bool> next(m_segments.size(), false);
    if (m_mode == SelectionMode::SelectAny)
        next = selection();
    if (validSegment(segment))
        next[std::size_t(segment)] = true;
    else
        std::fill(next.begin(), next.end(), false);
    applySelection(next);
}

// The first segment with the tag becomes the only selected one, in SelectAny too; Momentary clears
// all. When no tag matches, every segment is cleared and the result is false.
bool KXSegmentedControl::selectSegmentWithTag(int tag) {
    for (int i = 0; i < segmentCount(); ++i)
        if (m_segments[std::size_t(i)].tag == tag) {
            std::vector<bool> next(m_segments.size(), false);
            if (m_mode != SelectionMode::Momentary)
                next[std::size_t(i)] = true;
            applySelection(next);
            return true;
        }
    applySelection(std::vector<bool>(m_segments.size(), false));
    return false;
}

int KXSegmentedControl::selectedTag() const {
    const int segment = selectedSegment();
    return segment < 0 ? -1 : m_segments[std::size_t(segment)].tag;
}

SegmentLayout KXSegmentedControl::segmentLayout() const {
    std::vector<double> widths;
    for (const Segment& segment : m_segments)
        widths.push_back(segment.width);
    // layoutSegments turns the stored widths, zeros included, into frames over the control's rect.
    return layoutSegments(widths, QRectF(rect()));
}

QFont KXSegmentedControl::labelFont() const {
    QFont font = this->font();
    font.setPointSizeF(m_labelPointSize);
    return font;
}

void KXSegmentedControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_fitsWidths)
        fitWidthsToContents();
    else
        fitLabelSize();
}

// Width example: a segment with no set width, a 50-px label and no image asks for 50 + 2 × 12 =
// 74. The height is at least 24, or the font's height plus 8.
QSize KXSegmentedControl::sizeHint() const {
    // The size that shows every label at full size; set smaller is only what a narrower control falls back on.
    QFont fullSize = font();
    fullSize.setPointSizeF(kLabelPointSize);
    const QFontMetricsF metrics(fullSize);
    double total = 0;
    for (const Segment& segment : m_segments) {
        double width = segment.width;
        if (width <= 0) {
            width = metrics.horizontalAdvance(segment.label) + 2 * kLabelPadding;
            if (!segment.image.isNull())
                width += segment.image.deviceIndependentSize().width() + kImageLabelGap;
        }
        total += width;
    }
    total += kSegmentSpacing * double(std::max(segmentCount() - 1, 0));
    return {int(std::ceil(std::max(total, 24.0))), std::max(24, int(std::ceil(metrics.height())) + 8)};
}

QSize KXSegmentedControl::minimumSizeHint() const {
    // Allows 12 px per segment, however long the labels are.
    return {segmentCount() * 12, sizeHint().height()};
}

void KXSegmentedControl::changeEvent(QEvent* event) {
    // Widths fitted to the labels follow a new font.
    if (event->type() == QEvent::FontChange) {
        if (m_fitsWidths)
            fitWidthsToContents();
        else
            fitLabelSize();
    }
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}

void KXSegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Clipping keeps stretched images and the focus ring inside the widget.
    painter.setClipRect(rect());
    const SegmentLayout layout = segmentLayout();
    const double controlAlpha = isEnabled() ? 1.0 : kDisabledAlpha;
    for (int i = 0; i < segmentCount(); ++i) {
        // A disabled segment in a disabled control draws at 0.3 × 0.3 = 0.09.
        painter.setOpacity(controlAlpha * (m_segments[std::size_t(i)].enabled ? 1.0 : kDisabledAlpha));
        drawSegment(painter, i, layout.drawRects[std::size_t(i)]);
    }
    // The dividers go last, over every background.
    const QPixmap divider = controlImage(QStringLiteral("SegmentDivider"));
    painter.setOpacity(controlAlpha);
    // One divider per boundary, count − 1 in all, each drawn with the whole divider image.
    for (std::size_t i = 0; i + 1 < m_segments.size(); ++i)
        painter.drawPixmap(segmentDividerRect(layout, i), divider, QRectF(divider.rect()));
    if (hasFocus() && validSegment(m_keySegment)) {
        // On a selected segment the highlight colour is the segment's own: the ring takes a colour that
        // stands out from the segment under it.
        const Segment& keyed = m_segments[std::size_t(m_keySegment)];
        // The ring's contrast is measured against the centre pixel of the same background image
        // the segment uses; when that image is missing, the palette's Button colour is used
        // instead.
        const QImage under =
            controlImage(backgroundImageName(m_keySegment, segmentCount(), keyed.enabled && keyed.selected)).toImage();
        const QColor background = under.isNull() ? palette().color(QPalette::Button)
                                                 : under.pixelColor(under.width() / 2, under.height() / 2);
        paintFocusRing(painter, *this, layout.drawRects[std::size_t(m_keySegment)].adjusted(1, 1, -1, -1), 3,
                       focusRingColorOn(*this, background));
    }
}

void KXSegmentedControl::drawSegment(QPainter& painter, int index, const QRectF& frame) const {
    const Segment& segment = m_segments[std::size_t(index)];
    const bool down = segment.enabled && segment.selected;
    const QPixmap background = controlImage(backgroundImageName(index, segmentCount(), down));
    // The background is drawn on the frame rounded out to whole pixels, while the interior uses
    // the exact frame.
    drawStretchedImage(painter, QRectF(frame.toAlignedRect()), background);
    drawInterior(painter, segment, frame);
}

// Taller images keep their aspect ratio. Example: a 32×32 image in a 22-px frame may be 12 high,
// so it is drawn 12×12. With a frame of 10 px or less, the image keeps its natural size.
QSizeF KXSegmentedControl::drawnImageSize(const Segment& segment, const QRectF& frame) const {
    if (segment.image.isNull())
        return {};
    QSizeF imageSize = segment.image.deviceIndependentSize();
    const double maxHeight = frame.height() - kImageHeightMargin;
    if (imageSize.height() > maxHeight && maxHeight > 0)
        imageSize = imageSize.scaled(QSizeF(1e9, maxHeight), Qt::KeepAspectRatio);
    return imageSize;
}

QString KXSegmentedControl::fittedLabel(const Segment& segment, const QRectF& frame) const {
    const QSizeF imageSize = drawnImageSize(segment, frame);
    const double gap = !imageSize.isEmpty() && !segment.label.isEmpty() ? kImageLabelGap : 0;
    // The label's room excludes the shift on both sides, the image and the gap; in an 80-px frame
    // with a 16-px image that is 80 − 4 − 16 − 5 = 55 px, and a longer label is elided at the
    // right.
    const double available = std::max(frame.width() - 2 * kImageShift - imageSize.width() - gap, 0.0);
    return QFontMetricsF(labelFont()).elidedText(segment.label, Qt::ElideRight, available);
}

QString KXSegmentedControl::shownLabel(int segment) const {
    if (!validSegment(segment))
        return {};
    return fittedLabel(m_segments[std::size_t(segment)], segmentLayout().drawRects[std::size_t(segment)]);
}

void KXSegmentedControl::drawInterior(QPainter& painter, const Segment& segment, const QRectF& frame) const {
    const QFontMetricsF metrics(labelFont());
    const QSizeF imageSize = drawnImageSize(segment, frame);
    const double gap = !imageSize.isEmpty() && !segment.label.isEmpty() ? kImageLabelGap : 0;
    const QString label = fittedLabel(segment, frame);
    const double labelWidth = label.isEmpty() ? 0 : metrics.horizontalAdvance(label);
    // The image, gap and label are centred as one group; the image is then drawn kImageShift to
    // the right of the group's start.
    double x = frame.left() + (frame.width() - imageSize.width() - gap - labelWidth) / 2;
    const double segmentOpacity = painter.opacity();
    if (!imageSize.isEmpty()) {
        if (!segment.enabled)
            painter.setOpacity(segmentOpacity * kDisabledAlpha);
        const QRectF target(x + kImageShift, frame.top() + (frame.height() - imageSize.height()) / 2,
                            imageSize.width(), imageSize.height());
        painter.drawPixmap(target, segment.image, QRectF(segment.image.rect()));
        painter.setOpacity(segmentOpacity);
        x += imageSize.width() + gap;
    }
    if (!label.isEmpty()) {
        QColor color(Qt::white);
        if (!segment.selected)
            color.setAlphaF(kUnselectedLabelAlpha);
        painter.setFont(labelFont());
        painter.setPen(color);
        // One extra pixel of width keeps the measured text from being cut; the label's dimming for
        // a disabled segment comes from the painter's opacity.
        painter.drawText(QRectF(x, frame.top(), labelWidth + 1, frame.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         label);
    }
}

void KXSegmentedControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int segment = segmentAt(segmentLayout(), event->position().x());
    // Only an enabled segment can be pressed; a press elsewhere stores -1, and the release then
    // clicks nothing.
    m_pressedSegment = isSegmentEnabled(segment) ? segment : -1;
    event->accept();
}

void KXSegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int pressed = m_pressedSegment;
    // Cleared before any check, so each press yields at most one click.
    m_pressedSegment = -1;
    const int segment = segmentAt(segmentLayout(), event->position().x());
    // A click counts only when it ends on the segment where it began.
    if (pressed >= 0 && segment == pressed && rect().contains(event->position().toPoint()))
        clicked(segment);
    event->accept();
}

void KXSegmentedControl::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        const int direction = key == Qt::Key_Left ? -1 : 1;
        int next = m_keySegment + direction;
        // Arrows skip disabled segments and stop at the ends without wrapping; when no enabled
        // segment lies that way, the key is still consumed.
        while (validSegment(next) && !isSegmentEnabled(next))
            next += direction;
        if (validSegment(next)) {
            m_keySegment = next;
            announcePartFocus(this, next);
            // In SelectOne, moving with the arrows also selects; in the other modes it only moves
            // the key segment.
            if (m_mode == SelectionMode::SelectOne)
                clicked(next);
            update();
        }
        event->accept();
        return;
    }
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && isSegmentEnabled(m_keySegment)) {
        clicked(m_keySegment);
        event->accept();
        return;
    }
    // Other keys, Tab among them, go to QWidget.
    QWidget::keyPressEvent(event);
}

void KXSegmentedControl::announceSelectionLater() {
    // At most one announcement is queued at a time, and none when no accessibility client is
    // active. The queued call compares the selection against m_announcedSelection, announces each
    // segment that differs (or is new), and then stores the current selection.
    if (m_selectionAnnouncePending || !QAccessible::isActive())
        return;
    m_selectionAnnouncePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_selectionAnnouncePending = false;
            const std::vector<bool> now = selection();
            for (std::size_t i = 0; i < now.size(); ++i)
                if (i >= m_announcedSelection.size() || now[i] != m_announcedSelection[i])
                    announcePartChecked(this, int(i));
            m_announcedSelection = now;
        },
        Qt::QueuedConnection);
}

void KXSegmentedControl::focusInEvent(QFocusEvent* event) {
    // The keys start on the segment chosen, wherever they last were: Space there keeps the choice.
    if (const int chosen = selectedSegment(); m_mode == SelectionMode::SelectOne && validSegment(chosen))
        m_keySegment = chosen;
    QWidget::focusInEvent(event);
    // The control's own focus is told once this event is over; the segment the keys are on is told after it.
    QMetaObject::invokeMethod(this, [this] {
        if (validSegment(m_keySegment))
            announcePartFocus(this, m_keySegment);
    }, Qt::QueuedConnection);
}

// The keys follow the click. SelectOne selects only this segment, SelectAny toggles it, and
// Momentary changes nothing. applySelection sends selectionChanged first if anything changed;
// activated is sent on every click, in every mode.
void KXSegmentedControl::clicked(int segment) {
    m_keySegment = segment;
    std::vector<bool> next = selection();
    switch (m_mode) {
    case SelectionMode::SelectOne:
        std::fill(next.begin(), next.end(), false);
        next[std::size_t(segment)] = true;
        break;
    case SelectionMode::SelectAny:
        next[std::size_t(segment)] = !next[std::size_t(segment)];
        break;
    case SelectionMode::Momentary:
        break;
    }
    applySelection(next);
    emit activated(segment);
}

}  // namespace kx::controls
