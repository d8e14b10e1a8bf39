/*
 * Streams an SVG document once, drawing the simple shapes it handles as styled Bézier paths while
 * it records what it cannot draw. Each start tag copies its parent's DrawingState from a stack, or
 * the root state that readRoot built from width, height and viewBox, and then applies presentation
 * attributes and style declarations. Shapes are then turned into paths with their colours and
 * transform, and end tags pop the stack. A skip depth passes over whole subtrees of prefixed,
 * metadata, title and desc elements, and a defs depth keeps shapes inside defs from being drawn.
 * Flags are raised along the way, and refuse() replaces the whole reading when the document passes
 * the limits.
 */
#include "images/svg_wide_reader.h"

#include "images/svg_limits.h"
#include "images/svg_own_conventions.h"
#include "images/svg_path_data.h"
#include "images/svg_values.h"
#include "platform/gfx/bezier_path.h"
#include "platform/gfx/color.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Properties that change nothing this reader draws: text and font settings (there is no text), hints for
// renderers, and editor bookkeeping.
bool isHarmlessProperty(const QString& name, QStringView value) {
    // Built once on the first call; a name in this set is accepted whatever its value.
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
    // Prefixed editor, data and accessibility names are accepted without looking at the value.
    if (harmless.contains(name) || name.startsWith(QLatin1String("-inkscape")) ||
        name.startsWith(QLatin1String("data-")) || name.startsWith(QLatin1String("aria-")))
        return true;
    // The remaining properties are harmless only for values that leave the drawing unchanged,
    // compared after trimming; any other value returns false, which applyProperty turns into
    // beyondWide.
    const QStringView v = value.trimmed();
    if (name == QLatin1String("visibility"))
        return v == u"visible" || v == u"inherit";
    if (name == QLatin1String("display"))
        return v == u"inline" || v == u"block" || v == u"inherit";
    if (name == QLatin1String("overflow"))
        return true;  // only nested viewports and markers clip, and those go elsewhere
    // Only orders that paint fill first are accepted; "stroke fill" or "markers" returns false.
    if (name == QLatin1String("paint-order"))
        return v == u"normal" || v == u"fill stroke" || v == u"fill stroke markers" || v == u"fill";
    if (name == QLatin1String("mix-blend-mode"))
        return v == u"normal";
    if (name == QLatin1String("color"))
        return true;  // only used through currentColor, which goes elsewhere
    // Effects that refer to other elements are harmless only when switched off with "none"; a
    // url() or any other value returns false.
    if (name == QLatin1String("filter") || name == QLatin1String("clip-path") || name == QLatin1String("mask") ||
        name == QLatin1String("marker") || name == QLatin1String("marker-start") ||
        name == QLatin1String("marker-mid") || name == QLatin1String("marker-end"))
        return v == u"none";
    // Unknown properties count as something this reader cannot draw.
    return false;
}

// The inherited drawing state of an element.
struct DrawingState {
    // Maps the element's coordinates to picture pixels: it starts as readRoot's viewBox mapping
    // and is combined with each element's transform attribute in readPresentation.
    kx::AffineTransform ctm;
    // Fill starts as solid black, and stroke as a default SVGPaint; addShape paints either one
    // only when its kind is Solid.
    SVGPaint fill{SVGPaint::Solid, QColor(0, 0, 0)};
    SVGPaint stroke;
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

// Each instance reads one document: read() does not reset the stack, the skip depth or the root
// and defs flags, so readWideSVG makes a fresh one per call.
class WideReader {
public:
    // The result, returned by value from readWideSVG; refuse() replaces it wholesale.
    SVGWideReading reading;

