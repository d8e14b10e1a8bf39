/*
 * Builds styled paths from SVG element attributes for the parser. Shape elements become
 * BezierPaths, and createStyledPath wraps each one with opacity, colours, stroke settings, a
 * gradient and a transform read from the same attributes. Gradient elements are saved in
 * m_gradients. Later stop elements attach to the last one saved, and a fill of url(#id) finds them
 * by id, searching from the newest. A group opacity, set at a g element's start and cleared at its
 * end, multiplies each shape's own opacity. Path data is split at command letters and read one set
 * of arguments per command, with m_previousControlPoint carried from C and S into a following S.
 */
#include "images/svg_path_factory.h"

#include "images/svg_color.h"
#include "images/svg_number_list.h"
#include "images/svg_scanner.h"
#include "platform/gfx/image.h"

#include <algorithm>
#include <cmath>

namespace {

// Whether a picture of the size can be drawn: sides finite and not negative and, when both are positive, no side
// so small that scaling it up to a pixel overflows, and the longer at most as many times the shorter as an image
// may hold pixels (a longer ratio leaves the shorter side below a pixel in any image that could be made).
bool isDrawableViewBoxSize(double width, double height) {
    // Non-finite or negative sides are rejected, and the caller then answers the zero rectangle.
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0)
        return false;
    // A zero side is accepted as an empty picture; the ratio test below would divide by it.
    if (width == 0 || height == 0)
        return true;
    // A side so small that its reciprocal overflows is rejected. For example, 1e-310 gives 1 /
    // width = inf.
    if (!std::isfinite(1 / width) || !std::isfinite(1 / height))
        return false;
    // The longer side may be at most maximumPixelCount times the shorter.
    return std::max(width, height) / std::min(width, height) <= double(kx::Image::maximumPixelCount);
}

// No 'e' or 'E', so exponents such as 1e-3 do not split a command. 'A' and 'T' are included so
// their arguments are cut off from the command before them.
const QString kCommandLetters = QStringLiteral("MmLlCcVvHhAaSsQqTtZz");

bool isRelative(const SVGScanner& scanner) {
    const QString first = scanner.initialCharacter();
    // A piece that starts with a lower-case command letter is relative.
    return !first.isEmpty() && first.at(0).isLower();
}

// One point argument of a command: (0, 0) when it cannot be read, then offset by `origin` for the
// relative forms.
kx::Point readPoint(SVGScanner& scanner, bool relative, const kx::Point& origin) {
    kx::Point p(0, 0);
    scanner.scanPoint(&p);
    return relative ? p + origin : p;
}

float readNumber(SVGScanner& scanner) {
    // Answers 0 when no number can be scanned.
    scanner.conditionallyIncrement();
    float value = 0;
    return scanner.scanFloat(&value) ? value : 0.0f;
}

// A usable dash pattern: every length finite and not negative, and some length above zero.
bool isDrawableDash(const std::vector<float>& lengths) {
    // Summed in double. Any negative or non-finite length rejects the pattern, and so does a total
    // of zero, e.g. {0, 0}; {0, 2} is accepted.
    double total = 0;
    for (float length : lengths) {
        if (!std::isfinite(length) || length < 0)
            return false;
        total += length;
    }
    return total > 0;
}

}  // namespace

std::shared_ptr<KXStyledBezierPath> KXStyledBezierPathFactory::styledPathFromElementName(
    const QString& elementName, const SVGAttributes& attributes) {
    // Shape names give a styled path; gradient names are saved and give nullptr, as do all other
    // names.
    if (elementName == QLatin1String("circle"))
        return circleWithAttributes(attributes);
    if (elementName == QLatin1String("ellipse"))
        return ellipseWithAttributes(attributes);
    if (elementName == QLatin1String("rect"))
        return rectWithAttributes(attributes);
    if (elementName == QLatin1String("line"))
        return lineWithAttributes(attributes);
    if (elementName == QLatin1String("polyline"))
        return polylineWithAttributes(attributes);
    if (elementName == QLatin1String("polygon"))
        return polygonWithAttributes(attributes);
    if (elementName == QLatin1String("path"))
        return pathWithAttributes(attributes);
    if (elementName == QLatin1String("linearGradient"))
        saveLinearGradient(attributes);
    else if (elementName == QLatin1String("radialGradient"))
        saveRadialGradient(attributes);
    return nullptr;
}

