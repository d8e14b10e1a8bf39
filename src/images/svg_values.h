// Numbers, lengths, colours, paint and transform lists as SVG files from other programs write them, for the
// wide reader (svg_wide_reader.h). Each answers nothing when the text is not entirely in the form it reads.
#pragma once

#include "platform/foundation/geometry.h"

#include <QColor>
#include <QStringView>

#include <optional>
#include <vector>

// Reads an SVG number at `at` (sign, digits, fraction, exponent) and steps over it; nothing when none is there.
std::optional<double> takeSVGNumber(QStringView text, qsizetype& at);
// Steps over white space and commas.
void skipSVGSeparators(QStringView text, qsizetype& at);
// All numbers of a list separated by white space and commas; nothing when anything else is in it.
std::optional<std::vector<double>> svgNumberList(QStringView text);
// A length in user units: a number with no unit or "px"; with `absoluteUnits`, also pt, pc, mm, cm and in.
std::optional<double> svgLength(QStringView text, bool absoluteUnits = false);

// A colour as #RGB, #RRGGBB, rgb() with numbers or percentages, or a colour keyword in any case.
std::optional<QColor> svgColor(QStringView text);

struct SVGPaint {
    enum Kind { None, Solid, Unreadable } kind = None;
    QColor color;
};
// "none", a colour, or Unreadable for anything else (gradients, patterns, currentColor).
SVGPaint svgPaint(QStringView text);

// A transform list ("translate(10) rotate(45 5 5) ..."); nothing when any part cannot be read.
std::optional<kx::AffineTransform> svgTransform(QStringView text);
