// Whether a shown window's texts fit: every text is shown in full (not elided or cut off by its widget),
// every text widget lies inside the window, and all texts have one font size. Answers a list of what is
// wrong, one line a fault, so that a test shows every fault at once.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTextDocument>
#include <QWidget>

#include <map>

namespace kxtest {

// The text a widget shows, or an empty string for a widget that shows none of its own.
inline QString shownText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (Qt::mightBeRichText(label->text())) {
            QTextDocument document;
            document.setHtml(label->text());
            return document.toPlainText();
        }
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    return {};
}

// The text widgets of `window` that a person sees: visible, with a text.
inline std::vector<const QWidget*> shownTextWidgets(const QWidget* window) {
    std::vector<const QWidget*> widgets;
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->width() <= 0 || widget->height() <= 0)
            continue;
        // The fields of a combo box and the tool buttons of a file dialog's bar draw no text of their own.
        if (qobject_cast<const QLineEdit*>(widget) && qobject_cast<const QComboBox*>(widget->parentWidget()))
            continue;
        if (!shownText(widget).trimmed().isEmpty())
            widgets.push_back(widget);
    }
    return widgets;
}

inline QString describe(const QWidget* widget) {
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()),
                                           shownText(widget).left(40));
}

// Whether the text of one widget is shown in full within the widget.
inline bool textFitsItsWidget(const QWidget* widget) {
    const QString text = shownText(widget);
    const QFontMetrics metrics(widget->font());
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        const QRect room = label->contentsRect();
        if (label->wordWrap())
            return label->heightForWidth(label->width()) <= label->height() + 1;
        // A label with a buddy shows "&" as the underline of the next letter, not as a character.
        const int flags = int(label->alignment()) | (label->buddy() ? int(Qt::TextShowMnemonic) : 0);
        const QRect needed = metrics.boundingRect(QRect(0, 0, 100000, 100000), flags, text);
        return needed.width() <= room.width() && needed.height() <= room.height() + 1;
    }
    if (qobject_cast<const QAbstractButton*>(widget))
        return widget->sizeHint().width() <= widget->width();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        // Only the title is the group's own text; what it holds is checked widget by widget.
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        if (group->isCheckable())
            option.subControls |= QStyle::SC_GroupBoxCheckBox;
        const QRect title =
            group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        return title.right() < group->width() && metrics.horizontalAdvance(group->title().remove(u'&')) <= title.width();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        return metrics.horizontalAdvance(text) <= field.width();
    }
    return true;
}

// What does not fit in the shown window `window`: elided texts, text widgets outside it, and every font size
// beyond the first, each with the widgets concerned. The widgets named in `setApart` (a headline) may have a
// size of their own.
inline QStringList textFitFaults(const QWidget* window, const QStringList& setApart = {}) {
    QStringList faults;
    std::map<int, QStringList> bySize;  // pixel size -> widgets
    const QRect inside = window->rect();
    for (const QWidget* widget : shownTextWidgets(window)) {
        if (!textFitsItsWidget(widget))
            faults << QStringLiteral("cut short: ") + describe(widget);
        const QRect placed(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (!inside.contains(placed))
            faults << QStringLiteral("outside the window: ") + describe(widget);
        if (!setApart.contains(widget->objectName()))
            bySize[QFontInfo(widget->font()).pixelSize()] << describe(widget);
    }
    if (bySize.size() > 1)
        for (const auto& [size, widgets] : bySize)
            faults << QStringLiteral("%1 px: %2").arg(size).arg(widgets.join(QStringLiteral(", ")));
    return faults;
}

}  // namespace kxtest