void KXStyledBezierPathFactory::addGradientStopWithAttributes(const SVGAttributes& attributes) {
    // A stop met before any gradient is dropped. Otherwise it joins the most recently saved
    // gradient, whatever its id.
    if (m_gradients.empty())
        return;
    const double position = floatForKey(attributes, QStringLiteral("offset"));
    // The colour comes only from the style attribute, which parseStyleColor needs to begin with
    // "stop-color:".
    const kx::Color color = parseStyleColor(stringForKey(attributes, QStringLiteral("style")));
    m_gradients.back()->colorStops().push_back(std::make_shared<KXSVGGradientColorStop>(color, position));
}

void KXStyledBezierPathFactory::addGroupOpacityValueWithAttributes(const SVGAttributes& attributes) {
    // The value replaces any earlier group value rather than combining with it.
    m_groupOpacityValue = opacityForKey(attributes, QStringLiteral("opacity"));
}

void KXStyledBezierPathFactory::removeGroupOpacityValue() {
    m_groupOpacityValue.reset();
}

kx::Rect KXStyledBezierPathFactory::getViewboxFromAttributes(const SVGAttributes& attributes) const {
    const std::optional<QString> text = stringForKey(attributes, QStringLiteral("viewBox"));
    // Without a viewBox attribute the viewBox is the zero rectangle.
    if (!text)
        return kx::Rect();
    SVGScanner scanner(*text);
    double v[4] = {};
    // Four numbers are read in double precision. Too few numbers, or a size isDrawableViewBoxSize
    // refuses such as "0 0 -1 10", gives the zero rectangle.
    if (!scanNumberList(scanner, v, 4, NumberPrecision::Double) || !isDrawableViewBoxSize(v[2], v[3]))
        return kx::Rect();
    return kx::Rect(v[0], v[1], v[2], v[3]);
}

// ---- shapes ----------------------------------------------------------------------------------

std::shared_ptr<KXStyledBezierPath> KXStyledBezierPathFactory::circleWithAttributes(const SVGAttributes& attributes) {
    SVGAttributes ellipse = attributes;
    // r becomes both rx and ry. Without r, any rx or ry already on the circle is removed, so only
    // r can size it.
    if (const std::optional<QString> r = stringForKey(attributes, QStringLiteral("r"))) {
        ellipse.insert(QStringLiteral("rx"), *r);
        ellipse.insert(QStringLiteral("ry"), *r);
    } else {
        ellipse.remove(QStringLiteral("rx"));
        ellipse.remove(QStringLiteral("ry"));
    }
    return ellipseWithAttributes(ellipse);
}

std::shared_ptr<KXStyledBezierPath> KXStyledBezierPathFactory::ellipseWithAttributes(const SVGAttributes& attributes) {
    const double cx = floatForKey(attributes, QStringLiteral("cx"));
    const double cy = floatForKey(attributes, QStringLiteral("cy"));
    const double rx = floatForKey(attributes, QStringLiteral("rx"));
    const double ry = floatForKey(attributes, QStringLiteral("ry"));
    auto path = std::make_shared<kx::BezierPath>();
    // The oval's bounding box runs from the centre minus the radii. For example, cx = 10 and rx =
    // 3 gives x = 7 and width 6.
    path->appendBezierPathWithOvalInRect(kx::Rect(cx - rx, cy - ry, 2 * rx, 2 * ry));
    return createStyledPath(std::move(path), attributes);
}

std::shared_ptr<KXStyledBezierPath> KXStyledBezierPathFactory::rectWithAttributes(const SVGAttributes& attributes) {
    // Only x, y, width and height are read, so corners are drawn square.
    const kx::Rect rect(floatForKey(attributes, QStringLiteral("x")), floatForKey(attributes, QStringLiteral("y")),
                        floatForKey(attributes, QStringLiteral("width")),
                        floatForKey(attributes, QStringLiteral("height")));
    auto path = std::make_shared<kx::BezierPath>();
    path->appendBezierPathWithRect(rect);
    return createStyledPath(std::move(path), attributes);
}

std::shared_ptr<KXStyledBezierPath> KXStyledBezierPathFactory::lineWithAttributes(const SVGAttributes& attributes) {
    auto path = std::make_shared<kx::BezierPath>();
    path->moveTo(kx::Point(floatForKey(attributes, QStringLiteral("x1")), floatForKey(attributes, QStringLiteral("y1"))));
    path->lineTo(kx::Point(floatForKey(attributes, QStringLiteral("x2")), floatForKey(attributes, QStringLiteral("y2"))));
    return createStyledPath(std::move(path), attributes);
}

