#include "inspectors/size_menu_button.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

KXSizeMenuButton::KXSizeMenuButton(QWidget* parent) : QComboBox(parent) {
    // The button takes the width it is given, whatever the length of the descriptions in its menu.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
}

int KXSizeMenuButton::titleWidth() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width();
}

QString KXSizeMenuButton::shownTitle() const {
    const QString full = currentText();
    const QFontMetrics metrics = fontMetrics();
    const int room = titleWidth();
    if (metrics.horizontalAdvance(full) <= room)
        return full;
    const qsizetype colon = full.indexOf(QLatin1String(": "));
    if (colon > 0 && metrics.horizontalAdvance(full.left(colon)) <= room)
        return full.left(colon);
    return metrics.elidedText(full, Qt::ElideRight, room);
}

void KXSizeMenuButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = shownTitle();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
