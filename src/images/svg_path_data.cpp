/*
 * Turns SVG path data into a BezierPath of moves, lines and cubics. The main loop reads a command
 * letter, or repeats the last one when numbers follow, and reads its arguments. Relative forms are
 * offset from the current point. Quadratics become cubics by the two-thirds rule, and arcs go
 * through appendArcAsCurves, which finds the ellipse's centre and splits the sweep into
 * quarter-turn cubics. The current point, subpath start, last control point and previous command
 * carry state between commands so that Z and the smooth forms can work.
 */
#include "images/svg_path_data.h"

#include "images/svg_values.h"
#include "platform/foundation/geometry.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

// The arc from the current point `from` to `to` as cubic segments (the endpoint form converted to its centre).
void appendArcAsCurves(kx::BezierPath& path, kx::Point from, double rx, double ry, double angle, bool largeArc,
                       bool sweep, kx::Point to) {
    // Equal end points draw nothing, as the SVG arc rules require.
    if (from == to)
        return;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // A zero radius makes the arc a straight line.
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const double phi = angle * std::numbers::pi / 180, cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
    // Half the chord, rotated by minus the x-axis angle into the ellipse's own axes.
    const double x1 = cosPhi * dx + sinPhi * dy, y1 = -sinPhi * dx + cosPhi * dy;
    // A lambda above 1 means the radii cannot reach both end points, so both are scaled by
    // sqrt(lambda) until the ellipse just fits. For example, rx = ry = 1 from (0,0) to (4,0) gives
    // x1 = -2, lambda = 4 and radii of 2.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // max(0, …) absorbs a slightly negative num left by rounding after the scaling above. den is 0
    // only when x1 = y1 = 0, and that case has already returned because the points were equal.
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    // Of the two possible centres, the sign picks the one that matches the large-arc and sweep
    // flags.
    if (largeArc == sweep)
        coef = -coef;
    const double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (from.x + to.x) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (from.y + to.y) / 2;
    const auto angleOf = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta1 = angleOf(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
    // Start angle and signed sweep are measured on the unit circle after dividing by the radii.
    double delta = angleOf((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
    // The sweep is forced to the direction the sweep flag asks for, adding or removing a full
    // turn.
    if (!sweep && delta > 0)
        delta -= 2 * std::numbers::pi;
    else if (sweep && delta < 0)
        delta += 2 * std::numbers::pi;
    if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)) {
        path.lineTo(to);
        return;
    }
    // Each segment covers at most a quarter turn. The 1e-9 keeps an exact quarter turn as one
    // segment. For example, delta = pi gives 2 segments.
    const int segments = std::max(1, int(std::ceil(std::fabs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / segments;
    // Control arm length for a cubic approximating a circular arc of angle step. It is applied
    // along the ellipse's derivative, so it also holds for unequal radii.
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
        // The last segment ends exactly at `to`, so rounding in cos and sin leaves no gap before
        // the next command.
        const kx::Point p1 = onEllipse(t), p2 = i + 1 == segments ? to : onEllipse(t2);
        const kx::Point d1 = derivative(t), d2 = derivative(t2);
        path.curveTo(p2, kx::Point(p1.x + k * d1.x, p1.y + k * d1.y), kx::Point(p2.x - k * d2.x, p2.y - k * d2.y));
        t = t2;
    }
}

}  // namespace

std::shared_ptr<kx::BezierPath> svgPathData(QStringView d) {
    auto path = std::make_shared<kx::BezierPath>();
    qsizetype at = 0;
    QChar command;
    kx::Point current, subpathStart, lastControl;
    QChar previous;
    // On failure `out` is left unchanged and false is returned.
    const auto number = [&](double& out) {
        skipSVGSeparators(d, at);
        const std::optional<double> v = takeSVGNumber(d, at);
        if (v)
            out = *v;
        return v.has_value();
    };
    // A flag is a single 0 or 1 and needs no separator after it, so "00" reads as two flags.
    const auto flag = [&](bool& out) {
        skipSVGSeparators(d, at);
        if (at < d.size() && (d[at] == u'0' || d[at] == u'1')) {
            out = d[at] == u'1';
            ++at;
            return true;
        }
        return false;
    };
    while (true) {
        skipSVGSeparators(d, at);
        if (at >= d.size())
            break;
        // A letter starts a new command; otherwise the numbers repeat the last command with fresh
        // arguments.
        if (d[at].isLetter()) {
            command = d[at++];
        } else if (command.isNull() || command == u'Z' || command == u'z') {
            break;  // numbers without a command
        }
        // Checked again for each repeat, so repeated relative arguments are offset from the point
        // the previous repeat reached.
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
                // T reflects the last control point only after Q or T; otherwise the control is
                // the current point. For example, current (10,0) with last control (5,5) gives q =
                // (15,-5).
                const kx::Point q = (previous == u'Q' || previous == u'T') ? current * 2 - lastControl : current;
                // Raises the quadratic to a cubic exactly: each cubic control lies two thirds of
                // the way from an end point toward q.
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
                // Returns rather than breaks, since a break would only leave the for loop.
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
                // As with T, S reflects only after C or S.
                const kx::Point c1 = (previous == u'C' || previous == u'S') ? current * 2 - lastControl : current;
                path->curveTo(p, c1, c2);
                lastControl = c2;
                current = p;
            } else {
                const kx::Point q(base.x + v[0], base.y + v[1]), p(base.x + v[2], base.y + v[3]);
                path->curveTo(p, current + (q - current) * (2.0 / 3), p + (q - p) * (2.0 / 3));
                // The quadratic control is stored, not a cubic one, so that a following T reflects
                // the right point.
                lastControl = q;
                current = p;
            }
        } else if (upper == u'A') {
            bool largeArc = false, sweep = false;
            if (!number(v[0]) || !number(v[1]) || !number(v[2]) || !flag(largeArc) || !flag(sweep) || !number(v[5]) ||
                !number(v[6]))
                break;
            const kx::Point p(base.x + v[5], base.y + v[6]);
            appendArcAsCurves(*path, current, v[0], v[1], v[2], largeArc, sweep, p);
            current = p;
        } else {
            break;
        }
        if (path->isEmpty())
            break;  // a path must start with a move
        // Set only after a command succeeds. After an M, previous is 'M', so a smooth command that
        // follows uses the current point as its first control.
        previous = upper;
    }
    return path;
}