std::shared_ptr<KXStyledBezierPath> KXStyledBezierPathFactory::polylineWithAttributes(
    const SVGAttributes& attributes) {
    // The points are split on spaces only, and each piece becomes one command. For example, "0,0
    // 10,0" gives "M0,0" and "L10,0".
    const QStringList commands =
        commandListForPolylineString(stringForKey(attributes, QStringLiteral("points")).value_or(QString()));
    return createStyledPath(bezierPathFromCommandList(commands), attributes);
}

std::shared_ptr<KXStyledBezierPath> KXStyledBezierPathFactory::polygonWithAttributes(const SVGAttributes& attributes) {
    const QStringList commands =
        commandListForPolylineString(stringForKey(attributes, QStringLiteral("points")).value_or(QString()));
    std::shared_ptr<kx::BezierPath> path = bezierPathFromCommandList(commands);
    // A polygon is the same list of points as a polyline, closed back to its first point.
    path->closePath();
    return createStyledPath(std::move(path), attributes);
}

std::shared_ptr<KXStyledBezierPath> KXStyledBezierPathFactory::pathWithAttributes(const SVGAttributes& attributes) {
    // Path data goes through this factory's own splitter and command readers.
    const QStringList commands =
        commandListForCommandString(stringForKey(attributes, QStringLiteral("d")).value_or(QString()));
    return createStyledPath(bezierPathFromCommandList(commands), attributes);
}

void KXStyledBezierPathFactory::saveLinearGradient(const SVGAttributes& attributes) {
    // Without an id the gradient has an empty identifier, and gradientForFillURL never looks one
    // up, since it returns nullptr for an empty id.
    auto gradient = std::make_shared<KXSVGLinearGradient>(stringForKey(attributes, QStringLiteral("id")).value_or(QString()));
    gradient->setStartPosition(kx::Point(floatForKey(attributes, QStringLiteral("x1")),
                                         floatForKey(attributes, QStringLiteral("y1"))));
    gradient->setEndPosition(kx::Point(floatForKey(attributes, QStringLiteral("x2")),
                                       floatForKey(attributes, QStringLiteral("y2"))));
    gradient->setGradientTransform(transformForKey(attributes, QStringLiteral("gradientTransform")));
    // Appended even when the id repeats; lookups search from the newest, so the latest definition
    // wins.
    m_gradients.push_back(std::move(gradient));
}

void KXStyledBezierPathFactory::saveRadialGradient(const SVGAttributes& attributes) {
    auto gradient = std::make_shared<KXSVGRadialGradient>(stringForKey(attributes, QStringLiteral("id")).value_or(QString()));
    gradient->setPosition(kx::Point(floatForKey(attributes, QStringLiteral("cx")),
                                    floatForKey(attributes, QStringLiteral("cy"))));
    gradient->setRadius(floatForKey(attributes, QStringLiteral("r")));
    gradient->setGradientTransform(transformForKey(attributes, QStringLiteral("gradientTransform")));
    m_gradients.push_back(std::move(gradient));
}

// ---- style -----------------------------------------------------------------------------------

std::shared_ptr<KXStyledBezierPath> KXStyledBezierPathFactory::createStyledPath(std::shared_ptr<kx::BezierPath> path,
                                                                                const SVGAttributes& attributes) {
    const std::optional<float> elementOpacity = opacityForKey(attributes, QStringLiteral("opacity"));
    std::optional<float> opacity = elementOpacity;
    // With both values the opacities multiply, e.g. 0.5 on the element inside a 0.4 group gives
    // 0.2. With only a group value, that value is used.
    if (m_groupOpacityValue)
        opacity = elementOpacity ? *elementOpacity * *m_groupOpacityValue : *m_groupOpacityValue;
    return styledPathWithBezierPath(
        std::move(path), opacity, fillColorForKey(attributes, QStringLiteral("fill")),
        strokeColorForKey(attributes, QStringLiteral("stroke")),
        strokeWeightForKey(attributes, QStringLiteral("stroke-width")),
        dashArrayForKey(attributes, QStringLiteral("stroke-dasharray")),
        miterLimitForKey(attributes, QStringLiteral("stroke-miterlimit")),
        lineCapForKey(attributes, QStringLiteral("stroke-linecap")),
        lineJoinForKey(attributes, QStringLiteral("stroke-linejoin")),
        gradientForFillURL(stringForKey(attributes, QStringLiteral("fill"))),
        transformForKey(attributes, QStringLiteral("transform")));
}

