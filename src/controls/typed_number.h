// Numbers typed into fields and shown in them. Every numeric field of the application reads what was typed
// with typedNumber and writes its value with shownNumber, so that all of them agree with each other and with
// the person's locale. (Numbers stored in files are another matter: they always use "." and are read by
// graphics/text_values.)
#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace kx::controls {

// The number at the start of a typed text, after leading blanks: an optional sign ("-", "+" or the locale's
// minus sign), digits, and a fraction after the locale's decimal separator or after "." (both are taken in
// every locale; "10,5" and "10.5" read alike under a German locale). The locale's group separator is
// skipped where it separates groups of three digits ("1,234.5" under an English locale), unless it is one
// of the decimal separators. Whatever follows the number (a unit such as "mm") is ignored. No digits at the
// start, or a number too large to hold: nothing.
std::optional<double> typedNumber(const QString& text, const QLocale& locale = QLocale());

// A typed whole number: the typed number truncated toward zero and held to the int range.
std::optional<int> typedWholeNumber(const QString& text, const QLocale& locale = QLocale());

// What a whole-number field shows while the person types into it: the typed text as long as it reads as
// `value` (so "10," may still become "10,5", and "45px" stays), else the value itself ("12,7" shows "12").
QString wholeNumberWhileTyping(const QString& typed, int value, const QLocale& locale = QLocale());

// A value as fields show it: `decimals` digits after the locale's decimal separator, no group separators
// (which a reader taking "." as a decimal separator would misread), an ASCII minus, and never a negative
// zero: a value that rounds to zero at the shown precision is shown as zero.
QString shownNumber(double value, int decimals, const QLocale& locale = QLocale());

}  // namespace kx::controls
