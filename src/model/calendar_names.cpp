/*
 * Turns a locale into the weekday names, month names and first weekday that calendars show. Both
 * name lists read their names through calendarNameLocale, so a locale without names gets US
 * English. The first weekday is read from the given locale itself.
 */
#include "model/calendar_names.h"

QLocale calendarNameLocale(const QLocale& locale) {
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QStringList calendarWeekdayNames(const QLocale& locale) {
    const QLocale names = calendarNameLocale(locale);
    QStringList weekdays;
    // Starting at Qt's 7 puts Sunday at index 0, then Monday to Saturday follow.
    for (int day : {7, 1, 2, 3, 4, 5, 6})  // Qt counts Monday 1 to Sunday 7
        weekdays << names.dayName(day, QLocale::NarrowFormat);
    return weekdays;
}

QStringList calendarMonthNames(const QLocale& locale) {
    const QLocale names = calendarNameLocale(locale);
    QStringList months;
    for (int month = 1; month <= 12; ++month)
        months << names.monthName(month, QLocale::ShortFormat);
    return months;
}

std::int32_t calendarFirstWeekday(const QLocale& locale) {
    // Sunday, 7, wraps to 0; Monday to Saturday keep 1 to 6.
    return std::int32_t(locale.firstDayOfWeek()) % 7;  // Qt counts Monday 1 to Sunday 7
}