std::shared_ptr<KXStyledBezierPath> KXStyledBezierPathFactory::styledPathWithBezierPath(
    std::shared_ptr<kx::BezierPath> path, const std::optional<float>& opacity, const kx::Color& fillColor,
    const kx::Color& strokeColor, float strokeWeight, const std::optional<std::vector<float>>& dashArray,
    float miterLimit, kx::BezierPath::LineCapStyle lineCapStyle, kx::BezierPath::LineJoinStyle lineJoinStyle,
    std::shared_ptr<KXSVGGradient> gradient, const std::optional<kx::AffineTransform>& transform) {
    auto styled = std::make_shared<KXStyledBezierPath>();
    // Without any opacity the styled path keeps its own default.
    if (opacity)
        styled->setOpacity(double(*opacity));
    styled->setFillColor(fillColor);
    styled->setStrokeColor(strokeColor);
    styled->setGradient(std::move(gradient));
    styled->setTransform(transform);
    // Stroke settings live on the BezierPath, while colours, gradient and transform live on the
    // styled path.
    path->setLineWidth(strokeWeight);
    path->setMiterLimit(miterLimit);
    path->setLineJoinStyle(lineJoinStyle);
    path->setLineCapStyle(lineCapStyle);
    // A pattern that cannot be drawn (negative lengths, nothing but zeros) strokes solid rather than
    // dashing without end.
    if (dashArray && isDrawableDash(*dashArray))
        path->setLineDash(std::vector<double>(dashArray->begin(), dashArray->end()), 0);
    styled->setPath(std::move(path));
    return styled;
}

std::shared_ptr<KXSVGGradient> KXStyledBezierPathFactory::gradientForFillURL(
    const std::optional<QString>& fillText) const {
    if (!fillText)
        return nullptr;
    const QLatin1String marker("url(#");
    const qsizetype start = fillText->indexOf(marker);
    if (start < 0)
        return nullptr;
    // The id runs from after "url(#" to the next ')', or to the end when there is none. For
    // example, "url(#g1)" gives "g1".
    const qsizetype from = start + marker.size();
    const qsizetype end = fillText->indexOf(QLatin1Char(')'), from);
    const QString identifier = fillText->mid(from, end < 0 ? -1 : end - from);
    if (identifier.isEmpty())
        return nullptr;
    // Newest first. Only gradients saved before the shape are found, so a gradient defined after
    // its shape leaves it without one.
    for (auto it = m_gradients.rbegin(); it != m_gradients.rend(); ++it) {
        if ((*it)->identifier() == identifier)
            return *it;
    }
    return nullptr;
}

kx::Color KXStyledBezierPathFactory::parseStyleColor(const std::optional<QString>& style) {
    const QLatin1String colorKey("stop-color:");
    // The style must begin exactly with "stop-color:"; otherwise the default colour is answered.
    if (!style || !style->startsWith(colorKey))
        return kx::Color();
    const kx::Color color = colorFromHexString(style->mid(colorKey.size()));
    const QLatin1String opacityKey("stop-opacity:");
    // stop-opacity is searched for only after the colour key.
    const qsizetype at = style->indexOf(opacityKey, colorKey.size());
    // Without an opacity key, or with a colour that did not parse, the colour is returned as read.
    if (at < 0 || color.isNull())
        return color;
    SVGScanner scanner(*style);
    scanner.setScanLocation(at + opacityKey.size());
    float alpha = 1;
    // An unreadable opacity counts as fully opaque.
    if (!scanner.scanFloat(&alpha))
        alpha = 1;
    // The opacity is clamped to [0, 1], e.g. 1.5 becomes 1.
    return kx::Color::srgb(color.red(), color.green(), color.blue(), std::clamp(double(alpha), 0.0, 1.0));
}

// ---- path data -------------------------------------------------------------------------------

QStringList KXStyledBezierPathFactory::commandListForCommandString(const QString& commandString) {
    // Each piece starts at a command letter and runs to the next one. For example, "M0 0L10 0z"
    // gives "M0 0", "L10 0" and "z". Text before the first letter becomes a piece of its own that
    // draws nothing.
    QStringList commands;
    qsizetype cut = 0;
    for (qsizetype i = 0; i < commandString.size(); ++i) {
        if (!kCommandLetters.contains(commandString.at(i)))
            continue;
        if (i > cut)
            commands.append(commandString.mid(cut, i - cut));
        cut = i;
    }
    if (cut < commandString.size())
        commands.append(commandString.mid(cut));
    return commands;
}

