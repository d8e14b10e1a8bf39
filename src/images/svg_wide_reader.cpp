#include "images/svg_wide_reader.h"

#include "platform/gfx/bezier_path.h"
#include "platform/gfx/color.h"

#include <QColor>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

// Entity expansion and size limits as for the program's own reader.
constexpr int kWideEntityExpansionLimit = 4096;

// ---- numbers and lengths -------------------------------------------------------------------------

// Reads an SVG number at `at` (sign, digits, fraction, exponent) and steps over it; nothing when none is there.
std::optional<double> takeNumber(QStringView text, qsizetype& at) {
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

void skipSeparators(QStringView text, qsizetype& at) {
    while (at < text.size() && (text[at].isSpace() || text[at] == u','))
        ++at;
}

// All numbers of a list separated by white space and commas; nothing when anything else is in it.
std::optional<std::vector<double>> numberList(QStringView text) {
    std::vector<double> numbers;
    qsizetype at = 0;
    skipSeparators(text, at);
    while (at < text.size()) {
        const std::optional<double> v = takeNumber(text, at);
        if (!v)
            return std::nullopt;
        numbers.push_back(*v);
        skipSeparators(text, at);
    }
    return numbers;
}

// A length in user units: a number with no unit or "px"; with `absoluteUnits`, also pt, pc, mm, cm and in.
std::optional<double> length(QStringView text, bool absoluteUnits = false) {
    const QStringView trimmed = text.trimmed();
    qsizetype at = 0;
    const std::optional<double> v = takeNumber(trimmed, at);
    if (!v)
        return std::nullopt;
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

// ---- colours and paint ---------------------------------------------------------------------------

struct Paint {
    enum Kind { None, Solid, Unreadable } kind = None;
    QColor color;
};

std::optional<QColor> colorFromText(QStringView text) {
    const QString t = text.trimmed().toString();
    if (t.startsWith(u'#')) {
        if (t.size() != 4 && t.size() != 7)
            return std::nullopt;
        const QColor c = QColor::fromString(t);
        return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
    }
    if (t.startsWith(QLatin1String("rgb("), Qt::CaseInsensitive) && t.endsWith(u')')) {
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
            const std::optional<double> v = takeNumber(part, at);
            if (!v || at != part.size())
                return std::nullopt;
            channels[i] = int(std::lround(std::clamp(percent ? *v * 2.55 : *v, 0.0, 255.0)));
        }
        return QColor(channels[0], channels[1], channels[2]);
    }
    for (const QChar c : t) {
        if (!c.isLetter())
            return std::nullopt;
    }
    // The colour keywords, in any case.
    const QColor c = QColor::fromString(t.toLower());
    return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
}

Paint paintFromText(QStringView text) {
    const QStringView t = text.trimmed();
    if (t == u"none")
        return {Paint::None, {}};
    if (const std::optional<QColor> c = colorFromText(t))
        return {Paint::Solid, *c};
    return {Paint::Unreadable, {}};
}

// ---- transforms ----------------------------------------------------------------------------------

// A transform list ("translate(10) rotate(45 5 5) ..."); nothing when any part cannot be read.
std::optional<kx::AffineTransform> transformFromText(QStringView text) {
    kx::AffineTransform result;
    qsizetype at = 0;
    const auto skip = [&] { skipSeparators(text, at); };
    skip();
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'(', at);
        if (open < 0)
            return std::nullopt;
        const QStringView name = text.mid(at, open - at).trimmed();
        const qsizetype close = text.indexOf(u')', open);
        if (close < 0)
            return std::nullopt;
        const std::optional<std::vector<double>> args = numberList(text.mid(open + 1, close - open - 1));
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
            const double r = v[0] * std::numbers::pi / 180;
            t = kx::AffineTransform(std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0);
            if (v.size() == 3)
                t = kx::AffineTransform::concat(
                    kx::AffineTransform::concat(kx::AffineTransform::makeTranslation(-v[1], -v[2]), t),
                    kx::AffineTransform::makeTranslation(v[1], v[2]));
        } else if (name == u"skewX" && v.size() == 1) {
            t = kx::AffineTransform(1, 0, std::tan(v[0] * std::numbers::pi / 180), 1, 0, 0);
        } else if (name == u"skewY" && v.size() == 1) {
            t = kx::AffineTransform(1, std::tan(v[0] * std::numbers::pi / 180), 0, 1, 0, 0);
        } else {
            return std::nullopt;
        }
        // The list applies right to left: its last transform is the first a point goes through.
        result = kx::AffineTransform::concat(t, result);
        at = close + 1;
        skip();
    }
    return result;
}

// ---- path data -----------------------------------------------------------------------------------

