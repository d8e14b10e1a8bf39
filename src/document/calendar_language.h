// The language of a template's calendars. A template made without a language in mind carries English month
// and weekday names; opened by a person whose locale is another, its calendars take that locale's names and
// first day of the week, as a calendar the person inserts does. A template whose names are of another language
// set them on purpose and keeps them.
#pragma once

#include <QLocale>
#include <QStringList>

#include <cstdint>

struct KXCalendarNames {
    std::int32_t firstWeekday = 0;  // 0 Sunday to 6 Saturday
    QStringList weekdays;           // seven, index 0 Sunday
    QStringList months;             // twelve, index 0 January
};

// The names in `locale`, in the forms the English names of `names` have (full, short, two letters or one
// letter), with the locale's first weekday; `names` itself when its names are not English in one of those
// forms.
KXCalendarNames calendarNamesInLocale(const KXCalendarNames& names, const QLocale& locale);
