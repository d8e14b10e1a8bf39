/*
 * Decides, element by element as a document is read, whether each start tag and its attributes
 * stay within what the program's own reader draws as written. keepsTo must see every start element
 * in document order and endElement every end element: keepsTo pushes each group's opacity flag
 * onto m_groups, endElement pops it, and the gradient ids keepsTo records let later fill values
 * that name them pass.
 */
#include "images/svg_own_conventions.h"

#include "images/svg_values.h"

#include <QRegularExpression>

#include <algorithm>

// Refusals that depend on context, a nested group or a gradient given in fractions, clear keeps
// instead of returning at once, so the group is still pushed and the gradient's id still recorded.
bool SVGOwnConventions::keepsTo(const QString& name, const Attributes& attributes) {
    bool keeps = true;
    static const QSet<QString> ownElements = {
        QStringLiteral("svg"),     QStringLiteral("g"),        QStringLiteral("defs"),
        QStringLiteral("circle"),  QStringLiteral("ellipse"),  QStringLiteral("rect"),
        QStringLiteral("line"),    QStringLiteral("polyline"), QStringLiteral("polygon"),
        QStringLiteral("path"),    QStringLiteral("linearGradient"), QStringLiteral("radialGradient"),
        QStringLiteral("stop")};
    // Refused before any state changes, so no group entry is pushed for these elements.
    if (!ownElements.contains(name))
        return false;
    // A group inside a group with an opacity loses it in the program's own reader.
    if (name == QLatin1String("g")) {
        const bool insideOpacity = std::find(m_groups.begin(), m_groups.end(), true) != m_groups.end();
        const bool hasOpacity = attributes.contains(QStringLiteral("opacity"));
        if (insideOpacity)
            keeps = false;
        // Pushed for every g, whether it keeps or not, so the end tag's pop in endElement removes
        // exactly this entry.
        m_groups.push_back(hasOpacity);
    }
    static const QSet<QString> shapeKeys = {
        QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"), QStringLiteral("height"),
        QStringLiteral("cx"), QStringLiteral("cy"), QStringLiteral("r"), QStringLiteral("rx"),
        QStringLiteral("ry"), QStringLiteral("x1"), QStringLiteral("y1"), QStringLiteral("x2"),
        QStringLiteral("y2"), QStringLiteral("points"), QStringLiteral("d"), QStringLiteral("opacity"),
        QStringLiteral("fill"), QStringLiteral("stroke"), QStringLiteral("stroke-width"),
        QStringLiteral("stroke-dasharray"), QStringLiteral("stroke-miterlimit"), QStringLiteral("stroke-linecap"),
        QStringLiteral("stroke-linejoin"), QStringLiteral("transform")};
    const bool isGradient = name == QLatin1String("linearGradient") || name == QLatin1String("radialGradient");
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
        const QString& key = it.key();
        const QString& value = *it;
        // Ids, namespaced attributes such as xlink:href, and namespace declarations pass on any
        // element without a check.
        if (key == QLatin1String("id") || key.contains(u':') || key.startsWith(QLatin1String("xmlns")))
            continue;
        bool own = false;
        // On a shape, a key outside shapeKeys, such as style or class, leaves own false and
        // refuses the element; defs takes no other attributes.
        if (name == QLatin1String("svg")) {
            own = key == QLatin1String("viewBox") || key == QLatin1String("width") ||
                  key == QLatin1String("height") || key == QLatin1String("version");
        } else if (name == QLatin1String("g")) {
            own = key == QLatin1String("opacity");
        } else if (name == QLatin1String("defs")) {
            own = false;
        } else if (name == QLatin1String("stop")) {
            own = key == QLatin1String("offset") ||
                  (key == QLatin1String("style") && stopStyle(value));
        } else if (isGradient) {
            own = key == QLatin1String("x1") || key == QLatin1String("y1") || key == QLatin1String("x2") ||
                  key == QLatin1String("y2") || key == QLatin1String("cx") || key == QLatin1String("cy") ||
                  key == QLatin1String("r") ||
                  (key == QLatin1String("gradientUnits") && value == QLatin1String("userSpaceOnUse")) ||
                  (key == QLatin1String("gradientTransform") && transform(value));
            // Gradient coordinates must also read as SVG lengths; gradientUnits and
            // gradientTransform were already checked by value.
            if (own && key != QLatin1String("gradientUnits") && key != QLatin1String("gradientTransform"))
                own = svgLength(value).has_value();
        } else if (shapeKeys.contains(key)) {
            own = shapeValue(name, key, value);
        }
        if (!own)
            return false;
    }
    if (isGradient) {
        // Recorded so that a later fill naming this id passes; a fill that names a gradient
        // defined further down is refused.
        m_gradients.insert(attributes.value(QStringLiteral("id")));
        // Coordinates all within 0..1 without units are fractions of the shape's box, which the program's
        // own reader does not apply.
        if (!attributes.contains(QStringLiteral("gradientUnits"))) {
            bool fractions = true;
            for (const char* key : {"x1", "y1", "x2", "y2", "cx", "cy", "r"}) {
                const double v = attributes.value(QLatin1String(key)).toDouble();
                fractions = fractions && v >= 0 && v <= 1;
            }
            if (fractions)
                keeps = false;
        }
    }
    return keeps;
}

