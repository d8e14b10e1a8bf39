// Feeds arbitrary numbers to every shape outline builder: whatever the rectangle, counts, fractions or
// tail point, each must return a defined outline without crashing, overrunning or looping.
#include "model/shapes/shape_path_builders.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Reads doubles from the input; zeros once it runs out.
class Numbers {
public:
    Numbers(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // Reads the next 8 bytes as a double when all of them remain, else gives 0; the position
    // advances either way, so once one read falls short every later read is 0 (a 20-byte input
    // gives two doubles, then zeros).
    double next() {
        double v = 0;
        if (m_pos + sizeof v <= m_size)
            std::memcpy(&v, m_data + m_pos, sizeof v);
        m_pos += sizeof v;
        return v;
    }
    kx::Point point() { return kx::Point(next(), next()); }
    kx::Rect rect() { return kx::Rect(next(), next(), next(), next()); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Numbers n(data, size);
    const kx::Rect rect = n.rect();
    // NaN, zero and negative numbers all make "rightDirection" false.
    const kx::ValueDictionary dic{{"rightDirection", kx::Value(n.next() > 0)},
                                  {"width", kx::Value(n.next())},
                                  {"arrow", kx::Value(n.next())},
                                  {"widthScale", kx::Value(n.next())},
                                  {"breadthScale", kx::Value(n.next())}};
    const double count = n.next();
    // Only finite counts below 1e15 in size are converted, so the conversion to long is defined;
    // others become 0, and 3.7 gives 3, -2.9 gives -2.
    const long sides = std::isfinite(count) && std::fabs(count) < 1e15 ? long(count) : 0;

    equilTriangle(rect);
    rightTriangle(rect);
    circular(rect, n.next(), n.next());
    singleArrow(rect, dic);
    doubleArrowInRect(rect, dic);
    lozengeInRect(rect);
    // Whatever count is asked for, even negative or huge, the polygon may hold at most
    // kMaxShapeSides elements and the star at most twice that.
    if (polygonInRect(rect, sides).elementCount() > kMaxShapeSides)
        std::abort();
    if (starInRect(rect, sides, float(n.next())).elementCount() > 2 * kMaxShapeSides)
        std::abort();

    KXPathPointArray points;
    // Each path point takes three points, six doubles in all.
    for (int i = 0; i < 3; ++i)
        points.push_back(std::make_shared<KXPathPoint>(n.point(), n.point(), n.point()));
    customPathWithPoints(points, rect);
    linePathWithPoints(points, rect);
    curvePathWithPoints(points, rect);
    markShapeWithPoint(points, rect, n.next());

    // The bubble flattens its body: its numbers must at least be finite.
    const kx::Rect body = n.rect();
    const double radius = n.next(), angle = n.next(), precision = n.next();
    const kx::Point tail = n.point();
    const auto sane = [](double v) { return std::isfinite(v); };
    // Only the body, radius and tail are checked for finiteness; angle and precision go through as
    // read.
    if (sane(body.origin.x) && sane(body.origin.y) && sane(body.size.width) && sane(body.size.height) &&
        sane(radius) && sane(tail.x) && sane(tail.y)) {
        const kx::BezierPath outline = bubble(rect, body, radius, angle, tail, precision);
        // Any finite input must still give a non-empty outline.
        if (outline.isEmpty())
            std::abort();
        quartzPathWhileClose(outline, true);
    }
    return 0;
}