QStringList KXStyledBezierPathFactory::commandListForPolylineString(const QString& pointsString) {
    QStringList commands;
    for (const QString& piece : pointsString.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        commands.append((commands.isEmpty() ? QStringLiteral("M") : QStringLiteral("L")) + piece);
    return commands;
}

std::shared_ptr<kx::BezierPath> KXStyledBezierPathFactory::bezierPathFromCommandList(const QStringList& commands) {
    auto path = std::make_shared<kx::BezierPath>();
    for (const QString& command : commands) {
        SVGScanner scanner(command);
        // The first character picks the command; an empty piece maps to 0 and falls to the
        // default.
        switch (command.isEmpty() ? char16_t(0) : command.at(0).unicode()) {
        case u'M': case u'm': addMoveToPointFromCommandScanner(scanner, *path); break;
        case u'L': case u'l': addLineToPointFromCommandScanner(scanner, *path); break;
        case u'H': case u'h': addHorizontalLineToPointFromCommandScanner(scanner, *path); break;
        case u'V': case u'v': addVerticalLineToPointFromCommandScanner(scanner, *path); break;
        case u'C': case u'c': addCurveToPointFromCommandScanner(scanner, *path); break;
        case u'S': case u's': addSmoothCurveToPointFromCommandScanner(scanner, *path); break;
        case u'Q': case u'q': addQuadCurveToPointFromCommandScanner(scanner, *path); break;
        case u'Z': case u'z': path->closePath(); break;
        default: break;  // arcs, smooth quadratics and stray text draw nothing
        }
    }
    return path;
}

void KXStyledBezierPathFactory::addMoveToPointFromCommandScanner(SVGScanner& scanner, kx::BezierPath& path) {
    path.moveTo(readPoint(scanner, isRelative(scanner), path.currentPoint()));
}

void KXStyledBezierPathFactory::addLineToPointFromCommandScanner(SVGScanner& scanner, kx::BezierPath& path) {
    path.lineTo(readPoint(scanner, isRelative(scanner), path.currentPoint()));
}

void KXStyledBezierPathFactory::addHorizontalLineToPointFromCommandScanner(SVGScanner& scanner,
                                                                           kx::BezierPath& path) {
    // A horizontal line keeps the current y, and only x is read.
    const kx::Point current = path.currentPoint();
    const double x = readNumber(scanner);
    path.lineTo(kx::Point(isRelative(scanner) ? current.x + x : x, current.y));
}

void KXStyledBezierPathFactory::addVerticalLineToPointFromCommandScanner(SVGScanner& scanner, kx::BezierPath& path) {
    const kx::Point current = path.currentPoint();
    const double y = readNumber(scanner);
    path.lineTo(kx::Point(current.x, isRelative(scanner) ? current.y + y : y));
}

void KXStyledBezierPathFactory::addCurveToPointFromCommandScanner(SVGScanner& scanner, kx::BezierPath& path) {
    // All three points of a relative C are offset from the same starting point, not from one
    // another.
    const bool relative = isRelative(scanner);
    const kx::Point current = path.currentPoint();
    const kx::Point control1 = readPoint(scanner, relative, current);
    const kx::Point control2 = readPoint(scanner, relative, current);
    const kx::Point end = readPoint(scanner, relative, current);
    path.curveTo(end, control1, control2);
    // Saved so that a following S can reflect it.
    m_previousControlPoint = control2;
}

void KXStyledBezierPathFactory::addSmoothCurveToPointFromCommandScanner(SVGScanner& scanner, kx::BezierPath& path) {
    const bool relative = isRelative(scanner);
    const kx::Point current = path.currentPoint();
    const kx::Point control2 = readPoint(scanner, relative, current);
    const kx::Point end = readPoint(scanner, relative, current);
    // The first control is the previous second control reflected through the current point. For
    // example, current (10,10) with a previous control of (5,10) gives (15,10).
    const kx::Point control1 = current * 2 - m_previousControlPoint;
    path.curveTo(end, control1, control2);
    m_previousControlPoint = control2;
}

void KXStyledBezierPathFactory::addQuadCurveToPointFromCommandScanner(SVGScanner& scanner, kx::BezierPath& path) {
    const bool relative = isRelative(scanner);
    const kx::Point current = path.currentPoint();
    const kx::Point control = readPoint(scanner, relative, current);
    const kx::Point end = readPoint(scanner, relative, current);
    path.curveTo(end, control, control);
}