    void read(const QByteArray& data) {
        // The raw bytes are checked against the limits before any parsing.
        if (!kx::svgDocumentWithinLimits(data)) {
            refuse();
            return;
        }
        QXmlStreamReader xml(data);
        // With namespace processing off, names such as "svg:rect" or "inkscape:label" arrive as
        // qualified names containing a colon, which start() and readPresentation() test for.
        xml.setNamespaceProcessing(false);
        kx::limitSVGReader(xml);
        kx::SVGReadingLimits limits;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            // Checked after every token, so a document that passes the limits partway through is
            // refused at once, and paths already collected are dropped.
            if (!limits.allows(xml)) {
                refuse();
                return;
            }
            switch (token) {
            case QXmlStreamReader::StartElement: start(xml); break;
            case QXmlStreamReader::EndElement: end(xml.qualifiedName()); break;
            // Only the presence of entity declarations is recorded; reading goes on.
            case QXmlStreamReader::DTD:
                if (!xml.entityDeclarations().isEmpty())
                    reading.declaresEntities = true;
                break;
            default:
                break;
            }
        }
        // A parse error keeps the paths read so far but marks the file as beyond both readers.
        if (xml.hasError()) {
            reading.xmlError = true;
            beyondBoth();
        }
    }

private:
    // A document beyond the limits of svg_limits.h is damaged as a whole.
    void refuse() {
        // A fresh SVGWideReading drops any paths, size and flags gathered before the limit was
        // reached.
        reading = SVGWideReading();
        reading.refused = true;
        reading.xmlError = true;
        beyondBoth();
    }
    void beyondWide() { reading.beyondWideReader = true; }
    void beyondBoth() {
        reading.beyondWideReader = true;
        reading.beyondOwnReader = true;
    }

    // Every element that is not skipped pushes exactly one state, even when it returns early, so
    // end() can pop exactly one. Skipped elements push nothing.
    void start(const QXmlStreamReader& xml) {
        const QString name = xml.qualifiedName().toString();
        SVGAttrs attributes;
        for (const QXmlStreamAttribute& a : xml.attributes())
            attributes.insert(a.qualifiedName().toString(), a.value().toString());
        // Computed before the skip test: the first element reached outside any skipped subtree is
        // the root, whatever its name.
        const bool isRoot = m_stack.empty() && m_skipDepth == 0 && !m_sawRoot;
        // Inside a skipped subtree only the depth is counted, so end() knows when the subtree
        // closes.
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
        // A root other than svg marks both flags and skips the whole document beneath it.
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
        // The root element starts from m_rootState, which readRoot has just set. Opacity is reset
        // because it belongs to the element alone and is not inherited.
        DrawingState state = m_stack.empty() ? m_rootState : m_stack.back();
        state.opacity = 1;
        readPresentation(name, attributes, state);
        m_stack.push_back(state);
        // m_own is asked only until the first element breaks its conventions.
        if (!reading.beyondOwnReader && !m_own.keepsTo(name, attributes))
            reading.beyondOwnReader = true;

        if (name == QLatin1String("g") || name == QLatin1String("svg")) {
            // Opacity on a group is flagged because per-shape alpha cannot reproduce it.
            if (state.opacity != 1)
                beyondWide();  // a group's opacity composites its members together
            return;
        }
        if (name == QLatin1String("defs")) {
            m_inDefs = true;
            // The stack size with defs already pushed, so end() clears m_inDefs when the defs
            // element itself closes.
            m_defsDepth = int(m_stack.size());
            return;
        }
        static const QSet<QString> shapes = {QStringLiteral("path"),   QStringLiteral("rect"),
                                             QStringLiteral("circle"), QStringLiteral("ellipse"),
                                             QStringLiteral("line"),   QStringLiteral("polyline"),
                                             QStringLiteral("polygon")};
        // Any element that is neither a group, defs nor a basic shape is flagged and draws
        // nothing.
        if (!shapes.contains(name)) {
            beyondWide();  // gradients, text, images, use, patterns, clipping, style sheets, ...
            return;
        }
        // These shapes have already had their state pushed and their properties checked, so they
        // still raise flags but add no path.
        if (m_inDefs || state.hidden)
            return;  // defined for reference only, or not displayed
        // geometry() returns null for shapes with no area or unreadable points, and these add
        // nothing.
        std::shared_ptr<kx::BezierPath> path = geometry(name, attributes);
        if (path)
            addShape(std::move(path), state, name);
    }

