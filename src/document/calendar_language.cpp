#include "document/calendar_language.h"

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

// Weekday `day`, 0 Sunday, in `form`.
QString weekdayName(const QLocale& locale, int day, NameForm form) {
    const int qtDay = day == 0 ? 7 : day;  // Qt counts Monday 1 to Sunday 7
    switch (form) {
    case NameForm::Full: return locale.dayName(qtDay, QLocale::LongFormat);
    case NameForm::Short: return locale.dayName(qtDay, QLocale::ShortFormat);
    case NameForm::TwoLetters: return shortened(locale.dayName(qtDay, QLocale::ShortFormat), form);
    case NameForm::OneLetter: return locale.dayName(qtDay, QLocale::NarrowFormat);
    }
    return {};
}

// Month `month`, 0 January, in `form` (months have no two-letter form: the short one serves).
QString monthName(const QLocale& locale, int month, NameForm form) {
    switch (form) {
    case NameForm::Full: return locale.monthName(month + 1, QLocale::LongFormat);
    case NameForm::OneLetter: return locale.monthName(month + 1, QLocale::NarrowFormat);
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
    KXCalendarNames local;
    local.firstWeekday = std::int32_t(locale.firstDayOfWeek()) % 7;
    for (int day = 0; day < 7; ++day)
        local.weekdays << weekdayName(locale, day, *weekdayForm);
    for (int month = 0; month < 12; ++month)
        local.months << monthName(locale, month, *monthForm);
    return local;
}
