/*
 * Converts lengths between pixels and physical page units at a given DPI, and formats them with
 * localized unit names. Millimetres, inches and centimetres convert. Any other unit passes the
 * value through unchanged and is named px.
 */
#include "inspectors/page_units.h"

#include "controls/typed_number.h"
#include "inspectors/inspector_support.h"
#include "model/page_size.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace kx::inspectors {

namespace {

// Physical lengths show two decimals; pixels show whole numbers.
int lengthDecimals(std::int64_t unit) {
    return unit == KXSizeUnitMillimeter || unit == KXSizeUnitInch || unit == KXSizeUnitCentimeter ? 2 : 0;
}

}  // namespace

// A zero, negative, NaN or infinite DPI falls back to 72.
double conversionDpi(double dpi) {
    return dpi > 0 && std::isfinite(dpi) ? dpi : 72.0;
}

double pixelsToUnit(double pixels, std::int64_t unit, double dpi) {
    const double d = conversionDpi(dpi);
    switch (unit) {
    // At 72 DPI, 144 pixels are 2 inches, 50.8 millimetres or 5.08 centimetres.
    case KXSizeUnitMillimeter: return pixels / d * 25.4;
    case KXSizeUnitInch: return pixels / d;
    case KXSizeUnitCentimeter: return pixels / d * 2.54;
    default: return pixels;
    }
}

double unitToPixels(double value, std::int64_t unit, double dpi) {
    const double d = conversionDpi(dpi);
    switch (unit) {
    case KXSizeUnitMillimeter: return value / 25.4 * d;
    case KXSizeUnitInch: return value * d;
    case KXSizeUnitCentimeter: return value / 2.54 * d;
    default: return value;
    }
}

QString unitName(std::int64_t unit) {
    switch (unit) {
    case KXSizeUnitMillimeter: return localized("mm");
    case KXSizeUnitInch: return localized("in");
    case KXSizeUnitCentimeter: return localized("cm");
    default: return localized("px");
    }
}

QString lengthText(double value, std::int64_t unit) {
    return kx::controls::shownNumber(value, lengthDecimals(unit)) + u' ' + unitName(unit);
}

QString sizeText(double width, double height, std::int64_t unit) {
    // Millimetre sizes are whole or half millimetres: one decimal says them.
    const int decimals = unit == KXSizeUnitMillimeter ? 1 : lengthDecimals(unit);
    return kx::controls::shownNumber(width, decimals) + QStringLiteral(" x ") +
           kx::controls::shownNumber(height, decimals) + u' ' + unitName(unit);
}

QString sizeNameText(const QString& name) {
    // A point between two digits becomes the locale's decimal separator. An " x " or " X " between
    // a digit (or a digit and an inch mark) and a digit becomes " x ". With a comma locale, 8.5" X
    // 11" becomes 8,5" x 11".
    static const QRegularExpression decimalPoint(QStringLiteral("(?<=\\d)\\.(?=\\d)"));
    static const QRegularExpression times(QStringLiteral("(?<=\\d|\\d\") [xX] (?=\\d)"));
    QString text = name;
    text.replace(decimalPoint, QLocale().decimalPoint());
    text.replace(times, QStringLiteral(" x "));
    return text;
}

}  // namespace kx::inspectors
