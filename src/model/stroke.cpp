/*
 * A stroke holds a style, a width, a type and a colour. The colour is kept twice, as a drawable
 * color and as a packed RGBA integer that is observed and archived, and setT_color keeps the two
 * in step. configContext turns style and width into line settings scaled by the zoom, and both
 * drawInContext overloads wrap it in a saved graphics state. Reading an archive rebuilds the color
 * through the same setter.
 */
#include "model/stroke.h"

#include "images/color_utilities.h"
#include "platform/foundation/archive_copy.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"

#include <cmath>

namespace {
const QString kStyleKey = QStringLiteral("style");
const QString kStrokeLineWidthKey = QStringLiteral("width");
const QString kStrokeColorKey = QStringLiteral("t_color");
const QString kStrokeTypeKey = QStringLiteral("type");
constexpr double kDefaultWidth = 0.5;
}  // namespace

KXStroke::KXStroke() {
    m_color = createSRGBColor(0, 0, 0, 1);
    m_tColor = rgbaFromCGColor(m_color);
}

// The type key is in the property table but not among these.
QStringList KXStroke::announcedKeys() const {
    return {kStyleKey, kStrokeLineWidthKey, kStrokeColorKey};
}

const kx::PropertyTable& KXStroke::propertyTable() const {
    // The table is built once, on the first call, and shared by every stroke.
    static const kx::PropertyTable table = [] {
        kx::PropertyTable t;
        t.add(kStyleKey, &KXStroke::style, &KXStroke::setStyle);
        t.add(kStrokeLineWidthKey, &KXStroke::width, &KXStroke::setWidth);
        t.add(kStrokeColorKey, &KXStroke::t_color, &KXStroke::setT_color);
        t.add(kStrokeTypeKey, &KXStroke::type, &KXStroke::setType);
        return t;
    }();
    return table;
}

void KXStroke::setColor(const kx::Color& color) {
    setT_color(rgbaFromCGColor(color));
}

// The value is cut to its low 32 bits before packing, so m_color and m_tColor both come from the
// same normalized value.
void KXStroke::setT_color(std::int64_t packed) {
    const std::int64_t normalized = KXPackedRGBA(std::uint32_t(packed));
    m_color = cgColorFromRGBA(KXPackedRGBA(normalized));
    setProperty(kStrokeColorKey, m_tColor, normalized);
}

void KXStroke::setStyle(unsigned style) {
    setProperty(kStyleKey, m_style, style);
}

void KXStroke::setWidth(double width) {
    setProperty(kStrokeLineWidthKey, m_width, width);
}

// A null stroke is ignored; the type is not copied.
void KXStroke::setStroke(const KXStroke* other) {
    if (!other)
        return;
    setStyle(other->style());
    setWidth(other->width());
    setT_color(other->t_color());
}

double KXStroke::borderWidthWithReference(double reference, double factor) const {
    // The width is a percentage of the reference: width 0.5 on a reference of 1000 gives 5.
    return m_width / 100.0 * factor * reference;
}

void KXStroke::configContext(kx::BitmapContext& context, double zoom) const {
    const double w = m_width * zoom;
    context.setLineWidth(w);
    context.setStrokeColor(m_color);
    switch (m_style) {
    // With w = 2, a dash is 2 drawn and 2 skipped; a long dash is 4 and 4.
    case KXStrokeStyleDash: context.setLineDash(0, {w, w}); break;
    case KXStrokeStyleLongDash: context.setLineDash(0, {2 * w, 2 * w}); break;
    case KXStrokeStyleLongerDash: context.setLineDash(0, {3 * w, 3 * w}); break;
    case KXStrokeStyleDot: {
        // Dots are dashes of no length with round caps, one every 3w.
        context.setLineDash(0, {0, 3 * w});
        context.setLineCap(kx::LineCap::Round);
        break;
    }
    default: break;  // solid, and any unknown style
    }
}

void KXStroke::drawInContext(kx::BitmapContext& context, const kx::Path& path, double zoom) const {
    context.saveGState();
    configContext(context, zoom);
    context.beginPath();
    context.addPath(path);
    context.strokePath();
    context.restoreGState();
}

void KXStroke::drawInContext(kx::BitmapContext& context, const kx::Rect& rect, double zoom) const {
    context.saveGState();
    configContext(context, zoom);
    context.strokeRect(rect);
    context.restoreGState();
}

std::shared_ptr<KXStroke> KXStroke::copy() const {
    return kx::archiveCopy(*this);
}

void KXStroke::encodeWithCoder(kx::KeyedArchiver& coder) const {
    coder.encodeInteger(m_type, kStrokeTypeKey);
    coder.encodeInteger(m_style, kStyleKey);
    // The width is archived as a float, so it loses precision on a round trip.
    coder.encodeFloat(float(m_width), kStrokeLineWidthKey);
    coder.encodeInt64(m_tColor, kStrokeColorKey);
}

void KXStroke::initWithCoder(kx::KeyedUnarchiver& coder) {
    setType(unsigned(coder.decodeInteger(kStrokeTypeKey)));
    setStyle(unsigned(coder.decodeInteger(kStyleKey)));
    // A width that is not a number would poison every extent computed from it.
    const double width = coder.decodeFloat(kStrokeLineWidthKey);
    setWidth(std::isfinite(width) ? width : kDefaultWidth);
    setT_color(coder.decodeInt64(kStrokeColorKey));
}
