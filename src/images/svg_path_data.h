// Path data ("d") of SVG files from other programs: every command with repeated arguments, relative and
// absolute, smooth curves, quadratics kept exact as cubics, and elliptical arcs turned into cubics.
#pragma once

#include "platform/gfx/bezier_path.h"

#include <QStringView>

#include <memory>

// The path the data describes; reading stops at the first error, keeping what was read before it.
std::shared_ptr<kx::BezierPath> svgPathData(QStringView d);
