#include "inspectors/size_menu_button.h"

#include <QRegularExpression>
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
    // The name ends where the dimensions begin: "A4: 210 x 297 mm", "Greeting Card 216 x 279 mm".
    static const QRegularExpression dimensions(QStringLiteral("[:\\s]*\\d[\\d.,]*\"?\\s*[xX\u00D7]\\s*\\d"));
    const QRegularExpressionMatch match = dimensions.match(full);
    const QString name = match.hasMatch() ? full.left(match.capturedStart()).trimmed() : QString();
    if (!name.isEmpty() && metrics.horizontalAdvance(name) <= room)
        return name;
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