// The arc from the current point `from` to `to` as cubic segments (the endpoint form converted to its centre).
void appendArc(kx::BezierPath& path, kx::Point from, double rx, double ry, double angle, bool largeArc, bool sweep,
               kx::Point to) {
    if (from == to)
        return;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const double phi = angle * std::numbers::pi / 180, cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy, y1 = -sinPhi * dx + cosPhi * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    if (largeArc == sweep)
        coef = -coef;
    const double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (from.x + to.x) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (from.y + to.y) / 2;
    const auto angleOf = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta1 = angleOf(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
    double delta = angleOf((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
    if (!sweep && delta > 0)
        delta -= 2 * std::numbers::pi;
    else if (sweep && delta < 0)
        delta += 2 * std::numbers::pi;
    if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)) {
        path.lineTo(to);
        return;
    }
    const int segments = std::max(1, int(std::ceil(std::fabs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / segments;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const auto onEllipse = [&](double t) {
        return kx::Point(cx + rx * std::cos(t) * cosPhi - ry * std::sin(t) * sinPhi,
                         cy + rx * std::cos(t) * sinPhi + ry * std::sin(t) * cosPhi);
    };
    const auto derivative = [&](double t) {
        return kx::Point(-rx * std::sin(t) * cosPhi - ry * std::cos(t) * sinPhi,
                         -rx * std::sin(t) * sinPhi + ry * std::cos(t) * cosPhi);
    };
    double t = theta1;
    for (int i = 0; i < segments; ++i) {
        const double t2 = t + step;
        const kx::Point p1 = onEllipse(t), p2 = i + 1 == segments ? to : onEllipse(t2);
        const kx::Point d1 = derivative(t), d2 = derivative(t2);
        path.curveTo(p2, kx::Point(p1.x + k * d1.x, p1.y + k * d1.y), kx::Point(p2.x - k * d2.x, p2.y - k * d2.y));
        t = t2;
    }
}

// Path data as SVG reads it; stops at the first error, keeping what was read before it.
std::shared_ptr<kx::BezierPath> pathFromData(QStringView d) {
    auto path = std::make_shared<kx::BezierPath>();
    qsizetype at = 0;
    QChar command;
    kx::Point current, subpathStart, lastControl;
    QChar previous;
    const auto number = [&](double& out) {
        skipSeparators(d, at);
        const std::optional<double> v = takeNumber(d, at);
        if (v)
            out = *v;
        return v.has_value();
    };
    const auto flag = [&](bool& out) {
        skipSeparators(d, at);
        if (at < d.size() && (d[at] == u'0' || d[at] == u'1')) {
            out = d[at] == u'1';
            ++at;
            return true;
        }
        return false;
    };
    while (true) {
        skipSeparators(d, at);
        if (at >= d.size())
            break;
        if (d[at].isLetter()) {
            command = d[at++];
        } else if (command.isNull() || command == u'Z' || command == u'z') {
            break;  // numbers without a command
        }
        const bool relative = command.isLower();
        const kx::Point base = relative ? current : kx::Point(0, 0);
        const QChar upper = command.toUpper();
        double v[7] = {};
        if (upper == u'Z') {
            path->closePath();
            current = subpathStart;
        } else if (upper == u'M' || upper == u'L' || upper == u'T') {
            if (!number(v[0]) || !number(v[1]))
                break;
            const kx::Point p(base.x + v[0], base.y + v[1]);
            if (upper == u'M') {
                path->moveTo(p);
                subpathStart = p;
                // Further pairs after a move are lines.
                command = relative ? QChar(u'l') : QChar(u'L');
            } else if (upper == u'L') {
                path->lineTo(p);
            } else {
                const kx::Point q = (previous == u'Q' || previous == u'T') ? current * 2 - lastControl : current;
                path->curveTo(p, current + (q - current) * (2.0 / 3), p + (q - p) * (2.0 / 3));
                lastControl = q;
            }
            current = p;
        } else if (upper == u'H' || upper == u'V') {
            if (!number(v[0]))
                break;
            current = upper == u'H' ? kx::Point(base.x + v[0], current.y) : kx::Point(current.x, base.y + v[0]);
            path->lineTo(current);
        } else if (upper == u'C' || upper == u'S' || upper == u'Q') {
            const int count = upper == u'C' ? 6 : 4;
            for (int i = 0; i < count; ++i) {
                if (!number(v[i]))
                    return path;
            }
            if (upper == u'C') {
                const kx::Point c1(base.x + v[0], base.y + v[1]), c2(base.x + v[2], base.y + v[3]),
                    p(base.x + v[4], base.y + v[5]);
                path->curveTo(p, c1, c2);
                lastControl = c2;
                current = p;
            } else if (upper == u'S') {
                const kx::Point c2(base.x + v[0], base.y + v[1]), p(base.x + v[2], base.y + v[3]);
                const kx::Point c1 = (previous == u'C' || previous == u'S') ? current * 2 - lastControl : current;
                path->curveTo(p, c1, c2);
                lastControl = c2;
                current = p;
            } else {
                const kx::Point q(base.x + v[0], base.y + v[1]), p(base.x + v[2], base.y + v[3]);
                path->curveTo(p, current + (q - current) * (2.0 / 3), p + (q - p) * (2.0 / 3));
                lastControl = q;
                current = p;
            }
        } else if (upper == u'A') {
            bool largeArc = false, sweep = false;
            if (!number(v[0]) || !number(v[1]) || !number(v[2]) || !flag(largeArc) || !flag(sweep) || !number(v[5]) ||
                !number(v[6]))
                break;
            const kx::Point p(base.x + v[5], base.y + v[6]);
            appendArc(*path, current, v[0], v[1], v[2], largeArc, sweep, p);
            current = p;
        } else {
            break;
        }
        if (path->isEmpty())
            break;  // a path must start with a move
        previous = upper;
    }
    return path;
}

// ---- what is read, what is harmless, what goes elsewhere ----------------------------------------

// Properties that change nothing this reader draws: text and font settings (there is no text), hints for
// renderers, and editor bookkeeping.
bool isHarmlessProperty(const QString& name, QStringView value) {
    static const QSet<QString> harmless = {
        QStringLiteral("id"), QStringLiteral("class"), QStringLiteral("version"), QStringLiteral("baseProfile"),
        QStringLiteral("enable-background"), QStringLiteral("font-family"), QStringLiteral("font-size"),
        QStringLiteral("font-weight"), QStringLiteral("font-style"), QStringLiteral("font-variant"),
        QStringLiteral("font-stretch"), QStringLiteral("font"), QStringLiteral("line-height"),
        QStringLiteral("letter-spacing"), QStringLiteral("word-spacing"), QStringLiteral("text-anchor"),
        QStringLiteral("text-align"), QStringLiteral("writing-mode"), QStringLiteral("direction"),
        QStringLiteral("block-progression"), QStringLiteral("baseline-shift"), QStringLiteral("text-decoration"),
        QStringLiteral("font-variant-ligatures"), QStringLiteral("font-variant-caps"),
        QStringLiteral("font-variant-numeric"), QStringLiteral("font-feature-settings"),
        QStringLiteral("text-indent"), QStringLiteral("text-transform"), QStringLiteral("color-interpolation"),
        QStringLiteral("color-interpolation-filters"), QStringLiteral("color-rendering"),
        QStringLiteral("image-rendering"), QStringLiteral("shape-rendering"), QStringLiteral("text-rendering"),
        QStringLiteral("clip-rule"), QStringLiteral("solid-color"), QStringLiteral("solid-opacity"),
        QStringLiteral("stop-color"), QStringLiteral("stop-opacity"), QStringLiteral("flood-color"),
        QStringLiteral("flood-opacity"), QStringLiteral("lighting-color"), QStringLiteral("dominant-baseline"),
        QStringLiteral("alignment-baseline"), QStringLiteral("vector-effect"), QStringLiteral("role"),
        QStringLiteral("focusable"), QStringLiteral("white-space"), QStringLiteral("inline-size"),
        QStringLiteral("shape-padding"), QStringLiteral("shape-inside"), QStringLiteral("isolation")};
    if (harmless.contains(name) || name.startsWith(QLatin1String("-inkscape")) ||
        name.startsWith(QLatin1String("data-")) || name.startsWith(QLatin1String("aria-")))
        return true;
    const QStringView v = value.trimmed();
    if (name == QLatin1String("visibility"))
        return v == u"visible" || v == u"inherit";
    if (name == QLatin1String("display"))
        return v == u"inline" || v == u"block" || v == u"inherit";
    if (name == QLatin1String("overflow"))
        return true;  // only nested viewports and markers clip, and those go elsewhere
    if (name == QLatin1String("paint-order"))
        return v == u"normal" || v == u"fill stroke" || v == u"fill stroke markers" || v == u"fill";
    if (name == QLatin1String("mix-blend-mode"))
        return v == u"normal";
    if (name == QLatin1String("color"))
        return true;  // only used through currentColor, which goes elsewhere
    if (name == QLatin1String("filter") || name == QLatin1String("clip-path") || name == QLatin1String("mask") ||
        name == QLatin1String("marker") || name == QLatin1String("marker-start") ||
        name == QLatin1String("marker-mid") || name == QLatin1String("marker-end"))
        return v == u"none";
    return false;
}

// The inherited drawing state of an element.
struct DrawingState {
    kx::AffineTransform ctm;
    Paint fill{Paint::Solid, QColor(0, 0, 0)};
    Paint stroke;
    double fillOpacity = 1, strokeOpacity = 1;
    kx::FillRule fillRule = kx::FillRule::Winding;
    double strokeWidth = 1, miterLimit = 4;
    kx::BezierPath::LineCapStyle lineCap = kx::BezierPath::LineCapStyle::Butt;
    kx::BezierPath::LineJoinStyle lineJoin = kx::BezierPath::LineJoinStyle::Miter;
    std::vector<double> dashes;
    double dashOffset = 0;
    // Not inherited: the element's own.
    double opacity = 1;
    bool hidden = false;
};

class WideReader {
public:
    SVGWideReading reading;

    void read(const QByteArray& data) {
        QXmlStreamReader xml(data);
        xml.setNamespaceProcessing(false);
        xml.setEntityExpansionLimit(kWideEntityExpansionLimit);
        while (!xml.atEnd()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::StartElement: start(xml); break;
            case QXmlStreamReader::EndElement: end(xml.qualifiedName()); break;
            case QXmlStreamReader::DTD:
                if (!xml.entityDeclarations().isEmpty())
                    reading.declaresEntities = true;
                break;
            default:
                break;
            }
        }
        if (xml.hasError()) {
            reading.xmlError = true;
            beyondBoth();
        }
    }

private:
    void beyondWide() { reading.beyondWideReader = true; }
    void beyondBoth() {
        reading.beyondWideReader = true;
        reading.beyondOwnReader = true;
    }

    void start(const QXmlStreamReader& xml) {
        const QString name = xml.qualifiedName().toString();
        SVGAttrs attributes;
        for (const QXmlStreamAttribute& a : xml.attributes())
            attributes.insert(a.qualifiedName().toString(), a.value().toString());
        const bool isRoot = m_stack.empty() && m_skipDepth == 0 && !m_sawRoot;
        if (m_skipDepth > 0) {
            ++m_skipDepth;
            return;
        }
        // Editor data, metadata and descriptions draw nothing.
        if (name.contains(u':') || name == QLatin1String("metadata") || name == QLatin1String("title") ||
            name == QLatin1String("desc")) {
            if (name.startsWith(QLatin1String("svg:")))
                beyondBoth();
            m_skipDepth = 1;
            return;
        }
        if (isRoot) {
            m_sawRoot = true;
            if (name != QLatin1String("svg")) {
                beyondBoth();
                m_skipDepth = 1;
                return;
            }
            readRoot(attributes);
        } else if (name == QLatin1String("svg")) {
            beyondBoth();  // nested viewports
        }
        DrawingState state = m_stack.empty() ? m_rootState : m_stack.back();
        state.opacity = 1;
        readPresentation(name, attributes, state);
        m_stack.push_back(state);
        checkOwn(name, attributes);

        if (name == QLatin1String("g") || name == QLatin1String("svg")) {
            if (state.opacity != 1)
                beyondWide();  // a group's opacity composites its members together
            return;
        }
        if (name == QLatin1String("defs")) {
            m_inDefs = true;
            m_defsDepth = int(m_stack.size());
            return;
        }
        static const QSet<QString> shapes = {QStringLiteral("path"),   QStringLiteral("rect"),
                                             QStringLiteral("circle"), QStringLiteral("ellipse"),
                                             QStringLiteral("line"),   QStringLiteral("polyline"),
                                             QStringLiteral("polygon")};
        if (!shapes.contains(name)) {
            beyondWide();  // gradients, text, images, use, patterns, clipping, style sheets, ...
            return;
        }
        if (m_inDefs || state.hidden)
            return;  // defined for reference only, or not displayed
        std::shared_ptr<kx::BezierPath> path = geometry(name, attributes);
        if (path)
            addShape(std::move(path), state, name);
    }

    void end(QStringView name) {
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return;
        }
        if (m_stack.empty())
            return;
        if (m_inDefs && int(m_stack.size()) == m_defsDepth)
            m_inDefs = false;
        if (name == u"g" && !m_ownGroups.empty())
            m_ownGroups.pop_back();
        m_stack.pop_back();
    }

    using SVGAttrs = QHash<QString, QString>;

    void readRoot(const SVGAttrs& attributes) {
        std::optional<kx::Rect> viewBox;
        if (const auto it = attributes.constFind(QStringLiteral("viewBox")); it != attributes.constEnd()) {
            const std::optional<std::vector<double>> v = numberList(*it);
            if (v && v->size() == 4 && (*v)[2] > 0 && (*v)[3] > 0)
                viewBox = kx::Rect((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
            else
                beyondBoth();
        } else {
            reading.beyondOwnReader = true;
        }
        const auto side = [&](const char* key, double fromViewBox) -> std::optional<double> {
            const auto it = attributes.constFind(QLatin1String(key));
            if (it == attributes.constEnd() || it->trimmed().endsWith(u'%') || it->trimmed() == u"auto")
                return viewBox ? std::optional<double>(fromViewBox) : std::nullopt;
            const std::optional<double> v = length(*it, true);
            if (!v || !(*v > 0))
                beyondBoth();
            return v;
        };
        const std::optional<double> width = side("width", viewBox ? viewBox->size.width : 0);
        const std::optional<double> height = side("height", viewBox ? viewBox->size.height : 0);
        if (!width || !height) {
            beyondWide();  // a size the renderer works out from the drawing itself
            return;
        }
        reading.size = kx::Size(*width, *height);
        if (!viewBox)
            return;
        QString aspect = attributes.value(QStringLiteral("preserveAspectRatio")).simplified();
        if (aspect.isEmpty())
            aspect = QStringLiteral("xMidYMid meet");
        const double sx = *width / viewBox->size.width, sy = *height / viewBox->size.height;
        // The program's own reader takes the viewBox's size for the picture's.
        if (*width != viewBox->size.width || *height != viewBox->size.height)
            reading.beyondOwnReader = true;
        if (std::fabs(sx - sy) > 1e-9 * std::max(sx, sy)) {
            if (aspect != QLatin1String("none") && aspect != QLatin1String("xMidYMid") &&
                aspect != QLatin1String("xMidYMid meet")) {
                beyondWide();
                return;
            }
        }
        kx::AffineTransform t;
        if (aspect == QLatin1String("none")) {
            t = kx::AffineTransform(sx, 0, 0, sy, -viewBox->origin.x * sx, -viewBox->origin.y * sy);
        } else {
            const double s = std::min(sx, sy);
            t = kx::AffineTransform(s, 0, 0, s, (*width - viewBox->size.width * s) / 2 - viewBox->origin.x * s,
                                    (*height - viewBox->size.height * s) / 2 - viewBox->origin.y * s);
        }
        m_rootState.ctm = t;
    }

    // Reads the presentation attributes and then the style declarations, which take precedence.
    void readPresentation(const QString& element, const SVGAttrs& attributes, DrawingState& state) {
        static const QSet<QString> geometryAttributes = {
            QStringLiteral("x"),  QStringLiteral("y"),  QStringLiteral("width"), QStringLiteral("height"),
            QStringLiteral("rx"), QStringLiteral("ry"), QStringLiteral("cx"),    QStringLiteral("cy"),
            QStringLiteral("r"),  QStringLiteral("x1"), QStringLiteral("y1"),    QStringLiteral("x2"),
            QStringLiteral("y2"), QStringLiteral("points"), QStringLiteral("d"), QStringLiteral("viewBox"),
            QStringLiteral("preserveAspectRatio")};
        for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
            const QString& key = it.key();
            if (key == QLatin1String("style") || key == QLatin1String("transform") || key.contains(u':') ||
                key == QLatin1String("xmlns") || geometryAttributes.contains(key))
                continue;
            applyProperty(key, *it, state);
        }
        if (const auto it = attributes.constFind(QStringLiteral("transform")); it != attributes.constEnd()) {
            if (const std::optional<kx::AffineTransform> t = transformFromText(*it))
                state.ctm = kx::AffineTransform::concat(*t, state.ctm);
            else
                beyondBoth();
        }
        if (const auto it = attributes.constFind(QStringLiteral("style")); it != attributes.constEnd()) {
            if (it->contains(u'!') || it->contains(QLatin1String("/*")))
                beyondWide();
            for (const QString& declaration : it->split(u';', Qt::SkipEmptyParts)) {
                const qsizetype colon = declaration.indexOf(u':');
                if (colon < 0) {
                    if (!declaration.trimmed().isEmpty())
                        beyondWide();
                    continue;
                }
                const QString key = declaration.left(colon).trimmed();
                if (key == QLatin1String("transform"))
                    beyondWide();
                else
                    applyProperty(key, declaration.mid(colon + 1).trimmed(), state);
            }
        }
        Q_UNUSED(element);
    }

    void applyProperty(const QString& key, const QString& value, DrawingState& state) {
        const QStringView v = QStringView(value).trimmed();
        if (v == u"inherit")
            return;
        const auto number = [&](double& out) {
            qsizetype at = 0;
            const std::optional<double> n = takeNumber(v, at);
            const QStringView rest = v.mid(at);
            if (!n || !(rest.isEmpty() || rest == u"px"))
                beyondWide();
            else
                out = *n;
        };
        const auto opacity = [&](double& out) {
            qsizetype at = 0;
            const std::optional<double> n = takeNumber(v, at);
            if (!n)
                beyondWide();
            else
                out = std::clamp(v.mid(at) == u"%" ? *n / 100 : *n, 0.0, 1.0);
            if (n && !(v.mid(at).isEmpty() || v.mid(at) == u"%"))
                beyondWide();
        };
        if (key == QLatin1String("fill") || key == QLatin1String("stroke")) {
            const Paint paint = paintFromText(v);
            if (paint.kind == Paint::Unreadable)
                beyondWide();  // gradients, patterns, currentColor
            (key == QLatin1String("fill") ? state.fill : state.stroke) = paint;
        } else if (key == QLatin1String("fill-opacity")) {
            opacity(state.fillOpacity);
        } else if (key == QLatin1String("stroke-opacity")) {
            opacity(state.strokeOpacity);
        } else if (key == QLatin1String("opacity")) {
            opacity(state.opacity);
        } else if (key == QLatin1String("fill-rule")) {
            state.fillRule = v == u"evenodd" ? kx::FillRule::EvenOdd : kx::FillRule::Winding;
        } else if (key == QLatin1String("stroke-width")) {
            number(state.strokeWidth);
        } else if (key == QLatin1String("stroke-miterlimit")) {
            number(state.miterLimit);
        } else if (key == QLatin1String("stroke-dashoffset")) {
            number(state.dashOffset);
        } else if (key == QLatin1String("stroke-linecap")) {
            state.lineCap = v == u"round"    ? kx::BezierPath::LineCapStyle::Round
                            : v == u"square" ? kx::BezierPath::LineCapStyle::Square
                                             : kx::BezierPath::LineCapStyle::Butt;
        } else if (key == QLatin1String("stroke-linejoin")) {
            state.lineJoin = v == u"round"   ? kx::BezierPath::LineJoinStyle::Round
                             : v == u"bevel" ? kx::BezierPath::LineJoinStyle::Bevel
                                             : kx::BezierPath::LineJoinStyle::Miter;
            if (v != u"round" && v != u"bevel" && v != u"miter")
                beyondWide();
        } else if (key == QLatin1String("stroke-dasharray")) {
            state.dashes.clear();
            if (v != u"none") {
                const std::optional<std::vector<double>> list = numberList(v);
                if (!list)
                    beyondWide();
                else
                    state.dashes = *list;
            }
        } else if (key == QLatin1String("display")) {
            if (v == u"none")
                state.hidden = true;
        } else if (!isHarmlessProperty(key, v)) {
            beyondWide();
        }
    }

    std::shared_ptr<kx::BezierPath> geometry(const QString& name, const SVGAttrs& attributes) {
        const auto get = [&](const char* key) -> double {
            const auto it = attributes.constFind(QLatin1String(key));
            if (it == attributes.constEnd())
                return 0;
            const std::optional<double> v = length(*it);
            if (!v)
                beyondWide();
            return v.value_or(0);
        };
        auto path = std::make_shared<kx::BezierPath>();
        if (name == QLatin1String("path")) {
            return pathFromData(attributes.value(QStringLiteral("d")));
        } else if (name == QLatin1String("rect")) {
            const double w = get("width"), h = get("height");
            if (!(w > 0 && h > 0))
                return nullptr;
            const bool hasRx = attributes.contains(QStringLiteral("rx")), hasRy = attributes.contains(QStringLiteral("ry"));
            double rx = get("rx"), ry = get("ry");
            if (!hasRx)
                rx = ry;
            if (!hasRy)
                ry = rx;
            rx = std::clamp(rx, 0.0, w / 2);
            ry = std::clamp(ry, 0.0, h / 2);
            const kx::Rect rect(get("x"), get("y"), w, h);
            if (rx > 0 && ry > 0)
                path->appendBezierPathWithRoundedRect(rect, rx, ry);
            else
                path->appendBezierPathWithRect(rect);
        } else if (name == QLatin1String("circle") || name == QLatin1String("ellipse")) {
            const double cx = get("cx"), cy = get("cy");
            double rx = 0, ry = 0;
            if (name == QLatin1String("circle")) {
                rx = ry = get("r");
            } else {
                rx = get("rx");
                ry = get("ry");
                if (!attributes.contains(QStringLiteral("rx")))
                    rx = ry;
                if (!attributes.contains(QStringLiteral("ry")))
                    ry = rx;
            }
            if (!(rx > 0 && ry > 0))
                return nullptr;
            path->appendBezierPathWithOvalInRect(kx::Rect(cx - rx, cy - ry, 2 * rx, 2 * ry));
        } else if (name == QLatin1String("line")) {
            path->moveTo(kx::Point(get("x1"), get("y1")));
            path->lineTo(kx::Point(get("x2"), get("y2")));
        } else {
            const std::optional<std::vector<double>> points =
                numberList(attributes.value(QStringLiteral("points")));
            if (!points) {
                beyondWide();
                return nullptr;
            }
            for (size_t i = 0; i + 1 < points->size(); i += 2) {
                const kx::Point p((*points)[i], (*points)[i + 1]);
                if (i == 0)
                    path->moveTo(p);
                else
                    path->lineTo(p);
            }
            if (name == QLatin1String("polygon") && !path->isEmpty())
                path->closePath();
        }
        return path;
    }

    void addShape(std::shared_ptr<kx::BezierPath> path, const DrawingState& state, const QString& name) {
        const bool fills = state.fill.kind == Paint::Solid && name != QLatin1String("line") && state.fillOpacity > 0;
        const bool strokes = state.stroke.kind == Paint::Solid && state.strokeWidth > 0 && state.strokeOpacity > 0;
        if (state.opacity != 1 && fills && strokes)
            beyondWide();  // an element's opacity composites its fill and stroke together
        if (!fills && !strokes)
            return;
        path->setWindingRule(state.fillRule);
        path->setLineWidth(state.strokeWidth);
        path->setMiterLimit(state.miterLimit);
        path->setLineCapStyle(state.lineCap);
        path->setLineJoinStyle(state.lineJoin);
        std::vector<double> dashes = state.dashes;
        if (dashes.size() % 2 == 1)
            dashes.insert(dashes.end(), state.dashes.begin(), state.dashes.end());
        double total = 0;
        bool usable = true;
        for (double d : dashes) {
            usable = usable && std::isfinite(d) && d >= 0;
            total += d;
        }
        if (!dashes.empty() && usable && total > 0)
            path->setLineDash(dashes, state.dashOffset);
        const auto colour = [&](const Paint& paint, double alpha) {
            const QColor& c = paint.color;
            return kx::Color::srgb(c.redF(), c.greenF(), c.blueF(), std::clamp(alpha * state.opacity, 0.0, 1.0));
        };
        auto styled = std::make_shared<KXStyledBezierPath>();
        styled->setPath(std::move(path));
        if (fills)
            styled->setFillColor(colour(state.fill, state.fillOpacity));
        if (strokes)
            styled->setStrokeColor(colour(state.stroke, state.strokeOpacity));
        if (!state.ctm.isIdentity())
            styled->setTransform(state.ctm);
        reading.paths.push_back(std::move(styled));
    }

    // Whether the program's own reader reads the element as other programs do.
    void checkOwn(const QString& name, const SVGAttrs& attributes) {
        if (reading.beyondOwnReader)
            return;
        static const QSet<QString> ownElements = {
            QStringLiteral("svg"),     QStringLiteral("g"),        QStringLiteral("defs"),
            QStringLiteral("circle"),  QStringLiteral("ellipse"),  QStringLiteral("rect"),
            QStringLiteral("line"),    QStringLiteral("polyline"), QStringLiteral("polygon"),
            QStringLiteral("path"),    QStringLiteral("linearGradient"), QStringLiteral("radialGradient"),
            QStringLiteral("stop")};
        if (!ownElements.contains(name)) {
            reading.beyondOwnReader = true;
            return;
        }
        // A group inside a group with an opacity loses it in the program's own reader.
        if (name == QLatin1String("g")) {
            const bool insideOpacity = std::find(m_ownGroups.begin(), m_ownGroups.end(), true) != m_ownGroups.end();
            const bool hasOpacity = attributes.contains(QStringLiteral("opacity"));
            if (insideOpacity)
                reading.beyondOwnReader = true;
            m_ownGroups.push_back(hasOpacity);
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
            if (key == QLatin1String("id") || key.contains(u':') || key.startsWith(QLatin1String("xmlns")))
                continue;
            bool own = false;
            if (name == QLatin1String("svg")) {
                own = key == QLatin1String("viewBox") || key == QLatin1String("width") ||
                      key == QLatin1String("height") || key == QLatin1String("version");
            } else if (name == QLatin1String("g")) {
                own = key == QLatin1String("opacity");
            } else if (name == QLatin1String("defs")) {
                own = false;
            } else if (name == QLatin1String("stop")) {
                own = key == QLatin1String("offset") ||
                      (key == QLatin1String("style") && ownStopStyle(value));
            } else if (isGradient) {
                own = key == QLatin1String("x1") || key == QLatin1String("y1") || key == QLatin1String("x2") ||
                      key == QLatin1String("y2") || key == QLatin1String("cx") || key == QLatin1String("cy") ||
                      key == QLatin1String("r") ||
                      (key == QLatin1String("gradientUnits") && value == QLatin1String("userSpaceOnUse")) ||
                      (key == QLatin1String("gradientTransform") && ownTransform(value));
                if (own && key != QLatin1String("gradientUnits") && key != QLatin1String("gradientTransform"))
                    own = length(value).has_value();
            } else if (shapeKeys.contains(key)) {
                own = ownShapeValue(name, key, value);
            }
            if (!own) {
                reading.beyondOwnReader = true;
                return;
            }
        }
        if (isGradient) {
            m_ownGradients.insert(attributes.value(QStringLiteral("id")));
            // Coordinates all within 0..1 without units are fractions of the shape's box, which the program's
            // own reader does not apply.
            if (!attributes.contains(QStringLiteral("gradientUnits"))) {
                bool fractions = true;
                for (const char* key : {"x1", "y1", "x2", "y2", "cx", "cy", "r"}) {
                    const double v = attributes.value(QLatin1String(key)).toDouble();
                    fractions = fractions && v >= 0 && v <= 1;
                }
                if (fractions)
                    reading.beyondOwnReader = true;
            }
        }
    }

    bool ownStopStyle(const QString& style) const {
        static const QRegularExpression form(
            QStringLiteral("^stop-color:#[0-9a-fA-F]{6}(;\\s*stop-opacity:\\s*[0-9.]+)?;?$"));
        return form.match(style.trimmed()).hasMatch();
    }

    static bool ownTransform(const QString& value) {
        const QString t = value.trimmed();
        if (!t.startsWith(QLatin1String("matrix(")) || !t.endsWith(u')'))
            return false;
        const QString inner = t.mid(7, t.size() - 8);
        const std::optional<std::vector<double>> v = numberList(inner);
        return v && v->size() == 6 && !inner.contains(u',');
    }

    bool ownShapeValue(const QString& element, const QString& key, const QString& value) {
        if (key == QLatin1String("fill") || key == QLatin1String("stroke")) {
            static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
            if (value == QLatin1String("none") || hex.match(value).hasMatch())
                return true;
            if (key == QLatin1String("fill") && value.startsWith(QLatin1String("url(#")) && value.endsWith(u')'))
                return m_ownGradients.contains(value.mid(5, value.size() - 6));
            return false;
        }
        if (key == QLatin1String("transform"))
            return ownTransform(value);
        if (key == QLatin1String("stroke-linecap") || key == QLatin1String("stroke-linejoin"))
            return true;
        if (key == QLatin1String("stroke-dasharray")) {
            for (const QString& piece : value.split(u',')) {
                if (!length(piece))
                    return false;
            }
            return true;
        }
        if (key == QLatin1String("points")) {
            for (const QString& piece : value.split(u' ', Qt::SkipEmptyParts)) {
                const std::optional<std::vector<double>> pair = numberList(piece);
                if (!pair || pair->size() != 2)
                    return false;
            }
            return true;
        }
        if (key == QLatin1String("d"))
            return ownPathData(value);
        if (key == QLatin1String("opacity"))
            return length(value).has_value();
        if (element == QLatin1String("rect") && (key == QLatin1String("rx") || key == QLatin1String("ry")))
            return false;
        return length(value).has_value();
    }

    // Path data the program's own reader draws as written: one set of arguments per command, no arcs or
    // quadratics, and smooth curves only after curves.
    static bool ownPathData(const QString& d) {
        static const QString letters = QStringLiteral("MmLlHhVvCcSsZz");
        QChar previous;
        qsizetype at = 0;
        while (true) {
            skipSeparators(d, at);
            if (at >= d.size())
                return true;
            const QChar command = d[at];
            if (!letters.contains(command))
                return false;
            ++at;
            const QChar upper = command.toUpper();
            const int count = upper == u'Z' ? 0 : upper == u'H' || upper == u'V' ? 1 : upper == u'C' ? 6
                              : upper == u'S' ? 4 : 2;
            if (upper == u'S' && previous != u'C' && previous != u'S')
                return false;
            for (int i = 0; i < count; ++i) {
                skipSeparators(d, at);
                if (!takeNumber(d, at))
                    return false;
            }
            previous = upper;
        }
    }

    DrawingState m_rootState;
    std::vector<DrawingState> m_stack;
    std::vector<bool> m_ownGroups;
    QSet<QString> m_ownGradients;
    int m_skipDepth = 0;
    bool m_sawRoot = false;
    bool m_inDefs = false;
    int m_defsDepth = 0;
};

}  // namespace

SVGWideReading readWideSVG(const QByteArray& data) {
    WideReader reader;
    reader.read(data);
    return reader.reading;
}
