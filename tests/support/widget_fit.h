// Finds the texts of a panel that do not fit the widgets showing them: labels, buttons, check boxes, radio
// buttons, fields (their text, or their placeholder while empty), pop-up buttons and segments, as far as
// they are shown, and any widget cut off by the side of the panel or of a view it lies in. Each finding names
// the widget, the text, and the width needed beside the width there is, so that a failing test says what to
// widen. widgetsOutsideWindow finds the controls of a window that reach past any of its edges.
#pragma once

#include "controls/control_geometry.h"
#include "controls/segmented_control.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionComboBox>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kxtest {

inline QString describeClip(const QWidget* widget, const QString& text, int needed, int available) {
    return QStringLiteral("%1 %2 \"%3\": needs %4, has %5")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text)
        .arg(needed)
        .arg(available);
}

// The width a line edit has for its text: its width less the frame and the two-pixel margins Qt keeps
// on either side of the text.
inline int lineEditTextWidth(const QLineEdit* field) {
    const int frame = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) : 0;
    const QMargins margins = field->textMargins();
    return field->width() - 2 * frame - 4 - margins.left() - margins.right();
}

// Whether a widget reaches past the left or right edge of one of the widgets it lies in (up to `root`), which
// then cut it off: a panel too narrow for its content, or a scroll area's view narrower than what it holds.
inline bool cutOffSideways(const QWidget* widget, const QWidget* root) {
    const QRect own(widget->mapTo(root, QPoint(0, 0)), widget->size());
    for (const QWidget* outer = widget->parentWidget(); outer; outer = outer->parentWidget()) {
        const QRect area(outer->mapTo(root, QPoint(0, 0)), outer->size());
        if (own.left() < area.left() || own.right() > area.right())
            return true;
        if (outer == root)
            break;
    }
    return false;
}

// The labels of a segmented control that are cut short, or that come so near an end of their segment or a
// divider that the rounded end or the divider drawn over them cuts into their letters: each label of a
// segment without an image lies, centred as the control draws it, kLabelClearance points clear of the
// one-point border at either end of the control and of the dividers.
inline QStringList clippedSegmentLabels(const kx::controls::KXSegmentedControl* segments) {
    constexpr double kLabelClearance = 3;
    constexpr double kEndBorder = 1;
    QStringList clipped;
    const int count = segments->segmentCount();
    std::vector<double> widths;
    for (int i = 0; i < count; ++i)
        widths.push_back(segments->width(i));
    const kx::controls::SegmentLayout layout = kx::controls::layoutSegments(widths, QRectF(segments->rect()));
    QFont font = segments->font();
    font.setPointSizeF(segments->labelPointSize());
    const QFontMetricsF metrics(font);
    for (int i = 0; i < count; ++i) {
        const QString label = segments->label(i);
        if (segments->shownLabel(i) != label) {
            clipped << describeClip(segments, label, 0, 0) +
                           QStringLiteral(" (shown \"%1\")").arg(segments->shownLabel(i));
            continue;
        }
        if (label.isEmpty() || !segments->image(i).isNull())
            continue;
        const QRectF frame = layout.drawRects[std::size_t(i)];
        const double left = i == 0 ? frame.left() + kEndBorder
                                   : kx::controls::segmentDividerRect(layout, std::size_t(i - 1)).right();
        const double right = i + 1 == count ? frame.right() - kEndBorder
                                            : kx::controls::segmentDividerRect(layout, std::size_t(i)).left();
        const double advance = metrics.horizontalAdvance(label);
        const double labelLeft = frame.left() + (frame.width() - advance) / 2;
        const double clearance = std::min(labelLeft - left, right - (labelLeft + advance));
        if (clearance < kLabelClearance)
            clipped << describeClip(segments, label, int(std::ceil(advance + 2 * kLabelClearance)),
                                    int(std::floor(right - left))) +
                           QStringLiteral(" (%1 points from its segment's edge)").arg(clearance, 0, 'f', 1);
    }
    return clipped;
}

