// The weekday and month names a new calendar shows, and the day its weeks start on, taken from a locale.
// The C and POSIX locales (the default of many minimal systems) have no names of their own: asked for the
// very short weekday names they give the numbers 1 to 7, and for the narrow month names 1 to 12. Calendars
// show the application's own language, English, there instead.
#pragma once

#include <QLocale>
#include <QStringList>

#include <cstdint>

// The locale whose names calendars show for `locale`: the locale itself, or English where it has none.
QLocale calendarNameLocale(const QLocale& locale);

// The seven very short weekday names, index 0 Sunday.
QStringList calendarWeekdayNames(const QLocale& locale);

// The twelve short month names, index 0 January.
QStringList calendarMonthNames(const QLocale& locale);

// The locale's first day of the week, 0 Sunday to 6 Saturday.
std::int32_t calendarFirstWeekday(const QLocale& locale);
