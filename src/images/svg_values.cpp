/*
 * Parses the text forms of SVG attribute values: numbers, number lists, lengths, colours, paint
 * and transform lists. takeSVGNumber is the base of the rest: the list, length, rgb() and
 * transform readers call it and then require that nothing unread remains, answering nothing rather
 * than a partial value.
 */
#include "images/svg_values.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

// `at` moves only when a finite number is read; a sign with no digits, as in "-" or "+.", answers
// nothing and leaves `at` where it was.
std::optional<double> takeSVGNumber(QStringView text, qsizetype& at) {
    qsizetype i = at;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype digitsFrom = i;
    while (i < n && text[i].isDigit())
        ++i;
    bool any = i > digitsFrom;
    if (i < n && text[i] == u'.') {
        const qsizetype fraction = ++i;
        while (i < n && text[i].isDigit())
            ++i;
        any = any || i > fraction;
    }
    if (!any)
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype e = i + 1;
        if (e < n && (text[e] == u'+' || text[e] == u'-'))
            ++e;
        const qsizetype expFrom = e;
        while (e < n && text[e].isDigit())
            ++e;
        // As in "3e", the exponent is left unread when no digits follow it, so the number ends
        // before the 'e'.
        if (e > expFrom)
            i = e;
    }
    bool ok = false;
    const double value = text.mid(at, i - at).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    at = i;
    return value;
}

void skipSVGSeparators(QStringView text, qsizetype& at) {
    while (at < text.size() && (text[at].isSpace() || text[at] == u','))
        ++at;
}

// A run of separators counts as one, so "1,,2" gives 1 and 2. An empty text gives an empty list,
// and "1 a" gives nothing.
std::optional<std::vector<double>> svgNumberList(QStringView text) {
    std::vector<double> numbers;
    qsizetype at = 0;
    skipSVGSeparators(text, at);
    while (at < text.size()) {
        const std::optional<double> v = takeSVGNumber(text, at);
        if (!v)
            return std::nullopt;
        numbers.push_back(*v);
        skipSVGSeparators(text, at);
    }
    return numbers;
}

std::optional<double> svgLength(QStringView text, bool absoluteUnits) {
    const QStringView trimmed = text.trimmed();
    qsizetype at = 0;
    const std::optional<double> v = takeSVGNumber(trimmed, at);
    if (!v)
        return std::nullopt;
    // The unit must follow the number directly and match in case. With absolute units, "12pt" is
    // 12 × 96/72 = 16, while "12 pt" or "12PT" give nothing.
    const QStringView unit = trimmed.mid(at);
    if (unit.isEmpty() || unit == u"px")
        return *v;
    if (!absoluteUnits)
        return std::nullopt;
    static const QHash<QString, double> perUnit = {{QStringLiteral("pt"), 96.0 / 72}, {QStringLiteral("pc"), 16},
                                                   {QStringLiteral("mm"), 96 / 25.4}, {QStringLiteral("cm"), 96 / 2.54},
                                                   {QStringLiteral("in"), 96}};
    const auto it = perUnit.constFind(unit.toString());
    return it == perUnit.constEnd() ? std::nullopt : std::optional<double>(*v * *it);
}