inline QStringList clippedTexts(const QWidget* root) {
    QStringList clipped;
    QList<const QWidget*> widgets{root};
    for (const QWidget* child : root->findChildren<QWidget*>())
        widgets << child;
    for (const QWidget* w : widgets) {
        if (w != root && !w->isVisibleTo(root))
            continue;
        if (w != root && cutOffSideways(w, root)) {
            clipped << QStringLiteral("%1 %2 reaches past the panel's side")
                           .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
            continue;
        }
        const QFontMetrics metrics = w->fontMetrics();
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            const QString text = label->text();
            if (text.isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(text))
                continue;
            if (label->wordWrap()) {
                const int needed = label->heightForWidth(label->width());
                if (needed > label->height())
                    clipped << describeClip(w, text, needed, label->height()) + QStringLiteral(" (height)");
                continue;
            }
            const int needed = metrics.horizontalAdvance(text) + 2 * label->margin() + std::max(label->indent(), 0);
            if (needed > label->contentsRect().width())
                clipped << describeClip(w, text, needed, label->contentsRect().width());
        } else if (const auto* field = qobject_cast<const QLineEdit*>(w)) {
            const QString shown = field->text().isEmpty() ? field->placeholderText() : field->text();
            const int needed = metrics.horizontalAdvance(shown);
            if (needed > lineEditTextWidth(field))
                clipped << describeClip(w, shown, needed, lineEditTextWidth(field));
        } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            option.frame = combo->hasFrame();
            const QRect textArea = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                 QStyle::SC_ComboBoxEditField, combo);
            // A pop-up button may show a title of its own choosing for its entry (its shownTitle): that one
            // must fit, and must not be cut short.
            const QVariant own = combo->property("shownTitle");
            const QString title = own.isValid() ? own.toString() : combo->currentText();
            const int needed = metrics.horizontalAdvance(title);
            if (needed > textArea.width() || title.contains(QChar(0x2026)))
                clipped << describeClip(w, title, needed, textArea.width());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            const QString text = QString(button->text()).remove(u'&');
            if (text.isEmpty())
                continue;
            // The text must fit the part of the button the style draws it in.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            QStyle::SubElement contents = QStyle::SE_PushButtonContents;
            if (qobject_cast<const QCheckBox*>(w))
                contents = QStyle::SE_CheckBoxContents;
            else if (qobject_cast<const QRadioButton*>(w))
                contents = QStyle::SE_RadioButtonContents;
            else if (!qobject_cast<const QPushButton*>(w))
                contents = QStyle::SE_PushButtonContents;
            const int available = button->style()->subElementRect(contents, &option, w).width();
            const int needed = metrics.horizontalAdvance(text) + (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
            if (needed > available)
                clipped << describeClip(w, text, needed, available);
        } else if (const auto* segments = qobject_cast<const kx::controls::KXSegmentedControl*>(w)) {
            clipped << clippedSegmentLabels(segments);
        }
    }
    return clipped;
}

// The visible widgets of a window that reach past one of its edges, named with where they lie and the window's
// size. What a scroll area holds may reach past the window: it scrolls into sight.
inline QStringList widgetsOutsideWindow(const QWidget* window) {
    QStringList outside;
    const QRect bounds = window->rect();
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow())
            continue;
        bool scrolled = false;
        for (const QWidget* outer = w->parentWidget(); outer && outer != window; outer = outer->parentWidget())
            if (outer->objectName() == QLatin1String("qt_scrollarea_viewport"))
                scrolled = true;
        if (scrolled)
            continue;
        const QRect own(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!bounds.contains(own))
            outside << QStringLiteral("%1 %2 at (%3, %4) %5 x %6 in a window of %7 x %8")
                           .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                           .arg(own.x())
                           .arg(own.y())
                           .arg(own.width())
                           .arg(own.height())
                           .arg(bounds.width())
                           .arg(bounds.height());
    }
    return outside;
}

}  // namespace kxtest
