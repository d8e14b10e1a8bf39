#include "document/xml_records.h"

#include "model/calendar_names.h"

#include <QDate>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>

namespace {

// The family of the interface font at 12 points; empty when no GUI application runs (there is no
// font system to ask then).
QString systemFontFamily() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(12);
    return font.family();
}

}  // namespace

VRTCalendarObject::VRTCalendarObject() : VRTSceneObject(VRTObjectTypeCalendar) {
    const QLocale locale;
    firstWeekday = calendarFirstWeekday(locale);
    weekdays = calendarWeekdayNames(locale);
    months = calendarMonthNames(locale);
    fontName = systemFontFamily();
    year = QDate::currentDate().year();
}
