/*
 * Gives the forms' checkboxes, radio buttons and plain combo boxes a dark grey title and keeps it
 * when Qt polishes those widgets again. restyleFormControls walks a form and every widget below
 * it, and applyDarkGreyTitle both sets the font and palette text roles and marks the widget with
 * kDarkGreyTitleProperty. KXApplicationStyle, a Fusion proxy that installApplicationStyle puts on
 * the application once, checks that mark in polish and applies the same look again. The mark
 * therefore has to be set for a widget to keep its look through later style changes.
 */
#include "controls/control_style.h"

#include "controls/popup_button.h"

#include <QApplication>
#include <QDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QRadioButton>
#include <QStyleFactory>

namespace kx::controls {

QColor darkGreyTitleColor() {
    return QColor(56, 56, 56);
}

QFont darkGreyTitleFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(12);
    return font;
}

namespace {

void setDarkGreyLook(QWidget* widget) {
    widget->setFont(darkGreyTitleFont());
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        palette.setColor(QPalette::Active, role, darkGreyTitleColor());
        palette.setColor(QPalette::Inactive, role, darkGreyTitleColor());
    }
    widget->setPalette(palette);
}

bool takesFormTitleStyle(QWidget* widget) {
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget))
        return true;
    // A KXPopUpButton is left out even when it casts to QComboBox, since it styles its items
    // itself.
    return qobject_cast<QComboBox*>(widget) && !qobject_cast<KXPopUpButton*>(widget);
}

}  // namespace

void applyDarkGreyTitle(QWidget* widget) {
    if (!widget)
        return;
    // The mark comes first, so that any polish from now on keeps the look.
    widget->setProperty(kDarkGreyTitleProperty, true);
    setDarkGreyLook(widget);
}

void setFormTextSize(QWidget* dialog) {
    if (!dialog)
        return;
    QFont font = dialog->font();
    font.setPointSizeF(darkGreyTitleFont().pointSizeF());
    dialog->setFont(font);
}

void restyleFormControls(QWidget* form) {
    if (!form)
        return;
    if (takesFormTitleStyle(form))
        applyDarkGreyTitle(form);
    for (QWidget* child : form->findChildren<QWidget*>())
        if (takesFormTitleStyle(child))
            applyDarkGreyTitle(child);
    // A dialog reads in one size: its labels, fields and buttons take its controls' title size. A form shown
    // inside another window (an inspector, a dialog's tab) leaves the size to that window.
    if (qobject_cast<QDialog*>(form))
        setFormTextSize(form);
}

KXApplicationStyle::KXApplicationStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void KXApplicationStyle::polish(QWidget* widget) {
    // The base polish runs first, so the dark grey font and palette are set after it and are what
    // stays.
    QProxyStyle::polish(widget);
    if (widget && widget->property(kDarkGreyTitleProperty).toBool())
        setDarkGreyLook(widget);
}

void installApplicationStyle() {
    // An installed KXApplicationStyle is kept, so repeated calls change nothing.
    if (dynamic_cast<KXApplicationStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new KXApplicationStyle);
}

}  // namespace kx::controls
