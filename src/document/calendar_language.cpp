#include "document/calendar_language.h"

#include "model/calendar_names.h"

#include <optional>

namespace {

// The forms in which templates write names: "Sunday", "Sun", "Su", "S" and "January", "Jan", "J".
enum class NameForm { Full, Short, TwoLetters, OneLetter };
constexpr NameForm kForms[] = {NameForm::Full, NameForm::Short, NameForm::TwoLetters, NameForm::OneLetter};

QString shortened(QString name, NameForm form) {
    // Some locales end their short names with a full stop ("So.", "janv."): the letters count.
    if (name.endsWith(u'.'))
        name.chop(1);
    return form == NameForm::TwoLetters ? name.left(2) : name;
}

// Some locales number what they do not name in one letter (Hebrew months are "1" to "12"): their short name
// serves then.
QString nameOrShort(const QString& narrow, const QString& shortName) {
    bool number = false;
    narrow.toInt(&number);
    return number ? shortName : narrow;
}

// Weekday `day`, 0 Sunday, in `form`.
QString weekdayName(const QLocale& locale, int day, NameForm form) {
    const int qtDay = day == 0 ? 7 : day;  // Qt counts Monday 1 to Sunday 7
    switch (form) {
    case NameForm::Full: return locale.dayName(qtDay, QLocale::LongFormat);
    case NameForm::Short: return locale.dayName(qtDay, QLocale::ShortFormat);
    case NameForm::TwoLetters: return shortened(locale.dayName(qtDay, QLocale::ShortFormat), form);
    case NameForm::OneLetter:
        return nameOrShort(locale.dayName(qtDay, QLocale::NarrowFormat), locale.dayName(qtDay, QLocale::ShortFormat));
    }
    return {};
}

// Month `month`, 0 January, in `form` (months have no two-letter form: the short one serves).
QString monthName(const QLocale& locale, int month, NameForm form) {
    switch (form) {
    case NameForm::Full: return locale.monthName(month + 1, QLocale::LongFormat);
    case NameForm::OneLetter:
        return nameOrShort(locale.monthName(month + 1, QLocale::NarrowFormat),
                           locale.monthName(month + 1, QLocale::ShortFormat));
    default: return locale.monthName(month + 1, QLocale::ShortFormat);
    }
}

template <typename Name>
std::optional<NameForm> englishForm(const QStringList& names, Name name) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (NameForm form : kForms) {
        bool all = true;
        for (int i = 0; i < names.size() && all; ++i)
            all = names[i].compare(name(english, i, form), Qt::CaseInsensitive) == 0;
        if (all)
            return form;
    }
    return std::nullopt;
}

}  // namespace

KXCalendarNames calendarNamesInLocale(const KXCalendarNames& names, const QLocale& locale) {
    if (names.weekdays.size() != 7 || names.months.size() != 12)
        return names;
    const std::optional<NameForm> weekdayForm = englishForm(names.weekdays, weekdayName);
    const std::optional<NameForm> monthForm = englishForm(names.months, monthName);
    if (!weekdayForm || !monthForm)
        return names;
    // A locale without names of its own keeps the English ones; its first weekday still counts.
    const QLocale language = calendarNameLocale(locale);
    KXCalendarNames local;
    local.firstWeekday = calendarFirstWeekday(locale);
    for (int day = 0; day < 7; ++day)
        local.weekdays << weekdayName(language, day, *weekdayForm);
    for (int month = 0; month < 12; ++month)
        local.months << monthName(language, month, *monthForm);
    return local;
}
