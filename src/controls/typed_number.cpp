/*
 * Reads and writes numbers in locale form. typedNumber walks the text once: it takes a sign,
 * integer digits with optional group separators, and an optional fraction. It rebuilds these in
 * C-locale form and converts them. typedWholeNumber and wholeNumberWhileTyping are built on it.
 * shownNumber formats in C form and then swaps in the locale's decimal separator.
 */
#include "controls/typed_number.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kx::controls {

namespace {

bool isDigitAt(const QString& text, qsizetype i) {
    return i < text.size() && text.at(i).isDigit();
}

// Whether `text` holds `piece` at `i` (an empty piece is never there).
bool holdsAt(const QString& text, qsizetype i, const QString& piece) {
    return !piece.isEmpty() && QStringView(text).mid(i).startsWith(piece);
}

// A group separator is taken only between groups of three digits: "1,234" but not "10,5" or "1,2345".
bool startsDigitGroup(const QString& text, qsizetype i) {
    return isDigitAt(text, i) && isDigitAt(text, i + 1) && isDigitAt(text, i + 2) && !isDigitAt(text, i + 3);
}

}  // namespace

std::optional<double> typedNumber(const QString& text, const QLocale& locale) {
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    // When the group separator could be mistaken for a decimal point, group skipping is turned off
    // entirely.
    const bool groupIsDecimal = group == decimal || group == QLatin1String(".");
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;

    // The number is rebuilt in the C locale's form ("-1234.5") and converted from there.
    QString number;
    // Either an ASCII hyphen or U+2212 MINUS SIGN counts as a minus.
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == QChar(0x2212))) {
        number += u'-';
        ++i;
    } else if (holdsAt(text, i, locale.negativeSign())) {
        number += u'-';
        i += locale.negativeSign().size();
    } else if (i < text.size() && text.at(i) == u'+') {
        ++i;
    }

    qsizetype digits = 0;
    const auto readDigits = [&](bool groupsAllowed) {
        while (i < text.size()) {
            if (text.at(i).isDigit()) {
                // digitValue maps any Unicode decimal digit to its ASCII form, so the C-locale
                // conversion can read it.
                number += QChar(u'0' + text.at(i).digitValue());
                ++digits;
                ++i;
            } else if (groupsAllowed && digits > 0 && !groupIsDecimal && holdsAt(text, i, group) &&
                       startsDigitGroup(text, i + group.size())) {
                i += group.size();
            } else {
                break;
            }
        }
    };
    readDigits(true);
    // The locale's separator is checked before ".", which matters where the locale's separator is
    // longer than one character.
    if (holdsAt(text, i, decimal) || holdsAt(text, i, QStringLiteral("."))) {
        i += holdsAt(text, i, decimal) ? decimal.size() : 1;
        number += u'.';
        // The fraction is read with group skipping turned off. digits counts both parts, so ".5"
        // reads 0.5, while "-" or "," alone reads nothing.
        readDigits(false);
    }
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    // A digit string too long for a double fails here and gives nothing.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> typedWholeNumber(const QString& text, const QLocale& locale) {
    const std::optional<double> value = typedNumber(text, locale);
    if (!value)
        return std::nullopt;
    // Example: "-3.7" gives -3, and "9999999999" gives INT_MAX.
    const double whole = std::trunc(*value);
    if (whole >= double(INT_MAX))
        return INT_MAX;
    if (whole <= double(INT_MIN))
        return INT_MIN;
    return int(whole);
}

QString wholeNumberWhileTyping(const QString& typed, int value, const QLocale& locale) {
    // Example, German locale, value 10: "10," reads as 10 and stays as typed; "12,7" reads 12.7
    // and is replaced by "12".
    return typedNumber(typed, locale) == double(value) ? typed : shownNumber(value, 0, locale);
}

QString shownNumber(double value, int decimals, const QLocale& locale) {
    // decimals is held to 0..12. Infinity and NaN come back in QString::number's form,
    // unlocalised.
    QString text = QString::number(value, 'f', std::clamp(decimals, 0, 12));
    if (!std::isfinite(value))
        return text;
    // "-0.00" is a zero: the sign of a value too small to show is dropped.
    if (text.startsWith(u'-') && text.count(u'0') + text.count(u'.') == text.size() - 1)
        text.remove(0, 1);
    const qsizetype point = text.indexOf(u'.');
    // The 'f' format never writes group separators, so the point is the only character to
    // localise.
    if (point >= 0)
        text.replace(point, 1, locale.decimalPoint());
    return text;
}

}  // namespace kx::controls