// For example, "stop-color:#ff0000; stop-opacity:0.5;" matches, but a space after "stop-color:", a
// short #f00, or any other property does not.
bool SVGOwnConventions::stopStyle(const QString& style) {
    static const QRegularExpression form(
        QStringLiteral("^stop-color:#[0-9a-fA-F]{6}(;\\s*stop-opacity:\\s*[0-9.]+)?;?$"));
    return form.match(style.trimmed()).hasMatch();
}

bool SVGOwnConventions::transform(const QString& value) {
    const QString t = value.trimmed();
    if (!t.startsWith(QLatin1String("matrix(")) || !t.endsWith(u')'))
        return false;
    // Drops "matrix(" and ")": "matrix(1 0 0 1 10 20)" passes, while "matrix(1,0,0,1,10,20)" and
    // translate(10) fail.
    const QString inner = t.mid(7, t.size() - 8);
    const std::optional<std::vector<double>> v = svgNumberList(inner);
    return v && v->size() == 6 && !inner.contains(u',');
}

bool SVGOwnConventions::shapeValue(const QString& element, const QString& key, const QString& value) const {
    if (key == QLatin1String("fill") || key == QLatin1String("stroke")) {
        static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
        if (value == QLatin1String("none") || hex.match(value).hasMatch())
            return true;
        // Strips "url(#" and ")"; only fill may name a gradient, and only one that keepsTo has
        // already recorded.
        if (key == QLatin1String("fill") && value.startsWith(QLatin1String("url(#")) && value.endsWith(u')'))
            return m_gradients.contains(value.mid(5, value.size() - 6));
        return false;
    }
    if (key == QLatin1String("transform"))
        return transform(value);
    // Any value is accepted for these two keys.
    if (key == QLatin1String("stroke-linecap") || key == QLatin1String("stroke-linejoin"))
        return true;
    if (key == QLatin1String("stroke-dasharray")) {
        // Each piece between commas must read as one length.
        for (const QString& piece : value.split(u',')) {
            if (!svgLength(piece))
                return false;
        }
        return true;
    }
    if (key == QLatin1String("points")) {
        // Points are space-separated x,y pairs: "0,0 10,5" passes, but "0 0 10 5" fails because
        // each piece then holds one number.
        for (const QString& piece : value.split(u' ', Qt::SkipEmptyParts)) {
            const std::optional<std::vector<double>> pair = svgNumberList(piece);
            if (!pair || pair->size() != 2)
                return false;
        }
        return true;
    }
    if (key == QLatin1String("d"))
        return pathData(value);
    if (key == QLatin1String("opacity"))
        return svgLength(value).has_value();
    // Rounded corners on rect are refused whatever their value.
    if (element == QLatin1String("rect") && (key == QLatin1String("rx") || key == QLatin1String("ry")))
        return false;
    return svgLength(value).has_value();
}

// Path data the program's own reader draws as written: one set of arguments per command, no arcs or
// quadratics, and smooth curves only after curves.
bool SVGOwnConventions::pathData(const QString& d) {
    static const QString letters = QStringLiteral("MmLlHhVvCcSsZz");
    QChar previous;
    qsizetype at = 0;
    while (true) {
        skipSVGSeparators(d, at);
        if (at >= d.size())
            return true;
        const QChar command = d[at];
        if (!letters.contains(command))
            return false;
        ++at;
        const QChar upper = command.toUpper();
        const int count = upper == u'Z' ? 0 : upper == u'H' || upper == u'V' ? 1 : upper == u'C' ? 6
                          : upper == u'S' ? 4 : 2;
        // The previous command is compared in upper case, so c followed by s passes, while S after
        // M or L, or at the start, fails.
        if (upper == u'S' && previous != u'C' && previous != u'S')
            return false;
        // Exactly this command's count of numbers must follow, then another letter, so implicit
        // repeats such as "L 1 2 3 4" fail at the 3.
        for (int i = 0; i < count; ++i) {
            skipSVGSeparators(d, at);
            if (!takeSVGNumber(d, at))
                return false;
        }
        previous = upper;
    }
}

void SVGOwnConventions::endElement(QStringView name) {
    // Pops only for g and never on an empty stack, pairing with the push in keepsTo.
    if (name == u"g" && !m_groups.empty())
        m_groups.pop_back();
}
