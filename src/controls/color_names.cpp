#include "controls/color_names.h"

#include "platform/foundation/bundle.h"

#include <algorithm>
#include <array>

namespace kx::controls {

namespace {

// Below this chroma (the spread between the strongest and weakest channel, 0..1) a colour reads as grey.
constexpr double kGreyChroma = 0.09;
// HSL lightness bounds of "dark" and "light", and the HSL saturation below which a colour is "greyish".
constexpr double kDarkLightness = 0.3;
constexpr double kLightLightness = 0.7;
constexpr double kDullSaturation = 0.25;

struct HueBand {
    double upTo;  // degrees, exclusive
    const char* name;
};
// Bands of the colour wheel, each named by the hue a person calls it.
constexpr std::array<HueBand, 10> kHueBands{{{12, "red"},
                                             {40, "orange"},
                                             {68, "yellow"},
                                             {90, "yellow green"},
                                             {155, "green"},
                                             {190, "teal"},
                                             {250, "blue"},
                                             {290, "purple"},
                                             {330, "magenta"},
                                             {361, "red"}}};

// A word put before others by a localized pattern ("dark %1"); a pattern without its place for them (a
// missing string table gives the key back) goes before them.
QString qualified(const char* pattern, const QString& words) {
    const QString shown = localized(QString::fromLatin1(pattern));
    return shown.contains(QLatin1String("%1")) ? shown.arg(words) : shown + u' ' + words;
}

QString greyName(double lightness) {
    if (lightness < 0.1)
        return localized(QStringLiteral("black"));
    if (lightness > 0.95)
        return localized(QStringLiteral("white"));
    if (lightness < 0.4)
        return localized(QStringLiteral("dark grey"));
    if (lightness > 0.7)
        return localized(QStringLiteral("light grey"));
    return localized(QStringLiteral("grey"));
}

QString hueName(double hue, double lightness) {
    QString name;
    for (const HueBand& band : kHueBands)
        if (hue < band.upTo) {
            name = QString::fromLatin1(band.name);
            break;
        }
    // Dark orange and dark yellow are what a person calls brown; light red is pink.
    if ((name == QLatin1String("orange") || name == QLatin1String("yellow")) && lightness < 0.4)
        return QStringLiteral("brown");
    if (name == QLatin1String("red") && lightness > kLightLightness)
        return QStringLiteral("pink");
    return name;
}

}  // namespace

QString describedColorName(const QColor& color) {
    const QColor rgb = color.toRgb();
    const double chroma = std::max({rgb.redF(), rgb.greenF(), rgb.blueF()}) -
                          std::min({rgb.redF(), rgb.greenF(), rgb.blueF()});
    const double lightness = double(rgb.lightnessF());
    QString words;
    if (chroma < kGreyChroma) {
        words = greyName(lightness);
    } else {
        const double hue = std::max(0.0, double(rgb.hslHueF())) * 360;
        const QString hueWord = hueName(hue, lightness);
        words = localized(hueWord);
        // Brown and pink already say how dark or light they are.
        const bool saysLightness = hueWord == QLatin1String("brown") || hueWord == QLatin1String("pink");
        if (double(rgb.hslSaturationF()) < kDullSaturation)
            words = qualified("greyish %1", words);
        if (!saysLightness && lightness < kDarkLightness)
            words = qualified("dark %1", words);
        else if (!saysLightness && lightness > kLightLightness)
            words = qualified("light %1", words);
    }
    if (rgb.alpha() < 255)
        words = qualified("translucent %1", words);
    return words;
}

QString describedColorValue(const QColor& color) {
    const QString code = color.alpha() == 255 ? color.name(QColor::HexRgb) : color.name(QColor::HexArgb);
    return describedColorName(color) + QStringLiteral(", ") + code;
}

}  // namespace kx::controls