    // Mirrors start(): a skipped subtree only unwinds its depth, and an end tag with no state
    // pushed is ignored.
    void end(QStringView name) {
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return;
        }
        if (m_stack.empty())
            return;
        // Compared before the pop, because m_defsDepth was recorded with the defs state on the
        // stack.
        if (m_inDefs && int(m_stack.size()) == m_defsDepth)
            m_inDefs = false;
        m_own.endElement(name);
        m_stack.pop_back();
    }

    using SVGAttrs = SVGOwnConventions::Attributes;

    // Sets reading.size and the root transform. Example: width 200, height 100 and viewBox "0 0
    // 100 100" give sx 2 and sy 1. With the default "xMidYMid meet", s is 1 and x is shifted by
    // (200 − 100)/2 = 50, which centres the square.
    void readRoot(const SVGAttrs& attributes) {
        std::optional<kx::Rect> viewBox;
        if (const auto it = attributes.constFind(QStringLiteral("viewBox")); it != attributes.constEnd()) {
            const std::optional<std::vector<double>> v = svgNumberList(*it);
            // A viewBox needs exactly four numbers with a positive width and height; otherwise
            // both flags are raised and no viewBox is used.
            if (v && v->size() == 4 && (*v)[2] > 0 && (*v)[3] > 0)
                viewBox = kx::Rect((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
            else
                beyondBoth();
        } else {
            // Without a viewBox, this reader can still draw the file, but the program's own reader
            // cannot.
            reading.beyondOwnReader = true;
        }
        // A side that is missing, a percentage or "auto" takes the viewBox's side, or has no value
        // without a viewBox. Example: width "50%" with viewBox "0 0 300 150" gives 300.
        const auto side = [&](const char* key, double fromViewBox) -> std::optional<double> {
            const auto it = attributes.constFind(QLatin1String(key));
            if (it == attributes.constEnd() || it->trimmed().endsWith(u'%') || it->trimmed() == u"auto")
                return viewBox ? std::optional<double>(fromViewBox) : std::nullopt;
            const std::optional<double> v = svgLength(*it, true);
            if (!v || !(*v > 0)) {
                beyondBoth();
                return std::nullopt;  // a side of no length, or a negative one, gives the picture no size
            }
            return v;
        };
        const std::optional<double> width = side("width", viewBox ? viewBox->size.width : 0);
        const std::optional<double> height = side("height", viewBox ? viewBox->size.height : 0);
        // With no size, reading.size keeps its default and m_rootState.ctm is left unchanged.
        if (!width || !height) {
            beyondWide();  // a size the renderer works out from the drawing itself
            return;
        }
        reading.size = kx::Size(*width, *height);
        // A size without a viewBox needs no mapping: user units are pixels.
        if (!viewBox)
            return;
        // simplified() collapses white space, so "xMidYMid   meet" compares equal to the default.
        QString aspect = attributes.value(QStringLiteral("preserveAspectRatio")).simplified();
        if (aspect.isEmpty())
            aspect = QStringLiteral("xMidYMid meet");
        const double sx = *width / viewBox->size.width, sy = *height / viewBox->size.height;
        // The program's own reader takes the viewBox's size for the picture's.
        if (*width != viewBox->size.width || *height != viewBox->size.height)
            reading.beyondOwnReader = true;
        // A relative tolerance. When the scales agree, every alignment gives the same mapping, so
        // only unequal scales need an aspect this code handles: "none" or centred "meet". Slice
        // and the other alignments are flagged.
        if (std::fabs(sx - sy) > 1e-9 * std::max(sx, sy)) {
            if (aspect != QLatin1String("none") && aspect != QLatin1String("xMidYMid") &&
                aspect != QLatin1String("xMidYMid meet")) {
                beyondWide();
                return;
            }
        }
        kx::AffineTransform t;
        // "none" stretches each axis by its own scale, and the viewBox origin lands at (0, 0).
        if (aspect == QLatin1String("none")) {
            t = kx::AffineTransform(sx, 0, 0, sy, -viewBox->origin.x * sx, -viewBox->origin.y * sy);
        } else {
            // "meet" uses the smaller scale so the whole viewBox fits, then splits the leftover
            // space evenly on both sides.
            const double s = std::min(sx, sy);
            t = kx::AffineTransform(s, 0, 0, s, (*width - viewBox->size.width * s) / 2 - viewBox->origin.x * s,
                                    (*height - viewBox->size.height * s) / 2 - viewBox->origin.y * s);
        }
        m_rootState.ctm = t;
    }

    // Reads the presentation attributes and then the style declarations, which take precedence.
    void readPresentation(const QString& element, const SVGAttrs& attributes, DrawingState& state) {
        // Geometry and viewport attributes are read by geometry() and readRoot(), so they are
        // skipped here rather than reported as unknown properties.
        static const QSet<QString> geometryAttributes = {
            QStringLiteral("x"),  QStringLiteral("y"),  QStringLiteral("width"), QStringLiteral("height"),
            QStringLiteral("rx"), QStringLiteral("ry"), QStringLiteral("cx"),    QStringLiteral("cy"),
            QStringLiteral("r"),  QStringLiteral("x1"), QStringLiteral("y1"),    QStringLiteral("x2"),
            QStringLiteral("y2"), QStringLiteral("points"), QStringLiteral("d"), QStringLiteral("viewBox"),
            QStringLiteral("preserveAspectRatio")};
        for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
            const QString& key = it.key();
            // style and transform are handled after the loop, and prefixed attributes and xmlns
            // are not properties.
            if (key == QLatin1String("style") || key == QLatin1String("transform") || key.contains(u':') ||
                key == QLatin1String("xmlns") || geometryAttributes.contains(key))
                continue;
            applyProperty(key, *it, state);
        }
        // A transform that cannot be parsed marks both flags, and the element keeps its parent's
        // transform.
        if (const auto it = attributes.constFind(QStringLiteral("transform")); it != attributes.constEnd()) {
            if (const std::optional<kx::AffineTransform> t = svgTransform(*it))
                state.ctm = kx::AffineTransform::concat(*t, state.ctm);
            else
                beyondBoth();
        }
        if (const auto it = attributes.constFind(QStringLiteral("style")); it != attributes.constEnd()) {
            // "!important" and comments are flagged because the plain split on ";" below does not
            // understand them.
            if (it->contains(u'!') || it->contains(QLatin1String("/*")))
                beyondWide();
            // Declarations are applied in order after the attributes, so a style value overrides
            // an attribute of the same name, and a later declaration overrides an earlier one.
            for (const QString& declaration : it->split(u';', Qt::SkipEmptyParts)) {
                const qsizetype colon = declaration.indexOf(u':');
                if (colon < 0) {
                    if (!declaration.trimmed().isEmpty())
                        beyondWide();
                    continue;
                }
                const QString key = declaration.left(colon).trimmed();
                // A transform given as a style property is flagged and not applied.
                if (key == QLatin1String("transform"))
                    beyondWide();
                else
                    applyProperty(key, declaration.mid(colon + 1).trimmed(), state);
            }
        }
        Q_UNUSED(element);
    }

    // Applies one property to state and flags beyondWide for any value it cannot represent.
    // "inherit" returns at once, leaving the parent's value already copied into state.
    void applyProperty(const QString& key, const QString& value, DrawingState& state) {
        const QStringView v = QStringView(value).trimmed();
        if (v == u"inherit")
            return;
        // Accepts a bare number or one ending in "px": "2px" gives 2, while "2em" is flagged and
        // leaves out unchanged.
        const auto number = [&](double& out) {
            qsizetype at = 0;
            const std::optional<double> n = takeSVGNumber(v, at);
            const QStringView rest = v.mid(at);
            if (!n || !(rest.isEmpty() || rest == u"px"))
                beyondWide();
            else
                out = *n;
        };
        // "50%" gives 0.5 and "1.4" is clamped to 1. A number followed by other text is still
        // stored but also flagged.
        const auto opacity = [&](double& out) {
            qsizetype at = 0;
            const std::optional<double> n = takeSVGNumber(v, at);
            if (!n)
                beyondWide();
            else
                out = std::clamp(v.mid(at) == u"%" ? *n / 100 : *n, 0.0, 1.0);
            if (n && !(v.mid(at).isEmpty() || v.mid(at) == u"%"))
                beyondWide();
        };
        if (key == QLatin1String("fill") || key == QLatin1String("stroke")) {
            const SVGPaint paint = svgPaint(v);
            // An unreadable paint is still stored; since its kind is not Solid, addShape then
            // paints neither fill nor stroke with it.
            if (paint.kind == SVGPaint::Unreadable)
                beyondWide();  // gradients, patterns, currentColor
            (key == QLatin1String("fill") ? state.fill : state.stroke) = paint;
        } else if (key == QLatin1String("fill-opacity")) {
            opacity(state.fillOpacity);
        } else if (key == QLatin1String("stroke-opacity")) {
            opacity(state.strokeOpacity);
        } else if (key == QLatin1String("opacity")) {
            opacity(state.opacity);
        } else if (key == QLatin1String("fill-rule")) {
            // Any value other than "evenodd", unknown ones included, gives the winding rule
            // without a flag.
            state.fillRule = v == u"evenodd" ? kx::FillRule::EvenOdd : kx::FillRule::Winding;
        } else if (key == QLatin1String("stroke-width")) {
            number(state.strokeWidth);
        } else if (key == QLatin1String("stroke-miterlimit")) {
            number(state.miterLimit);
        } else if (key == QLatin1String("stroke-dashoffset")) {
            number(state.dashOffset);
        } else if (key == QLatin1String("stroke-linecap")) {
            // Unknown cap values fall back to butt without a flag.
            state.lineCap = v == u"round"    ? kx::BezierPath::LineCapStyle::Round
                            : v == u"square" ? kx::BezierPath::LineCapStyle::Square
                                             : kx::BezierPath::LineCapStyle::Butt;
        } else if (key == QLatin1String("stroke-linejoin")) {
            state.lineJoin = v == u"round"   ? kx::BezierPath::LineJoinStyle::Round
                             : v == u"bevel" ? kx::BezierPath::LineJoinStyle::Bevel
                                             : kx::BezierPath::LineJoinStyle::Miter;
            // Unlike caps, an unknown join value such as "miter-clip" is flagged.
            if (v != u"round" && v != u"bevel" && v != u"miter")
                beyondWide();
        } else if (key == QLatin1String("stroke-dasharray")) {
            // Cleared first, so "none" and an unparseable list both leave no dashes.
            state.dashes.clear();
            if (v != u"none") {
                const std::optional<std::vector<double>> list = svgNumberList(v);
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

    // Builds a shape's path in its own coordinates; the transform is attached later by addShape.
    // Missing attributes read as 0, and unparseable ones are flagged and also read as 0.
    std::shared_ptr<kx::BezierPath> geometry(const QString& name, const SVGAttrs& attributes) {
        const auto get = [&](const char* key) -> double {
            const auto it = attributes.constFind(QLatin1String(key));
            if (it == attributes.constEnd())
                return 0;
            const std::optional<double> v = svgLength(*it);
            if (!v)
                beyondWide();
            return v.value_or(0);
        };
        auto path = std::make_shared<kx::BezierPath>();
        if (name == QLatin1String("path")) {
            // Path data is handed to svgPathData, whose result is returned as it stands.
            return svgPathData(attributes.value(QStringLiteral("d")));
        } else if (name == QLatin1String("rect")) {
            const double w = get("width"), h = get("height");
            if (!(w > 0 && h > 0))
                return nullptr;
            // A missing radius takes the other one's value, then each is limited to half its side.
            // Example: width 10, height 4, rx 3 and no ry give ry 3, clamped to 2, while rx stays
            // 3.
            const bool hasRx = attributes.contains(QStringLiteral("rx")), hasRy = attributes.contains(QStringLiteral("ry"));
            double rx = get("rx"), ry = get("ry");
            if (!hasRx)
                rx = ry;
            if (!hasRy)
                ry = rx;
            rx = std::clamp(rx, 0.0, w / 2);
            ry = std::clamp(ry, 0.0, h / 2);
            const kx::Rect rect(get("x"), get("y"), w, h);
            // Corners are rounded only when both radii are positive.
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
                // As with rect, an ellipse radius that is missing copies the other one.
                if (!attributes.contains(QStringLiteral("rx")))
                    rx = ry;
                if (!attributes.contains(QStringLiteral("ry")))
                    ry = rx;
            }
            // A zero or negative radius draws nothing.
            if (!(rx > 0 && ry > 0))
                return nullptr;
            path->appendBezierPathWithOvalInRect(kx::Rect(cx - rx, cy - ry, 2 * rx, 2 * ry));
        } else if (name == QLatin1String("line")) {
            // A line is only ever stroked, since addShape never fills it.
            path->moveTo(kx::Point(get("x1"), get("y1")));
            path->lineTo(kx::Point(get("x2"), get("y2")));
        } else {
            // Polylines and polygons read their points as x, y pairs. A trailing odd number is
            // ignored: "0,0 10,0 10" gives two points.
            const std::optional<std::vector<double>> points =
                svgNumberList(attributes.value(QStringLiteral("points")));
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
            // Only a polygon is closed, and only when it has at least one point.
            if (name == QLatin1String("polygon") && !path->isEmpty())
                path->closePath();
        }
        return path;
    }

    void addShape(std::shared_ptr<kx::BezierPath> path, const DrawingState& state, const QString& name) {
        // Lines are never filled, and an opacity of 0 counts as no paint at all.
        const bool fills = state.fill.kind == SVGPaint::Solid && name != QLatin1String("line") && state.fillOpacity > 0;
        const bool strokes = state.stroke.kind == SVGPaint::Solid && state.strokeWidth > 0 && state.strokeOpacity > 0;
        // Element opacity is folded into each colour's alpha below. That matches group compositing
        // only when just one of fill and stroke is painted.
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
        // An odd dash list is repeated to make it even: "5 3 2" becomes "5 3 2 5 3 2".
        if (dashes.size() % 2 == 1)
            dashes.insert(dashes.end(), state.dashes.begin(), state.dashes.end());
        double total = 0;
        bool usable = true;
        for (double d : dashes) {
            usable = usable && std::isfinite(d) && d >= 0;
            total += d;
        }
        // Dashes are set only when every entry is finite and non-negative and their sum is
        // positive; otherwise the stroke is solid.
        if (!dashes.empty() && usable && total > 0)
            path->setLineDash(dashes, state.dashOffset);
        const auto colour = [&](const SVGPaint& paint, double alpha) {
            const QColor& c = paint.color;
            // The paint's alpha is multiplied by the element's opacity and clamped to 0..1.
            return kx::Color::srgb(c.redF(), c.greenF(), c.blueF(), std::clamp(alpha * state.opacity, 0.0, 1.0));
        };
        auto styled = std::make_shared<KXStyledBezierPath>();
        styled->setPath(std::move(path));
        if (fills)
            styled->setFillColor(colour(state.fill, state.fillOpacity));
        if (strokes)
            styled->setStrokeColor(colour(state.stroke, state.strokeOpacity));
        // An identity transform is left unset on the styled path.
        if (!state.ctm.isIdentity())
            styled->setTransform(state.ctm);
        reading.paths.push_back(std::move(styled));
    }


    // Built by readRoot and copied as the root element's starting state.
    DrawingState m_rootState;
    // One entry per open element that is not skipped; back() is the current element's state.
    std::vector<DrawingState> m_stack;
    SVGOwnConventions m_own;
    // The number of open elements inside a skipped subtree, counting the one that started it.
    int m_skipDepth = 0;
    bool m_sawRoot = false;
    bool m_inDefs = false;
    // Stack size at which the current defs element was pushed.
    int m_defsDepth = 0;
};

}  // namespace

// A fresh reader per call, since the reader's state is not reset between documents.
SVGWideReading readWideSVG(const QByteArray& data) {
    WideReader reader;
    reader.read(data);
    return reader.reading;
}
