/*
 * Reads leading numbers from text in a locale-independent way. realNumberPrefix cuts out the
 * longest well-formed decimal real after leading white space, which the C library then converts in
 * the C locale. Integers are accumulated digit by digit with saturation, and booleans are decided
 * by their first significant character. The *OfText forms first remove every comma and then defer
 * to the string readers.
 */
#include "images/text_values.h"

#include <climits>
#include <cstdlib>
#include <locale.h>

namespace {

QString withoutCommas(const QString& text) {
    QString s = text;
    s.remove(u',');
    return s;
}

qsizetype skipWhiteSpace(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return i;
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The longest prefix of s, from `start`, that reads as a decimal real number; empty when none does.
QByteArray realNumberPrefix(const QString& s, qsizetype start) {
    qsizetype i = start;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < s.size() && isDigit(s.at(i)))
        ++i, ++digits;
    if (i < s.size() && s.at(i) == u'.') {
        ++i;
        while (i < s.size() && isDigit(s.at(i)))
            ++i, ++digits;
    }
    // A sign or point without digits, such as "-." or ".e5", reads as no number.
    if (digits == 0)
        return {};
    // The exponent is kept only when it has digits: "2e" and "2e+" both read as 2.
    qsizetype end = i;
    if (i < s.size() && (s.at(i) == u'e' || s.at(i) == u'E')) {
        ++i;
        if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-'))
            ++i;
        qsizetype exponentDigits = 0;
        while (i < s.size() && isDigit(s.at(i)))
            ++i, ++exponentDigits;
        if (exponentDigits > 0)
            end = i;
    }
    return s.mid(start, end - start).toLatin1();
}

// The C library's conversions read the decimal point of the current locale, which the application
// sets from the user's environment; the numbers in files always use ".", so convert in the C locale.
locale_t cLocale() {
    // Created once and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

}  // namespace

double doubleValueOfString(const QString& string) {
    const QByteArray number = realNumberPrefix(string, skipWhiteSpace(string));
    // An empty prefix gives 0 without calling the C library.
    return number.isEmpty() ? 0.0 : strtod_l(number.constData(), nullptr, cLocale());
}

float floatValueOfString(const QString& string) {
    const QByteArray number = realNumberPrefix(string, skipWhiteSpace(string));
    return number.isEmpty() ? 0.0f : strtof_l(number.constData(), nullptr, cLocale());
}

long long longLongValueOfString(const QString& string) {
    qsizetype i = skipWhiteSpace(string);
    bool negative = false;
    if (i < string.size() && (string.at(i) == u'+' || string.at(i) == u'-'))
        negative = string.at(i++) == u'-';
    // Accumulate toward the sign so that the smallest value itself is representable; saturate on overflow.
    long long value = 0;
    for (; i < string.size() && isDigit(string.at(i)); ++i) {
        const int digit = string.at(i).unicode() - u'0';
        // Compares before multiplying so the value never overflows. Example: a negative value of
        // −922337203685477580 with digit 8 passes, since (LLONG_MIN + 8) / 10 equals it, and
        // becomes LLONG_MIN exactly. With digit 9 the limit is −922337203685477579, so the value
        // saturates.
        if (negative ? value < (LLONG_MIN + digit) / 10 : value > (LLONG_MAX - digit) / 10)
            return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + (negative ? -digit : digit);
    }
    return value;
}

int intValueOfString(const QString& string) {
    const long long value = longLongValueOfString(string);
    // Values read past the 64-bit range are already saturated, and this clamps them further to
    // int.
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

bool boolValueOfString(const QString& string) {
    qsizetype i = skipWhiteSpace(string);
    if (i < string.size() && (string.at(i) == u'+' || string.at(i) == u'-'))
        ++i;
    // Leading zeros are skipped, so "007" is true while "0" and "-00" are false.
    while (i < string.size() && string.at(i) == u'0')
        ++i;
    if (i >= string.size())
        return false;
    const QChar c = string.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

// Commas are removed before reading, so "1,234.5" is read as "1234.5".
double doubleValueOfText(const QString& text) {
    return doubleValueOfString(withoutCommas(text));
}

float floatValueOfText(const QString& text) {
    return floatValueOfString(withoutCommas(text));
}

int intValueOfText(const QString& text) {
    return intValueOfString(withoutCommas(text));
}
