/*
 * Maps SVG paint text to an opaque sRGB colour taken from its hexadecimal digits.
 */
#include "images/svg_color.h"

#include "images/svg_scanner.h"

kx::Color colorFromHexString(const std::optional<QString>& text) {
    if (!text || *text == QLatin1String("none"))
        return kx::Color();
    SVGScanner scanner(*text);
    scanner.setScanLocation(1);
    unsigned value = 0;
    if (!scanner.scanHexInt(&value))
        value = 0;
    // Each byte is divided by 255, and alpha is always 1.
    return kx::Color::srgb(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, 1.0);
}
