// Lengths of a page in the page's own unit, as every inspector shows them: pixels, millimetres, inches and
// centimetres, converted at the page's resolution and written with the locale's decimal separator.
#pragma once

#include <QString>

#include <cstdint>

namespace kx::inspectors {

// The resolution lengths are converted at: a page's own, or 72 where it is not positive.
double conversionDpi(double dpi);
// Pixels to the unit and back: millimetres (pixels / dpi x 25.4), inches (pixels / dpi) and centimetres
// (pixels / dpi x 2.54). A resolution that is not positive reads as 72.
double pixelsToUnit(double pixels, std::int64_t unit, double dpi);
double unitToPixels(double value, std::int64_t unit, double dpi);
// The unit's short name: "px", "mm", "in" or "cm" (localised).
QString unitName(std::int64_t unit);
// "12 px", "3.50 mm", "1.25 in", "0.35 cm": whole pixels, two decimals otherwise.
QString lengthText(double value, std::int64_t unit);
// A page's size: "1000 x 800 px", "210.0 x 297.0 mm", "4.00 x 6.00 in", "21.00 x 29.70 cm".
QString sizeText(double width, double height, std::int64_t unit);
// The name of a predefined size as the size menu shows it: its numbers with the locale's decimal separator and
// its two sides joined by " x " as sizeText joins them ("Tabloid: 279,4 x 431,8 mm" for "Tabloid: 279.4 x
// 431.8 mm" under a German locale). The catalogue keeps the name itself, which pages store.
QString sizeNameText(const QString& name);

}  // namespace kx::inspectors