std::optional<QColor> svgColor(QStringView text) {
    const QString t = text.trimmed().toString();
    // Only the 4- and 7-character forms (#RGB and #RRGGBB) are passed on to QColor, so the longer
    // forms it would read, with alpha or more digits, are refused.
    if (t.startsWith(u'#')) {
        if (t.size() != 4 && t.size() != 7)
            return std::nullopt;
        const QColor c = QColor::fromString(t);
        return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
    }
    if (t.startsWith(QLatin1String("rgb("), Qt::CaseInsensitive) && t.endsWith(u')')) {
        // The text between "rgb(" and the closing parenthesis must split into exactly three parts
        // at its commas.
        const QStringList parts = t.mid(4, t.size() - 5).split(u',');
        if (parts.size() != 3)
            return std::nullopt;
        int channels[3] = {};
        for (int i = 0; i < 3; ++i) {
            QStringView part = QStringView(parts[i]).trimmed();
            const bool percent = part.endsWith(u'%');
            if (percent)
                part.chop(1);
            qsizetype at = 0;
            const std::optional<double> v = takeSVGNumber(part, at);
            if (!v || at != part.size())
                return std::nullopt;
            // Percentages are scaled to 0..255, and every channel is then clamped and rounded:
            // "100%" gives 255, "300" gives 255 and "-5" gives 0.
            channels[i] = int(std::lround(std::clamp(percent ? *v * 2.55 : *v, 0.0, 255.0)));
        }
        return QColor(channels[0], channels[1], channels[2]);
    }
    // Any character other than a letter rules out a keyword, before QColor is asked.
    for (const QChar c : t) {
        if (!c.isLetter())
            return std::nullopt;
    }
    // The colour keywords, in any case.
    const QColor c = QColor::fromString(t.toLower());
    return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
}

SVGPaint svgPaint(QStringView text) {
    const QStringView t = text.trimmed();
    // "none" is checked before colours, so it is never given to the colour reader.
    if (t == u"none")
        return {SVGPaint::None, {}};
    if (const std::optional<QColor> c = svgColor(t))
        return {SVGPaint::Solid, *c};
    return {SVGPaint::Unreadable, {}};
}

std::optional<kx::AffineTransform> svgTransform(QStringView text) {
    kx::AffineTransform result;
    qsizetype at = 0;
    const auto skip = [&] { skipSVGSeparators(text, at); };
    skip();
    // Each part is a name followed by its arguments up to the first ')' after the '('. An empty or
    // separator-only text leaves the result as it was constructed.
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'(', at);
        if (open < 0)
            return std::nullopt;
        const QStringView name = text.mid(at, open - at).trimmed();
        const qsizetype close = text.indexOf(u')', open);
        if (close < 0)
            return std::nullopt;
        const std::optional<std::vector<double>> args = svgNumberList(text.mid(open + 1, close - open - 1));
        if (!args)
            return std::nullopt;
        const std::vector<double>& v = *args;
        kx::AffineTransform t;
        if (name == u"matrix" && v.size() == 6) {
            t = kx::AffineTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
        } else if (name == u"translate" && (v.size() == 1 || v.size() == 2)) {
            t = kx::AffineTransform::makeTranslation(v[0], v.size() == 2 ? v[1] : 0);
        } else if (name == u"scale" && (v.size() == 1 || v.size() == 2)) {
            t = kx::AffineTransform::makeScale(v[0], v.size() == 2 ? v[1] : v[0]);
        } else if (name == u"rotate" && (v.size() == 1 || v.size() == 3)) {
            // Degrees become radians; rotate(90) gives the matrix (0, 1, -1, 0, 0, 0), up to
            // rounding.
            const double r = v[0] * std::numbers::pi / 180;
            t = kx::AffineTransform(std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0);
            // With a centre, the point is moved so that the centre sits at the origin, then
            // rotated, then moved back.
            if (v.size() == 3)
                t = kx::AffineTransform::concat(
                    kx::AffineTransform::concat(kx::AffineTransform::makeTranslation(-v[1], -v[2]), t),
                    kx::AffineTransform::makeTranslation(v[1], v[2]));
        } else if (name == u"skewX" && v.size() == 1) {
            t = kx::AffineTransform(1, 0, std::tan(v[0] * std::numbers::pi / 180), 1, 0, 0);
        } else if (name == u"skewY" && v.size() == 1) {
            t = kx::AffineTransform(1, std::tan(v[0] * std::numbers::pi / 180), 0, 1, 0, 0);
        } else {
            // An unknown name, or a known one with the wrong number of arguments such as matrix
            // with five, makes the whole list unreadable.
            return std::nullopt;
        }
        // The list applies right to left: its last transform is the first a point goes through.
        result = kx::AffineTransform::concat(t, result);
        at = close + 1;
        skip();
    }
    return result;
}
