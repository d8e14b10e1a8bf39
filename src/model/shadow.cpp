/*
 * Holds a drop shadow's colour, blur, angle and offset, and makes them observable, archivable and
 * copyable. Each setter goes through setProperty with a key. The same keys name the property table
 * entries and the archive fields, so observers, the table and the coder share one name per value.
 * The colour is kept both as a kx::Color for drawing and as a packed RGBA integer, and setT_color
 * keeps the two in step. The offset is a percentage of a reference length, turned into a point by
 * the angle.
 */
#include "model/shadow.h"

#include "images/color_utilities.h"
#include "images/geometry_utilities.h"
#include "platform/foundation/archive_copy.h"
#include "platform/foundation/keyed_archiver.h"
#include "platform/foundation/keyed_unarchiver.h"

#include <cmath>
#include <limits>

namespace {
const QString kTypeKey = QStringLiteral("type");
const QString kColorKey = QStringLiteral("t_color");
const QString kBlurKey = QStringLiteral("blur");
const QString kShadowAngleKey = QStringLiteral("angle");
const QString kOffsetKey = QStringLiteral("offset");

// Truncation toward zero that saturates instead of overflowing; NaN gives 0.
std::int32_t truncatedInt32(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (v <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    // Values are truncated toward zero: 3.9 gives 3, -3.9 gives -3, and 3e10 saturates at the
    // int32 maximum.
    return std::int32_t(v);
}
}  // namespace

KXShadow::KXShadow() {
    // Defaults to black at 60% opacity; m_tColor is filled directly, so both colour forms agree
    // without going through setProperty.
    m_color = createSRGBColor(0, 0, 0, 0.6);
    m_tColor = rgbaFromCGColor(m_color);
}

// Each value goes through its setter, as any later change would.
KXShadow::KXShadow(const kx::Color& color, double blur, double angle, double offset) {
    setColor(color);
    setBlur(blur);
    setAngle(angle);
    setOffset(offset);
}

std::shared_ptr<KXShadow> KXShadow::shadowWithColor(const kx::Color& color, double blur, double angle,
                                                    double offset) {
    return std::make_shared<KXShadow>(color, blur, angle, offset);
}

QStringList KXShadow::announcedKeys() const {
    return {kColorKey, kBlurKey, kShadowAngleKey, kOffsetKey};
}

const kx::PropertyTable& KXShadow::propertyTable() const {
    static const kx::PropertyTable table = [] {
        kx::PropertyTable t;
        t.add(kColorKey, &KXShadow::t_color, &KXShadow::setT_color);
        t.add(kBlurKey, &KXShadow::blur, &KXShadow::setBlur);
        t.add(kShadowAngleKey, &KXShadow::angle, &KXShadow::setAngle);
        t.add(kOffsetKey, &KXShadow::offset, &KXShadow::setOffset);
        t.add(kTypeKey, &KXShadow::type, &KXShadow::setType);
        return t;
    }();
    return table;
}

void KXShadow::setColor(const kx::Color& color) {
    setT_color(rgbaFromCGColor(color));
}

void KXShadow::setT_color(std::int64_t packed) {
    // Only the low 32 bits of the input are kept. m_color is updated before setProperty changes
    // the packed value.
    const std::int64_t normalized = KXPackedRGBA(std::uint32_t(packed));
    m_color = cgColorFromRGBA(KXPackedRGBA(normalized));
    setProperty(kColorKey, m_tColor, normalized);
}

void KXShadow::setBlur(double blur) {
    setProperty(kBlurKey, m_blur, blur);
}

void KXShadow::setAngle(double angle) {
    setProperty(kShadowAngleKey, m_angle, angle);
}

void KXShadow::setOffset(double offset) {
    setProperty(kOffsetKey, m_offset, offset);
}

void KXShadow::setShadow(const KXShadow* other) {
    if (!other)
        return;
    // The silent fields first: observers of the colour (a graph's layer) read the whole shadow when told.
    m_blur = other->m_blur;
    m_angle = other->m_angle;
    m_offset = other->m_offset;
    setT_color(other->t_color());
}

// d is m_offset percent of reference; angle 0 points along +x, and y is negated, so 90 degrees
// points to -y. Reference 200, offset 5, angle 90 give roughly (0, -10).
kx::Point KXShadow::offsetWithReference(double reference) const {
    const double d = reference * m_offset / 100.0;
    const float a = float(degreesToRadians(m_angle));
    const float s = std::sin(a), c = std::cos(a);
    return kx::Point(double(c) * d, -double(s) * d);
}

// Adds radiansOffset to the angle and also computes the distance in float, so its results can
// differ slightly from the one-argument form.
kx::Point KXShadow::offsetWithReference(double reference, double radiansOffset) const {
    const float d = float(reference * m_offset / 100.0);
    const float a = float(degreesToRadians(m_angle) + radiansOffset);
    const float s = std::sin(a), c = std::cos(a);
    return kx::Point(double(c * d), double(-s * d));
}

std::shared_ptr<KXShadow> KXShadow::copy() const {
    return kx::archiveCopy(*this);
}

void KXShadow::encodeWithCoder(kx::KeyedArchiver& coder) const {
    coder.encodeInteger(m_type, kTypeKey);
    coder.encodeInt64(m_tColor, kColorKey);
    // Blur, angle and offset are stored as truncated int32s, so a blur of 2.7 reads back as 2.
    coder.encodeInt32(truncatedInt32(m_blur), kBlurKey);
    coder.encodeInt32(truncatedInt32(m_angle), kShadowAngleKey);
    coder.encodeInt32(truncatedInt32(m_offset), kOffsetKey);
}

void KXShadow::initWithCoder(kx::KeyedUnarchiver& coder) {
    // Keys that are missing read as zero, as for an object made without the shadow's defaults.
    setType(unsigned(coder.decodeInteger(kTypeKey)));
    // The colour goes through setT_color, so both colour forms are rebuilt; the three numbers
    // below are assigned without notification.
    setT_color(coder.decodeInt64(kColorKey));
    m_blur = coder.decodeInt32(kBlurKey);
    m_angle = coder.decodeInt32(kShadowAngleKey);
    m_offset = coder.decodeInt32(kOffsetKey);
}
